// Window geometry records: a window read in physical pixels (the caller holds
// a PerMonitorDpiScope), and its script object. getWindows, listWindows and
// getForegroundWindow read them, and so does the watch for every record it
// sends.
#pragma once

#include <windows.h>

#include <string>

#include <napi.h>

#include <string>
#include <vector>

namespace velquist {

struct MonitorRecord {
  RECT bounds{0, 0, 0, 0};
  RECT workArea{0, 0, 0, 0};
  UINT dpi = 96;
  bool primary = false;
  std::string name;  // szDevice of MONITORINFOEXW, as "\\.\DISPLAY1"; "" when empty
};

struct WindowRecord {
  std::string sourceId;
  HWND handle = nullptr;
  std::string title;
  std::string className;
  RECT bounds{0, 0, 0, 0};
  RECT frame{0, 0, 0, 0};
  RECT restored{0, 0, 0, 0};
  bool maximized = false;
  bool minimized = false;
  bool visible = false;
  bool cloaked = false;
  bool hasMonitor = false;
  MonitorRecord monitor;
  DWORD ownerPid = 0;
  std::string ownerName;
};

// Reads one window (the caller holds a PerMonitorDpiScope). False when the
// handle names no window. Throws std::bad_alloc. `known`: an earlier read of
// the same window, whose owner name and class name are taken over while the
// owner's process id is the same (a window's class never changes, and its
// process id is not given to another process while the window exists).
bool readWindow(HWND window, std::string sourceId, WindowRecord& record,
                const WindowRecord* known = nullptr);

// "window:<handle>:0", a source id that getWindowInfoLists accepts.
std::string windowSourceId(HWND window);

Napi::Object windowObject(Napi::Env env, const WindowRecord& record);

// The source ids argument of `function`: an array (else a TypeError) and its
// elements, each a string (else a TypeError that names its index).
Napi::Array sourceIdArray(Napi::Env env, const Napi::Value& value, const char* function);
std::vector<std::string> sourceIdStrings(Napi::Env env, const Napi::Array& ids,
                                         const char* function);

}  // namespace velquist
