// Window geometry in physical pixels: getWindows (getWindowDetailLists),
// listWindows (enumerateCaptureWindows), getForegroundWindow
// (getForegroundWindowInfo) and listMonitors (enumerateMonitorInfos), and the
// window records they and the watch are made of.
//
// Every query runs with the calling thread per-monitor DPI aware (restored
// afterwards), so rectangles are physical pixels whatever the host's own
// awareness. No call sends a message to the window: the title comes from
// InternalGetWindowText, which reads the text the window manager keeps, so a
// hung application cannot hang the caller. A call that fails leaves its
// field at a fallback and the record is still made:
//
//   title, className   ""
//   bounds             { 0, 0, 0, 0 }
//   frame              bounds (no DWM frame: composition off, or no such
//                      attribute on this system)
//   restored           bounds; also for a minimized or maximized window
//                      whose placement gives back its current rectangle (Wine
//                      answers so for windows of other processes: Wine 8 for
//                      minimized ones, Wine 10 for both)
//   maximized, minimized, visible, cloaked   false
//   monitor            null; its dpi 96 where the monitor's cannot be read
//   owner              { pid 0, "unknown" } as getWindowInfoLists resolves it
//
// A handle that names no window (GetWindowThreadProcessId gives no thread)
// gives no record; a window that closes halfway keeps what was read before.

#include "geometry.h"

#include <shellscalingapi.h>

#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

#include "capture-sources.h"
#include "module.h"
#include "per_monitor_dpi.h"
#include "recordable_windows.h"
#include "rect_util.h"
#include "script_errors.h"
#include "utf8_text.h"

namespace velquist {

namespace {

bool readMonitor(HMONITOR handle, MonitorRecord& out) {
  MONITORINFOEXW info;
  std::memset(&info, 0, sizeof info);
  info.cbSize = sizeof info;
  if (handle == nullptr || !GetMonitorInfoW(handle, &info)) return false;
  out.name = monitorDeviceName(info);
  out.bounds = info.rcMonitor;
  out.workArea = info.rcWork;
  out.primary = (info.dwFlags & MONITORINFOF_PRIMARY) != 0;
  UINT dpiX = 0, dpiY = 0;
  out.dpi =
      SUCCEEDED(GetDpiForMonitor(handle, MDT_EFFECTIVE_DPI, &dpiX, &dpiY)) && dpiX != 0 ? dpiX : 96;
  return true;
}

// The restored rectangle in screen coordinates. The placement of a window
// without WS_EX_TOOLWINDOW is in workspace coordinates: relative to the work
// area of its monitor, which may start right of or below a taskbar.
RECT restoredRect(HWND window, const WindowRecord& record, LONG_PTR exStyle) {
  WINDOWPLACEMENT placement;
  std::memset(&placement, 0, sizeof placement);
  placement.length = sizeof placement;
  if (!GetWindowPlacement(window, &placement)) return record.bounds;
  RECT r = placement.rcNormalPosition;
  const RECT& b = record.bounds;
  if ((record.minimized || record.maximized) && sameRect(r, b)) {
    return record.bounds;
  }
  if ((exStyle & WS_EX_TOOLWINDOW) == 0 && record.hasMonitor) {
    const LONG dx = record.monitor.workArea.left - record.monitor.bounds.left;
    const LONG dy = record.monitor.workArea.top - record.monitor.bounds.top;
    r.left += dx;
    r.right += dx;
    r.top += dy;
    r.bottom += dy;
  }
  return r;
}

}  // namespace

bool readWindow(HWND window, std::string sourceId, WindowRecord& record,
                const WindowRecord* known) {
  DWORD processId = 0;
  if (window == nullptr || GetWindowThreadProcessId(window, &processId) == 0) return false;
  record.sourceId = std::move(sourceId);
  record.handle = window;
  record.ownerPid = processId;
  if (known != nullptr && known->handle == window && known->ownerPid == processId &&
      processId != 0) {
    record.ownerName = known->ownerName;
    record.className = known->className;
  } else {
    TextBuffer ownerName;
    getProcessName(ownerName, processId);
    record.ownerName = ownerName.text != nullptr ? ownerName.text : "";
    record.className = addon_common::windowClassName(window);
  }

  record.title = addon_common::windowTitle(window);
  if (!GetWindowRect(window, &record.bounds)) record.bounds = RECT{0, 0, 0, 0};
  record.frame = addon_common::visibleFrame(window, record.bounds);
  record.cloaked = addon_common::isCloaked(window);
  record.maximized = IsZoomed(window) != FALSE;
  record.minimized = IsIconic(window) != FALSE;
  record.visible = IsWindowVisible(window) != FALSE;
  record.hasMonitor =
      readMonitor(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), record.monitor);
  record.restored = restoredRect(window, record, GetWindowLongPtrW(window, GWL_EXSTYLE));
  return true;
}

std::string windowSourceId(HWND window) {
  return "window:" + std::to_string(static_cast<long long>(reinterpret_cast<intptr_t>(window))) +
         ":0";
}

namespace {

// What a recorder offers (addon-common's filter); the record is read only
// for windows that pass its first part.
bool readCaptureWindow(HWND window, WindowRecord& record) {
  return addon_common::mayOffer(window) && readWindow(window, windowSourceId(window), record) &&
         addon_common::stillOffered(window, record.visible, record.cloaked, record.title);
}

Napi::Object rectObject(Napi::Env env, const RECT& r) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("x", Napi::Number::New(env, r.left));
  object.Set("y", Napi::Number::New(env, r.top));
  object.Set("width", Napi::Number::New(env, static_cast<double>(rectWidth(r))));
  object.Set("height",
             Napi::Number::New(env, static_cast<double>(static_cast<int64_t>(r.bottom) - r.top)));
  return object;
}

Napi::Object monitorObject(Napi::Env env, const MonitorRecord& m) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("bounds", rectObject(env, m.bounds));
  object.Set("workArea", rectObject(env, m.workArea));
  object.Set("dpi", Napi::Number::New(env, m.dpi));
  object.Set("scale", Napi::Number::New(env, m.dpi / 96.0));
  object.Set("primary", Napi::Boolean::New(env, m.primary));
  object.Set("name", Napi::String::New(env, m.name));
  return object;
}

}  // namespace

Napi::Object windowObject(Napi::Env env, const WindowRecord& w) {
  Napi::Object object = Napi::Object::New(env);
  object.Set("sourceId", Napi::String::New(env, w.sourceId));
  object.Set("handle",
             Napi::Number::New(env, static_cast<double>(reinterpret_cast<intptr_t>(w.handle))));
  object.Set("title", Napi::String::New(env, w.title));
  object.Set("className", Napi::String::New(env, w.className));
  object.Set("bounds", rectObject(env, w.bounds));
  object.Set("frame", rectObject(env, w.frame));
  object.Set("restored", rectObject(env, w.restored));
  object.Set("maximized", Napi::Boolean::New(env, w.maximized));
  object.Set("minimized", Napi::Boolean::New(env, w.minimized));
  object.Set("visible", Napi::Boolean::New(env, w.visible));
  object.Set("cloaked", Napi::Boolean::New(env, w.cloaked));
  object.Set("monitor", w.hasMonitor ? Napi::Value(monitorObject(env, w.monitor)) : env.Null());
  Napi::Object owner = Napi::Object::New(env);
  owner.Set("pid", Napi::Number::New(env, w.ownerPid));
  owner.Set("name", Napi::String::New(env, w.ownerName));
  object.Set("owner", owner);
  return object;
}

namespace {

// Turns exhausted memory into the script's Error, as getWindowInfoLists does.
template <typename Body>
Napi::Value guarded(const Napi::CallbackInfo& info, Body body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    throw Napi::Error::New(info.Env(), "out of memory");
  }
}

}  // namespace

Napi::Array sourceIdArray(Napi::Env env, const Napi::Value& value, const char* function) {
  if (!value.IsArray()) {
    throw addon_common::argTypeError(
        env, std::string(function) + ": sourceIds must be an array of strings");
  }
  return value.As<Napi::Array>();
}

std::vector<std::string> sourceIdStrings(Napi::Env env, const Napi::Array& ids,
                                         const char* function) {
  std::vector<std::string> sourceIds;
  for (uint32_t i = 0; i < ids.Length(); ++i) {
    const Napi::Value id = ids.Get(i);
    if (!id.IsString()) {
      throw addon_common::argTypeError(
          env, std::string(function) + ": sourceIds[" + std::to_string(i) + "] must be a string");
    }
    sourceIds.push_back(id.As<Napi::String>().Utf8Value());
  }
  return sourceIds;
}

Napi::Value getWindowDetailLists(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const char* const function = "getWindowDetailLists";
  const std::vector<std::string> sourceIds =
      sourceIdStrings(env, sourceIdArray(env, info[0], function), function);
  return guarded(info, [&]() -> Napi::Value {
    std::vector<WindowRecord> records(sourceIds.size());
    std::vector<bool> found(sourceIds.size(), false);
    {
      PerMonitorDpiScope dpi;
      for (size_t i = 0; i < sourceIds.size(); ++i) {
        found[i] = readWindow(handleOfSourceId(sourceIds[i]), sourceIds[i], records[i]);
      }
    }
    Napi::Array result = Napi::Array::New(env, sourceIds.size());
    for (size_t i = 0; i < records.size(); ++i) {
      result.Set(static_cast<uint32_t>(i),
                 found[i] ? Napi::Value(windowObject(env, records[i])) : env.Null());
    }
    return result;
  });
}

Napi::Value enumerateCaptureWindows(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  return guarded(info, [&]() -> Napi::Value {
    std::vector<WindowRecord> records;
    {
      PerMonitorDpiScope dpi;
      for (HWND window : addon_common::topLevelWindows()) {
        WindowRecord record;
        if (readCaptureWindow(window, record)) records.push_back(std::move(record));
      }
    }
    Napi::Array result = Napi::Array::New(env, records.size());
    for (size_t i = 0; i < records.size(); ++i) {
      result.Set(static_cast<uint32_t>(i), windowObject(env, records[i]));
    }
    return result;
  });
}

Napi::Value getForegroundWindowInfo(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  return guarded(info, [&]() -> Napi::Value {
    WindowRecord record;
    bool found = false;
    {
      PerMonitorDpiScope dpi;
      HWND window = GetForegroundWindow();
      found = window != nullptr && readWindow(window, windowSourceId(window), record);
    }
    return found ? Napi::Value(windowObject(env, record)) : env.Null();
  });
}

namespace {

BOOL CALLBACK collectMonitor(HMONITOR monitor, HDC, LPRECT, LPARAM data) {
  reinterpret_cast<std::vector<HMONITOR>*>(data)->push_back(monitor);
  return TRUE;
}

}  // namespace

Napi::Value enumerateMonitorInfos(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  return guarded(info, [&]() -> Napi::Value {
    std::vector<MonitorRecord> monitors;
    {
      PerMonitorDpiScope dpi;
      std::vector<HMONITOR> handles;
      EnumDisplayMonitors(nullptr, nullptr, collectMonitor, reinterpret_cast<LPARAM>(&handles));
      for (HMONITOR handle : handles) {
        MonitorRecord monitor;
        // A monitor detached meanwhile is left out.
        if (readMonitor(handle, monitor)) monitors.push_back(monitor);
      }
    }
    Napi::Array result = Napi::Array::New(env, monitors.size());
    for (size_t i = 0; i < monitors.size(); ++i) {
      result.Set(static_cast<uint32_t>(i), monitorObject(env, monitors[i]));
    }
    return result;
  });
}

}  // namespace velquist
