// The screen copy a pick works from, and the DPI awareness of the thread that
// takes it. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "per_monitor_dpi.h"

namespace tintaro {

inline int clampToInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Device context of a window (or of the screen for nullptr), released on
// every path out of the scope.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(HWND window, HWND releaseOwner) : window_(releaseOwner), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// BeginPaint to EndPaint, for a WM_PAINT: the paint DC, clipped to the
// update region, which is valid from here on. Made for every WM_PAINT, drawn
// or not, or the message keeps coming; without a DC the window is validated
// all the same, and what was not drawn is drawn at a later paint.
class WindowPaint {
 public:
  explicit WindowPaint(HWND window) : window_(window) {
    if (BeginPaint(window_, &paint_) == nullptr) ValidateRect(window_, nullptr);
  }
  ~WindowPaint() {
    if (paint_.hdc != nullptr) EndPaint(window_, &paint_);
  }
  WindowPaint(const WindowPaint&) = delete;
  WindowPaint& operator=(const WindowPaint&) = delete;
  HDC get() const { return paint_.hdc; }
  // The part of the client area to paint.
  const RECT& area() const { return paint_.rcPaint; }

 private:
  HWND window_;
  PAINTSTRUCT paint_ = {};
};

// A top-down 32-bit DIB section selected into a memory DC, both made
// compatible with a reference DC; what is made is kept until release().
class MemoryBitmap {
 public:
  MemoryBitmap() = default;
  ~MemoryBitmap() { release(); }
  MemoryBitmap(const MemoryBitmap&) = delete;
  MemoryBitmap& operator=(const MemoryBitmap&) = delete;

  // Makes the DC, the section and selects it. On failure returns the name of
  // the call that failed, with its last error still set, and keeps what was
  // made for the caller's release().
  const char* make(HDC reference, int width, int height);
  void release();
  void swap(MemoryBitmap& other) noexcept;

  HDC dc() const { return dc_; }
  // The section's pixels, 0x00RRGGBB, once it is selected; else nullptr.
  uint32_t* bits() const { return bits_; }

 private:
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint32_t* bits_ = nullptr;
};

// A copy of the screen taken when the pick starts, in a top-down 32-bit DIB
// section selected into a memory DC: the mask paints from it, and samples
// read its bits.
class ScreenCapture {
 public:
  ScreenCapture() = default;
  ~ScreenCapture() { release(); }
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Copies every monitor. On failure returns the name of the call that
  // failed, with its last error still set; nothing is kept.
  const char* take();
  void release();

  // The pixel copied at a screen point; false for a point on no monitor that
  // was copied and is still where it was (a monitor attached, moved or
  // switched off during the pick, say).
  bool pixelAt(POINT at, COLORREF* pixel) const;
  // The same as the DIB holds it, 0x00RRGGBB.
  bool valueAt(POINT at, uint32_t* value) const;

  // The virtual screen that was copied (every monitor's bounding rectangle);
  // empty before take().
  RECT bounds() const { return bounds_; }

  // Paints the copy of the screen rectangle `area` into a DC whose origin
  // lies at area's top-left corner; black where the copy has nothing for it.
  void paint(HDC target, const RECT& area) const;
  // Copies the screen rectangle `part`, which lies on one monitor the copy
  // holds, to (x, y) of a DC.
  void paintPart(HDC target, int x, int y, const RECT& part) const;
  // A bitmap of the copy of `monitor` with each channel halved, made
  // compatible with `reference`. On failure the name of the call that
  // failed, with its last error still set.
  const char* makeDimmed(HDC reference, const RECT& monitor, MemoryBitmap* dimmed) const;
  // The copy of this monitor rectangle still holds (the monitor is where it
  // was when the copy was taken).
  bool holds(const RECT& monitor) const;
  // The monitors whose copy still holds.
  const std::vector<RECT>& heldMonitors() const { return current_; }

  // Reads the display layout and, where it differs from the one seen last,
  // keeps the copy of the monitors that are still there with the same
  // rectangle, and only of those: a monitor switched off (even if another
  // comes at its place later), attached, moved or resized has nothing to
  // show or sample. True when the layout changed; a failed enumeration
  // keeps nothing.
  bool followLayout();

 private:
  static BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data);
  bool copied(POINT at) const;

  MemoryBitmap copy_;
  int width_ = 0;
  RECT bounds_ = {};
  // The monitors copied, and of those the ones whose copy still holds; the
  // layout last seen.
  std::vector<RECT> monitors_;
  std::vector<RECT> current_;
  std::vector<RECT> seen_;
  std::vector<RECT> scratch_;
  bool enumFailed_ = false;
};

}  // namespace tintaro
