// unaware-threads.node: a test-only library for the Windows node.exe. Once
// loaded (process.dlopen or require), every thread that starts in the process
// begins DPI unaware, as in a host without a DPI manifest on Windows. It is
// loadable as a Node-API module (it exports napi_register_module_v1, which
// hands back the exports unchanged) but imports nothing from Node.
#include <windows.h>

namespace {

using SetThreadDpiContextFn = HANDLE(WINAPI*)(HANDLE);
SetThreadDpiContextFn setThreadContext = nullptr;
const HANDLE unawareContext = reinterpret_cast<HANDLE>(intptr_t{-1});

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC proc = user32 ? GetProcAddress(user32, "SetThreadDpiAwarenessContext") : nullptr;
    setThreadContext = reinterpret_cast<SetThreadDpiContextFn>(reinterpret_cast<void*>(proc));
  } else if (reason == DLL_THREAD_ATTACH && setThreadContext != nullptr) {
    setThreadContext(unawareContext);
  }
  return TRUE;
}

extern "C" __declspec(dllexport) void* napi_register_module_v1(void*, void* exports) {
  return exports;
}
