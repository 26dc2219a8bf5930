// Lengths at a DPI, the preview's font and the magnifier.

#include "preview-drawing.h"

#include <algorithm>

#include "rect_util.h"

namespace tintaro {

// Integer division truncates toward zero, so half the divisor is added to the magnitude and the
// sign put back afterwards: 3 at 144 DPI is 432, and 480 / 96 gives 5; -3 gives -5.
int64_t scaleForDpi(int64_t logical, UINT dpi) {
  const int64_t scaled = logical * static_cast<int64_t>(dpi);
  return scaled >= 0 ? (scaled + 48) / 96 : -((-scaled + 48) / 96);
}

HFONT PreviewFont::forDpi(const DpiCalls& calls, UINT dpi) {
  // A failed attempt is remembered too: the same DPI then returns nullptr without another try
  // until release() or a different DPI.
  if (dpi == dpi_) return font_;
  release();
  // Set after release(), which zeroes it. Handles returned for the earlier DPI are dead from here
  // on.
  dpi_ = dpi;
  LOGFONTW font;
  if (calls.messageFont(dpi, &font)) font_ = CreateFontIndirectW(&font);
  return font_;
}

void PreviewFont::release() {
  if (font_ != nullptr) DeleteObject(font_);
  font_ = nullptr;
  dpi_ = 0;
}

namespace {

// Rounds toward minus infinity, for cells to the left of or above the centre.
int floorDiv(int value, int divisor) {
  // Plain division would turn -46 / 8 into -5; this gives -(53 / 8) = -6. The divisor must be
  // positive.
  return value >= 0 ? value / divisor : -((-value + divisor - 1) / divisor);
}

}  // namespace

bool Magnifier::paint(HDC target, const RECT& area, const ScreenCapture& copy, POINT centre,
                      int zoom, int outline) {
  const int width = clampToInt(rectWidth(area));
  const int height = clampToInt(rectHeight(area));
  // Nothing to draw counts as success. This also keeps a zero zoom out of the divisions below.
  if (width <= 0 || height <= 0 || zoom <= 0) return true;
  if (!fit(target, width, height)) return false;
  uint32_t* const bits = bitmap_.bits();
  // Earlier drawing into the section is done before its bits are written.
  GdiFlush();

  const int cellX = (width - zoom) / 2;
  const int cellY = (height - zoom) / 2;
  // Partly visible cells at the edges are included and clipped in the loops: width 100 and zoom 8
  // put the centre at 46, so columns run from -6 to 6 and the outer two show 6 pixels each.
  const int firstColumn = floorDiv(-cellX, zoom);
  const int lastColumn = floorDiv(width - 1 - cellX, zoom);
  const int firstRow = floorDiv(-cellY, zoom);
  const int lastRow = floorDiv(height - 1 - cellY, zoom);
  for (int row = firstRow; row <= lastRow; ++row) {
    const int top = std::max(0, cellY + row * zoom);
    const int bottom = std::min(height, cellY + (row + 1) * zoom);
    for (int column = firstColumn; column <= lastColumn; ++column) {
      const int left = std::max(0, cellX + column * zoom);
      const int right = std::min(width, cellX + (column + 1) * zoom);
      uint32_t value = 0;  // black where nothing was copied
      const POINT at = {clampToInt(int64_t{centre.x} + column),
                        clampToInt(int64_t{centre.y} + row)};
      copy.valueAt(at, &value);
      for (int y = top; y < bottom; ++y)
        std::fill(bits + static_cast<size_t>(y) * width_ + left,
                  bits + static_cast<size_t>(y) * width_ + right, value);
    }
  }

  uint32_t centreValue = 0;
  copy.valueAt(centre, &centreValue);
  // Rec. 601 luma, in thousandths.
  const uint32_t luma = 299 * ((centreValue >> 16) & 0xFF) + 587 * ((centreValue >> 8) & 0xFF) +
                        114 * (centreValue & 0xFF);
  // Pure red weighs 76245, below 128000, and gets a white ring; pure green weighs 149685 and gets
  // a black one.
  const uint32_t ring = luma < 128 * 1000 ? 0x00FFFFFF : 0x00000000;
  // Drawn after the cells, since it overwrites the neighbours' pixels.
  for (int y = std::max(0, cellY - outline); y < std::min(height, cellY + zoom + outline); ++y) {
    for (int x = std::max(0, cellX - outline); x < std::min(width, cellX + zoom + outline); ++x) {
      const bool inside = x >= cellX && x < cellX + zoom && y >= cellY && y < cellY + zoom;
      if (!inside) bits[static_cast<size_t>(y) * width_ + x] = ring;
    }
  }
  BitBlt(target, area.left, area.top, width, height, bitmap_.dc(), 0, 0, SRCCOPY);
  return true;
}

bool Magnifier::fit(HDC target, int width, int height) {
  if (bitmap_.bits() != nullptr && width == width_ && height == height_) return true;
  release();
  // A non-null result from make() means failure.
  if (bitmap_.make(target, width, height) != nullptr) {
    release();
    return false;
  }
  // Recorded only once the bitmap exists; paint() also uses width_ as the row stride.
  width_ = width;
  height_ = height;
  return true;
}

void Magnifier::release() {
  bitmap_.release();
  width_ = 0;
  height_ = 0;
}

}  // namespace tintaro
