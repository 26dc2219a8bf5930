// What the picker's UI thread and hook thread share beyond the pick's state
// (pick.h): the preview's layout, the messages from the hook thread to the
// mask, and small helpers.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

namespace tintaro {

// Lengths of the preview below are logical pixels, drawn at the DPI of the
// preview's monitor.
//
// The preview flips to the other side when the cursor is closer than this to
// the monitor's right or bottom edge.
constexpr int previewFlipDistance = 100;
// From the cursor to the preview's nearer edge: the pipette reaches to the
// right of and above its hot spot, so those sides keep more distance.
constexpr int previewGapRight = 15;
constexpr int previewGapLeft = 5;
constexpr int previewGapBelow = 5;
constexpr int previewGapAbove = 15;
// Text mode: the window is this much wider and taller than its widest text.
constexpr int previewTextExtraWidth = 10;
constexpr int previewTextExtraHeight = 27;
// Swatch layout in client coordinates: a black frame `frameWidth` wide from
// `frameInset` to `frameFarInset` before the far edges, filled (or magnified)
// inside it; in text mode the swatch ends at `textLineTop`, where the text
// line begins. The magnifier's outline is `frameWidth` wide too.
constexpr int frameInset = 2;
constexpr int frameFarInset = 4;
constexpr int frameWidth = 1;
constexpr int textLineTop = 24;

// Outer size of the preview window; kept across picks (UI thread only).
inline int previewWidth = 75;
inline int previewHeight = 45;

// From the hook thread to the mask: a click outside the pick's windows at
// (wParam, lParam), screen coordinates.
constexpr UINT pickerPickAtMessage = WM_APP + 1;
// From the hook thread to the mask: the release (wParam: WM_LBUTTONUP or
// WM_RBUTTONUP) of a press made on the mask, which the hook took; the mask
// handles it as its own.
constexpr UINT pickerReleaseMessage = WM_APP + 2;
// From the hook thread to the first overlay of a region pick: a button
// (wParam: its WM_xBUTTONDOWN or WM_xBUTTONUP) at the screen point packed
// in lParam (packPoint), wherever it came.
constexpr UINT regionButtonMessage = WM_APP + 3;

inline LPARAM packPoint(POINT at) {
  return static_cast<LPARAM>((static_cast<uint64_t>(static_cast<uint32_t>(at.y)) << 32) |
                             static_cast<uint32_t>(at.x));
}
inline POINT unpackPoint(LPARAM packed) {
  const auto bits = static_cast<uint64_t>(packed);
  return POINT{static_cast<LONG>(static_cast<int32_t>(bits & 0xFFFFFFFFu)),
               static_cast<LONG>(static_cast<int32_t>(bits >> 32))};
}

// The slot of `pressed` for a button message; -1 for other buttons.
inline int buttonSlot(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 1;
    default:
      return -1;
  }
}

// The sides of the cursor a preview goes on: left of it when the cursor is
// within previewFlipDistance of the monitor's right edge, above it when
// within that of its bottom edge (lengths at `dpi`).
void previewSides(POINT cursor, const RECT& monitor, UINT dpi, bool* onLeft, bool* above);
// The top-left corner of a preview `width` x `height` beside the cursor on
// those sides, the gaps at `dpi`.
POINT previewCorner(POINT cursor, int64_t width, int64_t height, bool onLeft, bool above, UINT dpi);

// The module of the host executable, which the pick's classes and windows
// are registered under (set as a pick's UI thread starts).
HINSTANCE pickerHostInstance();
// This module, which holds the hooks and the cursor.
HMODULE pickerModule();

// Six lowercase hex digits: red, green, blue.
std::string formatHexColor(COLORREF pixel);

}  // namespace tintaro
