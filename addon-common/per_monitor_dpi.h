// The user32 calls for DPI that Windows 10 1607 added, looked up at run time
// so that the modules still load where they are missing; and the calling
// thread per-monitor DPI aware for a scope, so that window, monitor and
// cursor queries give physical pixels whatever the host's own awareness
// (node.exe has no DPI manifest and its threads start unaware).
#pragma once

#include <windows.h>

// A function user32 exports, as `Fn`; nullptr where it has none.
template <typename Fn>
Fn user32Function(const char* name) {
  HMODULE user32 = GetModuleHandleW(L"user32.dll");
  FARPROC proc = user32 != nullptr ? GetProcAddress(user32, name) : nullptr;
  return reinterpret_cast<Fn>(reinterpret_cast<void*>(proc));
}

// GetDpiForWindow and SystemParametersInfoForDpi, where the platform has them.
class DpiCalls {
 public:
  void load();
  // The DPI of a window: for a window of a per-monitor aware thread, that of
  // the monitor the window is on. 0 where the call is missing or fails.
  UINT dpiForWindow(HWND window) const;
  // The message font of the system's metrics at `dpi`; false where the call
  // is missing or fails.
  bool messageFont(UINT dpi, LOGFONTW* font) const;

 private:
  using DpiForWindowFn = UINT(WINAPI*)(HWND);
  using MetricsForDpiFn = BOOL(WINAPI*)(UINT, UINT, PVOID, UINT, UINT);
  DpiForWindowFn dpiForWindow_ = nullptr;
  MetricsForDpiFn metricsForDpi_ = nullptr;
};

// Per-monitor v2 where the platform has it, else the first per-monitor
// context (all that Wine 8 accepts); unchanged where the per-thread call is
// missing (before Windows 10 1607). The previous context comes back at the
// end of the scope.
class PerMonitorDpiScope {
 public:
  PerMonitorDpiScope();
  ~PerMonitorDpiScope();
  PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
  PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

 private:
  using DpiContext = HANDLE;
  using SetThreadDpiContextFn = DpiContext(WINAPI*)(DpiContext);
  SetThreadDpiContextFn set_ = nullptr;
  DpiContext previous_ = nullptr;
};
