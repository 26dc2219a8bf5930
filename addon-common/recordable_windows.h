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
  std::string ownerName;  // as processFileName gives it: "unknown" when unreadable
};

// Top-level windows a recorder offers (visible, not cloaked, titled, not a
// plain tool window: velquist's listWindows filter), front to back; the
// caller holds a PerMonitorDpiScope. `skip(handle)` true leaves a window out
// (the overlay, excluded ids); it is asked before anything of the window is
// read. Throws std::bad_alloc.
std::vector<RecordableWindow> recordableWindows(const std::function<bool(HWND)>& skip);

// The pieces of that list, which velquist's window records are read with too.

// The top-level windows in z-order, top first; a failed enumeration keeps
// the windows it reached. Throws std::bad_alloc.
std::vector<HWND> topLevelWindows();

// The filter before a window is read, cheapest call first: visible, not a
// tool window unless it asks for a taskbar button, not cloaked, with a title.
// `title`: where the title is read to whole (windowTitle), else only whether
// there is one is asked.
bool mayOffer(HWND window, std::string* title = nullptr);
// The filter after it was read: it may have closed, been hidden or cloaked,
// or lost its title meanwhile; one that closed after its last query is left
// out too.
bool stillOffered(HWND window, bool visible, bool cloaked, const std::string& title);

// The window's text as the window manager keeps it (InternalGetWindowText,
// which sends no message), as UTF-8; "" when it has none.
std::string windowTitle(HWND window);
// The window's class name as UTF-8; "" when it cannot be read.
std::string windowClassName(HWND window);
// The frame the window manager draws (DWMWA_EXTENDED_FRAME_BOUNDS), or
// `bounds` where it gives none (composition off, or no such attribute).
RECT visibleFrame(HWND window, const RECT& bounds);
// The same with the window rectangle as `bounds`, read only where needed
// ({0, 0, 0, 0} where that fails too).
RECT visibleFrame(HWND window);
// Whether the window manager hides the window (DWMWA_CLOAKED non-zero).
bool isCloaked(HWND window);
// The file name of the executable of process `processId`: the text after the
// last backslash of its image path (possibly empty), or "unknown" when it
// cannot be had (no access, no such process, a path that does not fit the
// 260 units asked for, a failed conversion, no backslash).
std::string processFileName(DWORD processId);

}  // namespace addon_common
