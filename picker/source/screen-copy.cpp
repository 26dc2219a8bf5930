// The screen copy a pick works from, and the thread's DPI awareness.

#include "screen-copy.h"

#include <algorithm>
#include <exception>

#include "rect_util.h"

namespace tintaro {

// Each handle goes into its member as soon as it exists, so after a failure at any step release()
// can undo exactly what was made.
const char* MemoryBitmap::make(HDC reference, int width, int height) {
  release();
  if ((dc_ = CreateCompatibleDC(reference)) == nullptr) return "CreateCompatibleDC";
  BITMAPINFO info = {};
  info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  info.bmiHeader.biWidth = width;
  info.bmiHeader.biHeight = -height;  // top-down rows
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void* bits = nullptr;
  bitmap_ = CreateDIBSection(reference, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  if (bitmap_ == nullptr || bits == nullptr) return "CreateDIBSection";
  if ((previous_ = SelectObject(dc_, bitmap_)) == nullptr) return "SelectObject";
  // Set last, so that a non-null bits() means the section was made and selected too.
  bits_ = static_cast<uint32_t*>(bits);
  return nullptr;
}

// The old bitmap goes back into the DC first, because GDI does not delete a bitmap that is still
// selected. Null checks and the resets below make a second call, or one after a partial make(),
// harmless.
void MemoryBitmap::release() {
  if (dc_ != nullptr) {
    if (previous_ != nullptr) SelectObject(dc_, previous_);
    DeleteDC(dc_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  dc_ = nullptr;
  bitmap_ = nullptr;
  previous_ = nullptr;
  bits_ = nullptr;
}

// Only the handles change owner, with no GDI call; each object then releases what it received.
void MemoryBitmap::swap(MemoryBitmap& other) noexcept {
  std::swap(dc_, other.dc_);
  std::swap(bitmap_, other.bitmap_);
  std::swap(previous_, other.previous_);
  std::swap(bits_, other.bits_);
}

// Lists the monitors, copies their bounding rectangle in one blit, and fills width_, current_ and
// seen_ only once the pixels are there.
const char* ScreenCapture::take() {
  release();
  try {
    // Room made up front spares the enumeration callback an allocation for up to four monitors.
    monitors_.reserve(4);
  } catch (const std::exception&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return "EnumDisplayMonitors";
  }
  if (!EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(this)) ||
      enumFailed_ || monitors_.empty()) {
    if (enumFailed_) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    // copy_ is still empty here, so this makes no GDI call that could replace the last error.
    release();
    return "EnumDisplayMonitors";
  }
  // The bounds may start below zero: monitors (-1920, 0, 0, 1080) and (0, 0, 2560, 1440) give
  // (-1920, 0, 2560, 1440), a copy 4480 pixels wide.
  bounds_ = monitors_[0];
  for (const RECT& m : monitors_) {
    if (m.left < bounds_.left) bounds_.left = m.left;
    if (m.top < bounds_.top) bounds_.top = m.top;
    if (m.right > bounds_.right) bounds_.right = m.right;
    if (m.bottom > bounds_.bottom) bounds_.bottom = m.bottom;
  }
  const int64_t width = rectWidth(bounds_);
  const int64_t height = rectHeight(bounds_);
  const char* failed = nullptr;
  {
    WindowDC screen(nullptr, GetDesktopWindow());
    if (screen.get() == nullptr) {
      failed = "GetDC";
    } else if ((failed = copy_.make(screen.get(), clampToInt(width), clampToInt(height))) ==
               nullptr) {
      if (!BitBlt(copy_.dc(), 0, 0, clampToInt(width), clampToInt(height), screen.get(),
                  bounds_.left, bounds_.top, SRCCOPY | CAPTUREBLT)) {
        failed = "BitBlt";
      } else {
        GdiFlush();  // the copy is in the bits before they are read
        width_ = clampToInt(width);
        // Both lists start as the copied layout; from here current_ can only shrink, while seen_
        // follows the display.
        current_ = monitors_;
        seen_ = monitors_;
      }
    }
    if (failed != nullptr) {
      // release() below must not overwrite the failing call's last error.
      const DWORD code = GetLastError();
      release();
      SetLastError(code);
    }
  }
  return failed;
}

void ScreenCapture::release() {
  copy_.release();
  width_ = 0;
  bounds_ = RECT{};
  monitors_.clear();
  current_.clear();
  seen_.clear();
  scratch_.clear();
  enumFailed_ = false;
}

bool ScreenCapture::followLayout() {
  if (copy_.bits() == nullptr) return false;
  // addMonitor fills monitors_: the copied ones are kept aside meanwhile,
  // and the list is read into the same memory every tick.
  std::vector<RECT>& now = scratch_;
  now.clear();
  now.swap(monitors_);
  enumFailed_ = false;
  const bool listed =
      EnumDisplayMonitors(nullptr, nullptr, addMonitor, reinterpret_cast<LPARAM>(this)) &&
      !enumFailed_;
  now.swap(monitors_);
  enumFailed_ = false;
  if (!listed) {
    // True only for the first failure that drops something; failures on later ticks find current_
    // empty and report no change.
    const bool had = !current_.empty();
    current_.clear();
    seen_.clear();
    return had;
  }
  // The comparison goes by position, so the same monitors listed in another order count as a
  // change, though all of them are kept.
  if (now.size() == seen_.size() && std::equal(now.begin(), now.end(), seen_.begin(), sameRect))
    return false;
  // A monitor once gone stays so: another one attached at its place later
  // shows something else than its copy.
  std::vector<RECT> kept;
  // Filters current_, not monitors_, which would bring back a monitor dropped earlier. A resized
  // monitor matches no rectangle and is dropped.
  for (const RECT& m : current_) {
    if (std::any_of(now.begin(), now.end(), [&](const RECT& n) { return sameRect(m, n); }))
      kept.push_back(m);
  }
  current_.swap(kept);
  seen_ = now;
  return true;
}

// Tests the monitors one by one, not bounds_, which can include gaps that belong to no monitor.
bool ScreenCapture::copied(POINT at) const {
  for (const RECT& m : current_)
    if (at.x >= m.left && at.x < m.right && at.y >= m.top && at.y < m.bottom) return true;
  return false;
}

bool ScreenCapture::pixelAt(POINT at, COLORREF* pixel) const {
  uint32_t value;
  // On false *pixel is left untouched, so the caller must not read it.
  if (!valueAt(at, &value)) return false;
  // 0x00RRGGBB in a 32-bit DIB; a COLORREF has red in the low byte.
  *pixel = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
  return true;
}

bool ScreenCapture::valueAt(POINT at, uint32_t* value) const {
  const uint32_t* bits = copy_.bits();
  if (bits == nullptr || !copied(at)) return false;
  // copied() has placed the point inside bounds_, so neither difference is negative. With bounds_
  // starting at (-1920, 0) and width_ 4480, the point (-1900, 10) is row 10, column 20, index
  // 44820.
  const size_t row = static_cast<size_t>(int64_t{at.y} - bounds_.top);
  const size_t column = static_cast<size_t>(int64_t{at.x} - bounds_.left);
  *value = bits[row * static_cast<size_t>(width_) + column] & 0x00FFFFFF;
  return true;
}

void ScreenCapture::paint(HDC target, const RECT& area) const {
  if (copy_.dc() == nullptr || copy_.bits() == nullptr) return;
  bool held = false;
  // The area must equal a whole held monitor; a mere part of one is painted black.
  for (const RECT& m : current_) held = held || sameRect(m, area);
  if (!held) {
    // A monitor the copy does not hold (any longer): nothing of another's.
    RECT all = {0, 0, clampToInt(rectWidth(area)), clampToInt(rectHeight(area))};
    HBRUSH black = CreateSolidBrush(RGB(0, 0, 0));
    if (black != nullptr) {
      FillRect(target, &all, black);
      DeleteObject(black);
    }
    return;
  }
  BitBlt(target, 0, 0, clampToInt(rectWidth(area)), clampToInt(rectHeight(area)), copy_.dc(),
         clampToInt(int64_t{area.left} - bounds_.left), clampToInt(int64_t{area.top} - bounds_.top),
         SRCCOPY);
}

// Unlike paint(), this does not look at current_: the caller must know that the part's monitor is
// still held.
void ScreenCapture::paintPart(HDC target, int x, int y, const RECT& part) const {
  if (copy_.dc() == nullptr) return;
  BitBlt(target, x, y, clampToInt(rectWidth(part)), clampToInt(rectHeight(part)), copy_.dc(),
         clampToInt(int64_t{part.left} - bounds_.left), clampToInt(int64_t{part.top} - bounds_.top),
         SRCCOPY);
}

const char* ScreenCapture::makeDimmed(HDC reference, const RECT& monitor,
                                      MemoryBitmap* dimmed) const {
  const int width = clampToInt(rectWidth(monitor));
  const int height = clampToInt(rectHeight(monitor));
  // A failed make() leaves its partial result in *dimmed, for the owner to release.
  if (const char* failed = dimmed->make(reference, width, height)) return failed;
  const uint32_t* source = copy_.bits();
  uint32_t* target = dimmed->bits();
  if (source == nullptr) return nullptr;
  const size_t left = static_cast<size_t>(int64_t{monitor.left} - bounds_.left);
  const size_t top = static_cast<size_t>(int64_t{monitor.top} - bounds_.top);
  for (size_t row = 0; row < static_cast<size_t>(height); ++row) {
    // The two bitmaps have different row lengths: width_ spans the whole copy, width only this
    // monitor.
    const uint32_t* from = source + (top + row) * static_cast<size_t>(width_) + left;
    uint32_t* to = target + row * static_cast<size_t>(width);
    // Each 8-bit channel halved at once: shifted right, the bit each channel
    // took from its neighbour cleared.
    for (size_t column = 0; column < static_cast<size_t>(width); ++column)
      to[column] = (from[column] >> 1) & 0x007F7F7F;
  }
  return nullptr;
}

bool ScreenCapture::holds(const RECT& monitor) const {
  return std::any_of(current_.begin(), current_.end(),
                     [&](const RECT& m) { return sameRect(m, monitor); });
}

// Appends to monitors_ for both take() and followLayout(), which is why the latter swaps its list
// out first.
BOOL CALLBACK ScreenCapture::addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
  auto* self = reinterpret_cast<ScreenCapture*>(data);
  try {
    self->monitors_.push_back(*rect);
  } catch (const std::exception&) {
    // The exception must not pass through the system's enumeration code, so the flag carries the
    // failure to the caller and FALSE ends the listing.
    self->enumFailed_ = true;
    return FALSE;
  }
  return TRUE;
}

}  // namespace tintaro
