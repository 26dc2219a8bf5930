// The top-level windows a recorder offers, as both modules read them:
// velquist's listWindows and the region pick's windows under the cursor.
// Physical pixels: the caller holds a PerMonitorDpiScope. No call sends a
// message to a window, so a hung application cannot hang the caller.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace addon_common {

struct RecordableWindow {
  HWND handle = nullptr;
  std::string title;
  std::string className;
  RECT frame{0, 0, 0, 0};  // the visible (DWM) frame, physical px
  DWORD ownerPid = 0;
  std::string ownerName;  // the owner's executable name; "" when unreadable
};

// Top-level windows a recorder offers (visible, not cloaked, titled, not a
// plain tool window: velquist's listWindows filter), front to back; the
// caller holds a PerMonitorDpiScope. `skip(handle)` true leaves a window out
// (the overlay, excluded ids). Throws std::bad_alloc.
std::vector<RecordableWindow> recordableWindows(const std::function<bool(HWND)>& skip);

}  // namespace addon_common
