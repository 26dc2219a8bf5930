// A region pick's own state beside the pick's (pick.h): the overlays, one per
// monitor, each painted from the screen copy dimmed; the windows a recorder
// offers; the press, the drag and what the overlays show; and the selection
// handed to the script. UI thread only, but for the selection, which goes
// through the hand-over.
#pragma once

#include <windows.h>

#include <cstdint>
#include <deque>
#include <string>
#include <vector>

#include "../../addon-common/recordable_windows.h"
#include "screen-copy.h"

namespace tintaro {

// The magnifier: `magnifierCells` pixels a side, each `magnifierZoom`
// logical pixels wide, framed by one logical pixel of black. Around a
// label's text `labelPadding`, from the outline to the label `labelGap`.
constexpr int magnifierCells = 9;
constexpr int magnifierZoom = 9;
constexpr int labelPadding = 4;
constexpr int labelGap = 2;

// UTF-16 text, without a terminator. Not std::wstring: its traits call the C
// library's wide functions, which some hosts (the simulation build) size
// differently from Win32's WCHAR.
using WideText = std::vector<WCHAR>;

// What a region pick selected, in physical pixels of the virtual screen.
struct RegionSelection {
  struct Monitor {
    RECT bounds = {};
    RECT workArea = {};
    UINT dpi = 96;
    bool primary = false;
    std::string name;  // the device name ("\\.\DISPLAY1"), "" when it has none
  };
  const char* kind = "region";  // "region", "window" or "monitor"
  RECT bounds = {};
  Monitor monitor;
  bool hasWindow = false;
  addon_common::RecordableWindow window;
};

// The options of a region pick.
struct RegionOptions {
  // Snapping distance in logical pixels at the press monitor's DPI; 0: off.
  double snap = 8;
  // width / height kept during a drag; 0: free.
  double aspectRatio = 0;
  // Windows not offered: the low 32 bits of the handles their ids carry,
  // full or short forms (addon-common/window_handles.h).
  std::vector<uint32_t> excluded;
};

// A button message (WM_xBUTTONDOWN or WM_xBUTTONUP) at a screen point.
struct RegionButton {
  UINT message;
  POINT at;
};

// One monitor of the pick, as it was when the pick started.
struct OverlayMonitor {
  RegionSelection::Monitor info;
  HWND window = nullptr;
  // The copy of the monitor with every channel halved, made once.
  MemoryBitmap dimmed;
  // The system's drag distance at the monitor's DPI.
  SIZE dragDistance = {4, 4};
  // Switched off, moved or resized during the pick: its overlay is hidden
  // and nothing is selected on it.
  bool gone = false;
};

// What the overlays show beyond the dimmed copy, in screen coordinates: the
// undimmed rectangle with its outline, its label, and the magnifier. Empty
// rectangles where there is none.
struct OverlayScene {
  RECT highlight = {};
  RECT label = {};
  WideText labelText;
  int labelMonitor = -1;  // the monitor whose DPI the label is sized for
  RECT magnifier = {};
  POINT magnified = {0, 0};
  int magnifierMonitor = -1;
};

struct RegionState {
  RegionOptions options;
  // A deque: its elements, which hold bitmaps, never move.
  std::deque<OverlayMonitor> monitors;
  std::vector<addon_common::RecordableWindow> windows;  // front to back
  std::vector<RECT> frames;                             // their frames
  // Composes a paint before it goes to the window in one blit; as large as
  // the largest monitor.
  MemoryBitmap backBuffer;
  SIZE backSize = {0, 0};
  HCURSOR crossCursor = nullptr;
  // Overlays are being taken down: their destruction does not end the pick
  // again.
  bool closing = false;

  // The buttons the hook took before the first overlay existed.
  std::vector<RegionButton> earlyButtons;
  // The press (left button, Enter or Space) and where it was.
  bool pressed = false;
  bool dragging = false;
  int pressMonitor = -1;
  POINT pressedAt = {0, 0};  // as the press came
  POINT anchor = {0, 0};     // snapped
  RECT dragRect = {};
  int hovered = -1;  // index of the window under the cursor, -1: none
  POINT cursor = {0, 0};
  OverlayScene scene;
};

}  // namespace tintaro
