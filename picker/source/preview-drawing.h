// What the preview draws with beyond brushes: lengths in logical pixels at
// the preview's DPI, the message font of its monitor (DpiCalls, in
// per_monitor_dpi.h), and the magnifier's bitmap. UI thread only.
#pragma once

#include <windows.h>

#include <cstdint>

#include "per_monitor_dpi.h"
#include "screen-copy.h"

namespace tintaro {

// A length in logical pixels (96 per inch) at `dpi`, rounded half away from
// zero as MulDiv rounds.
int64_t scaleForDpi(int64_t logical, UINT dpi);

// A one-use solid brush.
class SolidBrush {
 public:
  explicit SolidBrush(COLORREF color) : brush_(CreateSolidBrush(color)) {}
  ~SolidBrush() {
    if (brush_ != nullptr) DeleteObject(brush_);
  }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  HBRUSH get() const { return brush_; }

 private:
  HBRUSH brush_;
};

// A rectangle from 64-bit edges, each clamped to the int range.
inline RECT makeRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  RECT r;
  r.left = clampToInt(left);
  r.top = clampToInt(top);
  r.right = clampToInt(right);
  r.bottom = clampToInt(bottom);
  return r;
}

// The preview's text font: the message font of one DPI, made when first
// asked for and kept until another DPI is asked for or the pick ends.
class PreviewFont {
 public:
  PreviewFont() = default;
  ~PreviewFont() { release(); }
  PreviewFont(const PreviewFont&) = delete;
  PreviewFont& operator=(const PreviewFont&) = delete;

  // nullptr where no such font can be had: the text then keeps the DC's font.
  HFONT forDpi(const DpiCalls& calls, UINT dpi);
  void release();

 private:
  HFONT font_ = nullptr;
  UINT dpi_ = 0;
};

// A font selected into a DC for a scope; nothing for no font.
class SelectedFont {
 public:
  SelectedFont(HDC dc, HFONT font)
      : dc_(dc), previous_(font != nullptr ? SelectObject(dc, font) : nullptr) {}
  ~SelectedFont() {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
  }
  SelectedFont(const SelectedFont&) = delete;
  SelectedFont& operator=(const SelectedFont&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previous_;
};

// The screen copy around a point, each pixel a square of `zoom` pixels
// (nearest neighbour), the centre pixel outlined. Drawn in a 32-bit DIB
// section kept between paints and copied to the target in one blit.
class Magnifier {
 public:
  Magnifier() = default;
  ~Magnifier() { release(); }
  Magnifier(const Magnifier&) = delete;
  Magnifier& operator=(const Magnifier&) = delete;

  // Draws into `area` of `target`: the centre pixel's square in the middle
  // ((width - zoom) / 2, (height - zoom) / 2 from the area's corner), the
  // other pixels tiled out from it, black where nothing was copied, and an
  // outline `outline` pixels wide just outside the centre square, white
  // around a dark pixel and black around a light one. False (nothing drawn)
  // when the bitmap cannot be made.
  bool paint(HDC target, const RECT& area, const ScreenCapture& copy, POINT centre, int zoom,
             int outline);
  void release();

 private:
  bool fit(HDC target, int width, int height);

  MemoryBitmap bitmap_;
  int width_ = 0;
  int height_ = 0;
};

}  // namespace tintaro
