// The calling thread per-monitor DPI aware for a scope, so that window,
// monitor and cursor queries give physical pixels whatever the host's own
// awareness (node.exe has no DPI manifest and its threads start unaware).
#pragma once

#include <windows.h>

// Per-monitor v2 where the platform has it, else the first per-monitor
// context (all that Wine 8 accepts); unchanged where the per-thread call is
// missing (before Windows 10 1607). The previous context comes back at the
// end of the scope. SetThreadDpiAwarenessContext is looked up at run time, so
// that the modules still load where it is missing.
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
