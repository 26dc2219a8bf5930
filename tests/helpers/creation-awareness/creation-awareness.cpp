// creation-awareness.node: a test-only library for the Windows node.exe.
// Once loaded (process.dlopen), every thread that starts afterwards gets a
// thread-local WH_CBT hook that, as each of its windows is created, stores the
// thread's DPI awareness at that moment in the window property
// "creation_dpi_awareness": 1 unaware, 2 system, 3 per-monitor, 4 per-monitor
// v2 (the negated DPI_AWARENESS_CONTEXT value), 0 where the platform cannot
// tell. The window's own context is no substitute: Wine 10 reports a window
// made in a per-monitor v2 thread as per-monitor (v1). Another process reads
// the property with GetPropW (color-fixture.exe's "awareness" query).
// Loadable as a Node-API module; imports nothing from Node.
#include <windows.h>

namespace {

using GetThreadContextFn = HANDLE(WINAPI*)();
using ContextsEqualFn = BOOL(WINAPI*)(HANDLE, HANDLE);
using AwarenessFn = int(WINAPI*)(HANDLE);

GetThreadContextFn getThreadContext = nullptr;
ContextsEqualFn contextsEqual = nullptr;
AwarenessFn awarenessOf = nullptr;
HINSTANCE self = nullptr;

intptr_t threadAwareness() {
  if (!getThreadContext || !contextsEqual || !awarenessOf) return 0;
  HANDLE context = getThreadContext();
  if (contextsEqual(context, reinterpret_cast<HANDLE>(intptr_t{-4}))) return 4;
  int awareness = awarenessOf(context);  // 0 unaware, 1 system, 2 per-monitor
  return awareness >= 0 && awareness <= 2 ? awareness + 1 : 0;
}

LRESULT CALLBACK onCbt(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HCBT_CREATEWND) {
    SetPropW(reinterpret_cast<HWND>(wParam), L"creation_dpi_awareness",
             reinterpret_cast<HANDLE>(threadAwareness()));
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

template <typename Fn>
Fn user32Proc(HMODULE user32, const char* name) {
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(user32, name)));
}

}  // namespace

extern "C" BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
  if (reason == DLL_PROCESS_ATTACH) {
    self = instance;
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    if (user32) {
      getThreadContext = user32Proc<GetThreadContextFn>(user32, "GetThreadDpiAwarenessContext");
      contextsEqual = user32Proc<ContextsEqualFn>(user32, "AreDpiAwarenessContextsEqual");
      awarenessOf = user32Proc<AwarenessFn>(user32, "GetAwarenessFromDpiAwarenessContext");
    }
  } else if (reason == DLL_THREAD_ATTACH) {
    // Ends with the thread; never removed.
    SetWindowsHookExW(WH_CBT, onCbt, nullptr, GetCurrentThreadId());
  }
  return TRUE;
}

extern "C" __declspec(dllexport) void* napi_register_module_v1(void*, void* exports) {
  return exports;
}
