// per-monitor-v2-process.node: a test-only library for the Windows node.exe.
// Loaded first (process.dlopen), it declares the whole process per-monitor
// v2 DPI aware, as an application's manifest does, before anything else
// creates a window or a thread asks for its awareness. Where the platform
// refuses (the process already has an awareness, or does not know v2) the
// load fails (ERROR_DLL_INIT_FAILED), so a test never runs in a host that
// only looks declared. Loadable as a Node-API module (napi_register_module_v1
// hands back the exports unchanged); imports nothing from Node.
#include <windows.h>

extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
  if (reason != DLL_PROCESS_ATTACH) return TRUE;
  using SetProcessContextFn = BOOL(WINAPI*)(HANDLE);
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC proc = user32 ? GetProcAddress(user32, "SetProcessDpiAwarenessContext") : nullptr;
  if (proc == nullptr) return FALSE;
  auto set = reinterpret_cast<SetProcessContextFn>(reinterpret_cast<void*>(proc));
  return set(reinterpret_cast<HANDLE>(intptr_t{-4}));
}

extern "C" __declspec(dllexport) void* napi_register_module_v1(void*, void* exports) {
  return exports;
}
