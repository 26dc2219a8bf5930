// Memory device contexts, DIB sections and BitBlt: what a screen capture
// needs.
//
// BitBlt from the screen fills a bitmap from the screen model in physical
// pixels: the screen color and the filled rectangles on the monitors, black
// off every monitor and where a rectangle is unreadable (a copy does not fail
// pixel by pixel). BitBlt from a memory DC into a window DC is recorded in the
// window's drawing log as "bitBlt" with the source bitmap and point.
#include <algorithm>
#include <new>

#include "state.h"

namespace win32sim {
namespace {

// COLORREF keeps red in the low byte and a 32-bit DIB pixel keeps blue there, so the outer bytes
// trade places: 0x00332211 becomes 0x00112233. The top byte is dropped.
uint32_t dibFromColor(COLORREF c) { return ((c & 0xFF) << 16) | (c & 0xFF00) | ((c >> 16) & 0xFF); }

COLORREF colorFromDib(uint32_t p) { return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16); }

// Rectangles that do not meet give an empty one, not an inverted one: columns 0 to 10 and 20 to 30
// give left 20 and right 10, and right is then raised to 20. The loops and fill counts built on
// the result rely on this.
RECT intersect(const RECT& a, const RECT& b) {
  RECT r{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
         std::min(a.bottom, b.bottom)};
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

// Maps a row counted from the top to its place in memory. In a bottom-up bitmap of height 3, y 0
// is stored as row 2. There is no range check, so callers clip x and y first.
uint32_t* pixelRef(Bitmap& b, int32_t x, int32_t y) {
  int32_t row = b.topDown ? y : b.height - 1 - y;
  return &b.bits[size_t(row) * size_t(b.width) + size_t(x)];
}

// Screen rectangle `area` (physical) into the bitmap at (dx, dy) - (area.left, area.top).
void fillFromScreen(Desktop& d, Bitmap& b, const RECT& area, LONG dx, LONG dy) {
  // A screen pixel (X, Y) lands at (X + dx, Y + dy) in the bitmap. Clipping to `area` is what
  // keeps the writes inside the bitmap, so the caller must pass an area that already fits it.
  auto fill = [&](const RECT& screen, uint32_t value) {
    RECT r = intersect(screen, area);
    for (LONG y = r.top; y < r.bottom; ++y) {
      uint32_t* row = pixelRef(b, r.left + dx, y + dy);
      if (b.topDown) {
        std::fill(row, row + (r.right - r.left), value);
      } else {
        for (LONG x = r.left; x < r.right; ++x) *pixelRef(b, x + dx, y + dy) = value;
      }
    }
  };
  // Black goes down first, so whatever no monitor covers stays black.
  fill(area, 0);
  for (const auto& m : d.monitors) {
    fill(m.rect, dibFromColor(d.screenColor));
    // Layers are painted in list order, a later one over an earlier one, and each is cut to the
    // monitor so that nothing shows in the gaps between monitors.
    for (const auto& layer : d.screenLayers)
      fill(intersect(layer.rect, m.rect), layer.unreadable ? 0 : dibFromColor(layer.color));
  }
}

// Null for an unknown handle. The pointer leads into d.dcs, so callers hold d.mu while they use it
// and drop it once the entry is erased.
DeviceContext* findDC(Desktop& d, HDC hdc) {
  auto it = d.dcs.find(hv(hdc));
  return it == d.dcs.end() ? nullptr : &it->second;
}

// Null for a screen or window DC, and also for a memory DC that still holds the stock bitmap,
// whose handle gets no entry in d.bitmaps.
Bitmap* selectedBitmap(Desktop& d, const DeviceContext& dc) {
  if (!dc.memory) return nullptr;
  auto it = d.bitmaps.find(dc.bitmap);
  return it == d.bitmaps.end() ? nullptr : &it->second;
}

}  // namespace

// 67,108,864 pixels, for example 8192 by 8192. The product is taken in 64 bits before the
// comparison, so a huge client area cannot wrap to a small number.
constexpr int64_t kMaxSurfacePixels = int64_t{1} << 26;

// The surface is made on first use and fitted to the client area on each call, so callers fetch it
// again for every drawing step. Null means an unknown window or one too large to keep pixels for.
// The caller holds d.mu.
WindowSurface* windowSurface(Desktop& d, uintptr_t hwnd) {
  auto w = d.windows.find(hwnd);
  if (w == d.windows.end()) return nullptr;
  const RECT client = clientRect(w->second);
  // A window larger than any screen (a test of edge values) keeps no pixels.
  if (int64_t{client.right} * client.bottom > kMaxSurfacePixels) {
    // The old pixels go too, so a window that later shrinks below the limit starts again from
    // zeros.
    d.surfaces.erase(hwnd);
    return nullptr;
  }
  WindowSurface& s = d.surfaces[hwnd];
  // The width is also the row stride, so a new size needs a fresh buffer filled row by row. Going
  // from 100x50 to 80x60 keeps the first 80 columns of the 50 old rows; the 10 new rows are 0.
  if (s.width != client.right || s.height != client.bottom) {
    WindowSurface resized;
    resized.width = client.right;
    resized.height = client.bottom;
    resized.pixels.assign(size_t(resized.width) * size_t(resized.height), 0);
    for (int32_t y = 0; y < std::min(s.height, resized.height); ++y)
      std::copy_n(s.pixels.begin() + ptrdiff_t(size_t(y) * size_t(s.width)),
                  std::min(s.width, resized.width),
                  resized.pixels.begin() + ptrdiff_t(size_t(y) * size_t(resized.width)));
    s = std::move(resized);
  }
  return &s;
}

// `area` is in client coordinates and may reach past the surface. `value` is in DIB byte order,
// because windowPixels converts stored pixels with colorFromDib.
void fillSurface(WindowSurface& s, const RECT& area, uint32_t value) {
  RECT r = intersect(area, {0, 0, s.width, s.height});
  for (LONG y = r.top; y < r.bottom; ++y)
    std::fill_n(s.pixels.begin() + ptrdiff_t(size_t(y) * size_t(s.width) + size_t(r.left)),
                r.right - r.left, value);
}

}  // namespace win32sim

using namespace win32sim;

extern "C" {

HDC WINAPI CreateCompatibleDC(HDC hdc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "CreateCompatibleDC", {argHandle("hdc", hdc)})) return nullptr;
  // A null DC is accepted, while any other value must be a known DC.
  if (hdc && !findDC(d, hdc)) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  // One stock bitmap handle is made on first need and shared by the memory DCs. It has no pixels,
  // so BitBlt fails on such a DC until a real bitmap is selected.
  if (!d.stockBitmap) d.stockBitmap = d.newHandle();
  uintptr_t h = d.newHandle();
  DeviceContext& dc = d.dcs[h];
  dc.memory = true;
  dc.bitmap = d.stockBitmap;
  return toHandle<HDC>(h);
}

// The bitmap a memory DC still holds stays, unselected.
BOOL WINAPI DeleteDC(HDC hdc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "DeleteDC", {argHandle("hdc", hdc)})) return FALSE;
  DeviceContext* dc = findDC(d, hdc);
  if (!dc || !dc->memory) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Must come before the erase, which ends the life of `dc`. A bitmap left marked with the dead
  // handle could not be selected into another DC.
  if (Bitmap* b = selectedBitmap(d, *dc)) b->selectedIn = 0;
  d.dcs.erase(hv(hdc));
  return TRUE;
}

// 32 bits per pixel, BI_RGB, no section handle: the bits are memory of the
// layer, zero at first. Negative heights are top-down.
HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* info, UINT usage, VOID** bits,
                                HANDLE section, DWORD offset) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  const BITMAPINFOHEADER* h = info ? &info->bmiHeader : nullptr;
  if (enter(d, "CreateDIBSection",
            {argHandle("hdc", hdc), arg("width", h ? h->biWidth : 0),
             arg("height", h ? h->biHeight : 0), arg("bitCount", h ? h->biBitCount : 0),
             arg("usage", usage)})) {
    if (bits) *bits = nullptr;
    return nullptr;
  }
  // Cleared before the checks, so a failing call leaves the caller a null pointer rather than an
  // old address.
  if (bits) *bits = nullptr;
  if (!h || h->biSize < sizeof(BITMAPINFOHEADER) || h->biWidth <= 0 || h->biHeight == 0 ||
      h->biPlanes != 1 || h->biBitCount != 32 || h->biCompression != BI_RGB ||
      usage != DIB_RGB_COLORS || section || offset) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Bitmap b;
  b.width = h->biWidth;
  // A biHeight of -480 gives a top-down bitmap of height 480; the stored height is positive either
  // way.
  b.topDown = h->biHeight < 0;
  b.height = b.topDown ? -h->biHeight : h->biHeight;
  try {
    // The pixels are allocated before a handle is taken, so running out of memory leaves no entry
    // behind.
    b.bits.assign(size_t(b.width) * size_t(b.height), 0);
  } catch (const std::bad_alloc&) {
    setLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  uintptr_t handle = d.newHandle();
  Bitmap& stored = d.bitmaps[handle] = std::move(b);
  // Taken from the stored bitmap after the move. The caller draws straight into the buffer that
  // BitBlt later reads, so it must not be reallocated while the bitmap exists.
  if (bits) *bits = stored.bits.data();
  return toHandle<HBITMAP>(handle);
}

// Bitmaps into memory DCs only; a bitmap is in one DC at a time.
HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ object) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SelectObject", {argHandle("hdc", hdc), argHandle("object", object)}))
    return nullptr;
  DeviceContext* dc = findDC(d, hdc);
  // Fonts go into any DC; the first selection gives back the system font.
  auto font = d.fonts.find(hv(object));
  // The null test matters: before the stock font exists its handle is 0, and a null object would
  // match it.
  if (dc && (font != d.fonts.end() || (object && hv(object) == d.stockFont))) {
    if (!d.stockFont) d.stockFont = d.newHandle();
    uintptr_t previous = dc->font ? dc->font : d.stockFont;
    // 0 stands for the system font. Selecting font F first returns the stock handle; selecting
    // that handle back returns F and stores 0 again.
    dc->font = hv(object) == d.stockFont ? 0 : hv(object);
    return toHandle<HGDIOBJ>(previous);
  }
  bool stock = object && hv(object) == d.stockBitmap;
  auto it = d.bitmaps.find(hv(object));
  // A bitmap held by another DC is refused, but selecting it again into the same DC is allowed.
  if (!dc || !dc->memory || (!stock && it == d.bitmaps.end()) ||
      (!stock && it->second.selectedIn && it->second.selectedIn != hv(hdc))) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uintptr_t previous = dc->bitmap;
  // Release the old bitmap before marking the new one. When both are the same bitmap, the reverse
  // order would leave it marked as free.
  if (Bitmap* old = selectedBitmap(d, *dc)) old->selectedIn = 0;
  dc->bitmap = hv(object);
  if (!stock) it->second.selectedIn = hv(hdc);
  return toHandle<HGDIOBJ>(previous);
}

BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC src, int x1, int y1, DWORD rop) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "BitBlt",
            {argHandle("hdc", hdc), arg("x", x), arg("y", y), arg("cx", cx), arg("cy", cy),
             argHandle("src", src), arg("x1", x1), arg("y1", y1), arg("rop", rop)}))
    return FALSE;
  DeviceContext* to = findDC(d, hdc);
  DeviceContext* from = findDC(d, src);
  // CAPTUREBLT is masked off, so SRCCOPY passes with or without it. Zero sizes are accepted and
  // copy nothing.
  if (!to || !from || (rop & ~DWORD(CAPTUREBLT)) != SRCCOPY || cx < 0 || cy < 0) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Bitmap* target = selectedBitmap(d, *to);
  Bitmap* source = selectedBitmap(d, *from);
  if (target && !from->memory && from->hwnd == 0) {
    // Screen into a bitmap, clipped to the bitmap.
    RECT inBitmap = intersect({x, y, x + cx, y + cy}, {0, 0, target->width, target->height});
    // Moves the clipped rectangle back to screen coordinates. With x = -5, x1 = 0 and cx = 20 on a
    // wide bitmap, columns 0 to 15 remain and come from screen columns 5 to 20.
    RECT area{inBitmap.left - x + x1, inBitmap.top - y + y1, inBitmap.right - x + x1,
              inBitmap.bottom - y + y1};
    fillFromScreen(d, *target, area, x - x1, y - y1);
    return TRUE;
  }
  if (source && !to->memory) {
    // Drawing onto the screen DC is refused, and so is a window DC whose window is gone.
    if (to->hwnd == 0 || !d.windows.count(to->hwnd)) {
      setLastErrorValue(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    DrawRecord r;
    r.op = "bitBlt";
    r.rect = {x, y, x + cx, y + cy};
    r.bitmap = from->bitmap;
    r.srcX = x1;
    r.srcY = y1;
    // Recorded unclipped, and even when the window is too large to keep a surface.
    d.drawing[to->hwnd].push_back(r);
    // The window shows the source's pixels; off the source it keeps its own.
    if (WindowSurface* surface = windowSurface(d, to->hwnd)) {
      for (int row = 0; row < cy; ++row)
        for (int col = 0; col < cx; ++col) {
          int sx = x1 + col, sy = y1 + row, tx = x + col, ty = y + row;
          if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
          if (tx < 0 || ty < 0 || tx >= surface->width || ty >= surface->height) continue;
          surface->pixels[size_t(ty) * size_t(surface->width) + size_t(tx)] =
              *pixelRef(*source, sx, sy) & 0x00FFFFFF;
        }
    }
    return TRUE;
  }
  if (source && target) {
    // Goes through pixelRef on both sides, so top-down and bottom-up bitmaps can be mixed. Unlike
    // the copy to a window, this one keeps the top byte.
    for (int row = 0; row < cy; ++row)
      for (int col = 0; col < cx; ++col) {
        int sx = x1 + col, sy = y1 + row, tx = x + col, ty = y + row;
        if (sx < 0 || sy < 0 || sx >= source->width || sy >= source->height) continue;
        if (tx < 0 || ty < 0 || tx >= target->width || ty >= target->height) continue;
        *pixelRef(*target, tx, ty) = *pixelRef(*source, sx, sy);
      }
    return TRUE;
  }
  // Reached by, among others, a copy out of a window DC.
  setLastErrorValue(ERROR_INVALID_PARAMETER);
  return FALSE;
}

BOOL WINAPI GdiFlush(void) {
  enterUnlocked("GdiFlush", {});
  return TRUE;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

// CLR_INVALID cannot be mistaken for a pixel, since colorFromDib leaves the top byte 0.
uint32_t bitmapPixel(uintptr_t bitmap, int32_t x, int32_t y) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  auto it = d.bitmaps.find(bitmap);
  if (it == d.bitmaps.end()) return CLR_INVALID;
  Bitmap& b = it->second;
  if (x < 0 || y < 0 || x >= b.width || y >= b.height) return CLR_INVALID;
  return colorFromDib(*pixelRef(b, x, y));
}

std::vector<uint32_t> windowPixels(uintptr_t hwnd, const Rect& area, bool* found) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<uint32_t> out;
  *found = d.windows.count(hwnd) != 0 || d.surfaces.count(hwnd) != 0;
  // An empty area gives no pixels, yet `found` still tells whether the window is known.
  if (!*found || area.right <= area.left || area.bottom <= area.top) return out;
  WindowSurface empty;
  auto it = d.surfaces.find(hwnd);
  const WindowSurface& s = it != d.surfaces.end() ? it->second : empty;
  // Row by row from the area's top left, with 0 wherever the surface has no pixel. Columns -1 to 2
  // of row 0 give three values, the first of them 0. A known window without a surface reads as all
  // 0.
  out.assign(size_t(area.right - area.left) * size_t(area.bottom - area.top), 0);
  size_t i = 0;
  for (int32_t y = area.top; y < area.bottom; ++y)
    for (int32_t x = area.left; x < area.right; ++x, ++i)
      if (x >= 0 && y >= 0 && x < s.width && y < s.height)
        out[i] = colorFromDib(s.pixels[size_t(y) * size_t(s.width) + size_t(x)]);
  return out;
}

std::vector<BitmapInfoOut> listBitmaps() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<BitmapInfoOut> out;
  for (const auto& [h, b] : d.bitmaps) out.push_back({h, b.width, b.height, b.selectedIn});
  return out;
}

}  // namespace win32sim
