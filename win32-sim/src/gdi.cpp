// Device contexts, brushes, drawing logs and screen pixels.
#include <algorithm>

#include "state.h"

namespace win32sim {

// Four indices have a color of their own; each other index, even one out of range, gives the grey
// 128,128,128, so callers need no range check.
COLORREF sysColor(int index) {
  switch (index) {
    case COLOR_WINDOW:
      return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT:
      return RGB(0, 0, 0);
    case COLOR_BTNFACE:
      return RGB(240, 240, 240);
    case COLOR_BACKGROUND:
      return RGB(0, 0, 0);
  }
  return RGB(128, 128, 128);
}

// Resolves a brush in three steps: a small integer, a created brush, then a system brush handle.
// On false, *color is left unset. The maps are read without locking here, so the caller must hold
// d.mu.
bool brushColor(Desktop& d, HBRUSH brush, COLORREF* color) {
  uintptr_t b = hv(brush);
  // The value 6 (COLOR_WINDOW + 1) becomes index 5 and gives white; 0 is outside the range and
  // goes on to the lookups.
  if (b >= 1 && b <= 31) {  // COLOR_x + 1, as classes and FillRect accept it
    *color = sysColor(int(b) - 1);
    return true;
  }
  auto it = d.brushes.find(b);
  if (it != d.brushes.end()) {
    *color = it->second;
    return true;
  }
  // This map runs from index to handle, so finding the index of a handle takes a scan.
  for (const auto& [index, handle] : d.sysBrushes) {
    if (handle == b) {
      *color = sysColor(index);
      return true;
    }
  }
  return false;
}

namespace {

// Finds the log a DC draws into, or null for an unknown DC, a memory DC or one whose window is
// gone. Screen DCs share the log under key 0, which needs no window entry.
std::vector<DrawRecord>* drawingTarget(Desktop& d, HDC hdc) {
  auto it = d.dcs.find(hv(hdc));
  if (it == d.dcs.end() || it->second.memory) return nullptr;
  if (it->second.hwnd != 0 && !d.windows.count(it->second.hwnd)) return nullptr;
  // The subscript creates an empty log at the first drawing. The pointer may be used only while
  // d.mu is held, since clearDrawingLogs drops the entries.
  return &d.drawing[it->second.hwnd];
}

// Does the work of FillRect and FrameRect: api names the call for enter, op names the record and
// picks fill or frame. Returns 1 when drawn and 0 otherwise.
int brushDraw(const char* api, const char* op, HDC hdc, const RECT* rc, HBRUSH brush) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // A null rc is passed on as zeros here, because the check that rejects it comes later.
  if (enter(d, api,
            {argHandle("hdc", hdc), arg("left", rc ? rc->left : 0), arg("top", rc ? rc->top : 0),
             arg("right", rc ? rc->right : 0), arg("bottom", rc ? rc->bottom : 0),
             argHandle("brush", brush)}))
    return 0;
  const bool frame = std::string(op) == "frameRect";
  COLORREF color;
  // Into a memory DC: the selected bitmap's pixels, no log.
  auto dc = d.dcs.find(hv(hdc));
  // Memory DCs must be handled before drawingTarget, which returns null for them and would turn
  // the call into an error.
  if (dc != d.dcs.end() && dc->second.memory) {
    auto bitmap = d.bitmaps.find(dc->second.bitmap);
    if (bitmap == d.bitmaps.end() || !rc || !brushColor(d, brush, &color)) {
      setLastErrorValue(ERROR_INVALID_PARAMETER);
      return 0;
    }
    Bitmap& b = bitmap->second;
    // Takes the rectangle by value so that it can clip it to the bitmap. With a width of 10, left
    // -3 and right 15 become 0 and 10; an empty or inverted rectangle runs no loop and paints
    // nothing.
    auto fill = [&](RECT area) {
      area.left = std::max<LONG>(area.left, 0);
      area.top = std::max<LONG>(area.top, 0);
      area.right = std::min<LONG>(area.right, b.width);
      area.bottom = std::min<LONG>(area.bottom, b.height);
      // A bottom-up bitmap stores its last row first: with a height of 4, y 0 goes to stored row
      // 3.
      for (LONG y = area.top; y < area.bottom; ++y)
        for (LONG x = area.left; x < area.right; ++x)
          b.bits[size_t(b.topDown ? y : b.height - 1 - y) * size_t(b.width) + size_t(x)] =
              dibValueOf(color);
    };
    // The frame is four strips one pixel wide. Right and bottom are exclusive, so for {0, 0, 10,
    // 5} the lower strip is y 4 and the right one x 9; the corners are painted twice in the same
    // color.
    if (frame) {
      fill({rc->left, rc->top, rc->right, rc->top + 1});
      fill({rc->left, rc->bottom - 1, rc->right, rc->bottom});
      fill({rc->left, rc->top, rc->left + 1, rc->bottom});
      fill({rc->right - 1, rc->top, rc->right, rc->bottom});
    } else {
      fill(*rc);
    }
    return 1;
  }
  std::vector<DrawRecord>* target = drawingTarget(d, hdc);
  // brushColor is tested last, so color is set whenever the code gets past this check.
  if (!target || !rc || !brushColor(d, brush, &color)) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The log keeps the rectangle as the caller gave it, without clipping.
  DrawRecord r;
  r.op = op;
  r.rect = toRect(*rc);
  r.hasColor = true;
  r.color = color;
  target->push_back(r);
  // A window's DC also paints its surface.
  const uintptr_t hwnd = dc->second.hwnd;
  // dc is a valid iterator here because drawingTarget has found the same entry. A screen DC, or a
  // window without a surface, gets the log record only.
  if (WindowSurface* surface = hwnd != 0 ? windowSurface(d, hwnd) : nullptr) {
    const uint32_t value = dibValueOf(color);
    if (frame) {
      fillSurface(*surface, {rc->left, rc->top, rc->right, rc->top + 1}, value);
      fillSurface(*surface, {rc->left, rc->bottom - 1, rc->right, rc->bottom}, value);
      fillSurface(*surface, {rc->left, rc->top, rc->left + 1, rc->bottom}, value);
      fillSurface(*surface, {rc->right - 1, rc->top, rc->right, rc->bottom}, value);
    } else {
      fillSurface(*surface, *rc, value);
    }
  }
  return 1;
}

// Answers for the screen in order: outside every monitor CLR_INVALID, then the newest layer over
// the point, then the base color. The caller holds d.mu.
COLORREF pixelAt(Desktop& d, LONG x, LONG y) {
  bool onMonitor = std::any_of(d.monitors.begin(), d.monitors.end(),
                               [&](const MonitorEntry& m) { return rectContains(m.rect, x, y); });
  if (!onMonitor) return CLR_INVALID;
  // Layers are appended, so walking backwards lets the newest win: a fillScreen over an unreadable
  // area makes it readable again.
  for (auto it = d.screenLayers.rbegin(); it != d.screenLayers.rend(); ++it)
    if (rectContains(it->rect, x, y)) return it->unreadable ? CLR_INVALID : it->color;
  return d.screenColor;
}

}  // namespace

}  // namespace win32sim

using namespace win32sim;

extern "C" {

HDC WINAPI GetDC(HWND hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetDC", {argHandle("hwnd", hwnd)}, std::to_string(hv(hwnd)))) return nullptr;
  // Zero marks a screen DC, and both a null window and the desktop window end up with it.
  uintptr_t target = 0;
  if (hwnd && hv(hwnd) != d.desktopWindow) {
    if (!findWindow(d, hwnd)) {
      setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
      return nullptr;
    }
    target = hv(hwnd);
  }
  uintptr_t h = d.newHandle();
  d.dcs[h].hwnd = target;
  return toHandle<HDC>(h);
}

// A screen DC is released with no window or the desktop window; a window's DC
// only with that window.
int WINAPI ReleaseDC(HWND hwnd, HDC hdc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "ReleaseDC", {argHandle("hwnd", hwnd), argHandle("hdc", hdc)})) return 0;
  auto it = d.dcs.find(hv(hdc));
  // Memory DCs go with DeleteDC, paint DCs with EndPaint.
  if (it == d.dcs.end() || it->second.memory || it->second.paint) return 0;
  uintptr_t owner = it->second.hwnd;
  // GetDC stores 0 for null and for the desktop window alike, so either of the two matches such a
  // DC.
  bool match = owner == 0 ? (!hwnd || hv(hwnd) == d.desktopWindow) : owner == hv(hwnd);
  if (!match) return 0;
  d.dcs.erase(it);
  return 1;
}

COLORREF WINAPI GetPixel(HDC hdc, int x, int y) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetPixel", {argHandle("hdc", hdc), arg("x", x), arg("y", y)})) return CLR_INVALID;
  auto it = d.dcs.find(hv(hdc));
  // A window's DC cannot be read back; only DCs with hwnd 0 go on, to a bitmap or to the screen.
  if (it == d.dcs.end() || it->second.hwnd != 0) return CLR_INVALID;
  if (it->second.memory) {
    auto b = d.bitmaps.find(it->second.bitmap);
    if (b == d.bitmaps.end() || x < 0 || y < 0 || x >= b->second.width || y >= b->second.height)
      return CLR_INVALID;
    int32_t row = b->second.topDown ? y : b->second.height - 1 - y;
    uint32_t p = b->second.bits[size_t(row) * size_t(b->second.width) + size_t(x)];
    // Bitmap pixels hold red in the high byte and COLORREF holds it in the low one, so the two are
    // swapped: 0x00112233 becomes 0x00332211. The top byte is dropped.
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
  }
  return pixelAt(d, x, y);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "CreateSolidBrush", {arg("color", color)})) return nullptr;
  uintptr_t h = d.newHandle();
  // Only the three color bytes are kept, so a stored color can never equal CLR_INVALID.
  d.brushes[h] = color & 0x00FFFFFF;
  return toHandle<HBRUSH>(h);
}

HBRUSH WINAPI GetSysColorBrush(int index) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetSysColorBrush", {arg("index", index)})) return nullptr;
  if (index < 0 || index > 30) return nullptr;
  auto it = d.sysBrushes.find(index);
  // The handle is made at the first request and then kept, so an index gives the same brush each
  // time.
  if (it == d.sysBrushes.end()) it = d.sysBrushes.emplace(index, d.newHandle()).first;
  return toHandle<HBRUSH>(it->second);
}

DWORD WINAPI GetSysColor(int index) {
  // No lock is taken: sysColor reads no shared state.
  enterUnlocked("GetSysColor", {arg("index", index)});
  return sysColor(index);
}

// System color brushes belong to the system: deleting one succeeds and does
// nothing.
BOOL WINAPI DeleteObject(HGDIOBJ object) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "DeleteObject", {argHandle("object", object)})) return FALSE;
  if (d.brushes.erase(hv(object))) return TRUE;
  // A bitmap still selected into a DC cannot be deleted; the stock bitmap is the system's.
  auto bitmap = d.bitmaps.find(hv(object));
  if (bitmap != d.bitmaps.end()) {
    // A refused bitmap stays in the map, so the caller can select it out and delete it again.
    if (bitmap->second.selectedIn) {
      setLastErrorValue(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    d.bitmaps.erase(bitmap);
    return TRUE;
  }
  if (object && hv(object) == d.stockBitmap) return TRUE;
  // A font still selected into a DC cannot be deleted either.
  auto font = d.fonts.find(hv(object));
  if (font != d.fonts.end()) {
    // Fonts carry no selected flag as bitmaps do, so all the DCs are searched for one that uses
    // this font.
    for (const auto& [handle, dc] : d.dcs)
      if (dc.font == font->first) {
        setLastErrorValue(ERROR_INVALID_PARAMETER);
        return FALSE;
      }
    d.fonts.erase(font);
    return TRUE;
  }
  if (object && hv(object) == d.stockFont) return TRUE;
  for (const auto& [index, handle] : d.sysBrushes)
    if (handle == hv(object)) return TRUE;
  setLastErrorValue(ERROR_INVALID_PARAMETER);
  return FALSE;
}

int WINAPI FrameRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  return brushDraw("FrameRect", "frameRect", hdc, rc, brush);
}

int WINAPI FillRect(HDC hdc, const RECT* rc, HBRUSH brush) {
  return brushDraw("FillRect", "fillRect", hdc, rc, brush);
}

// A font: only its height is kept; the metric of DrawTextW follows it.
HFONT WINAPI CreateFontIndirectW(const LOGFONTW* font) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "CreateFontIndirectW", {arg("height", font ? font->lfHeight : 0)})) return nullptr;
  if (!font) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  uintptr_t h = d.newHandle();
  // The sign is kept: DrawTextW scales by the magnitude but logs the height as given.
  d.fonts[h] = font->lfHeight;
  return toHandle<HFONT>(h);
}

// LOGPIXELSX/Y: the DPI the calling thread sees (96 when it is unaware).
int WINAPI GetDeviceCaps(HDC hdc, int index) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetDeviceCaps", {argHandle("hdc", hdc), arg("index", index)})) return 0;
  // A memory DC is accepted too; an unknown one gives 0 without setting the last error.
  if (!d.dcs.count(hv(hdc))) return 0;
  if (index == LOGPIXELSX || index == LOGPIXELSY) return threadSeesLogical(d) ? 96 : d.dpi;
  return 0;
}

// Text is measured with a fixed metric: charWidth per UTF-16 unit, lineHeight
// per line (lines split at '\n' unless DT_SINGLELINE), for the system font and
// for a created font of lfHeight -12; another height scales both by |height| / 12.
int WINAPI DrawTextW(HDC hdc, LPCWSTR text, int count, LPRECT rc, UINT format) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // The text is converted before enter because the call's arguments include it; null text becomes
  // empty here and is rejected below.
  U16 t = text ? u16FromWide(text, count) : U16();
  if (enter(d, "DrawTextW",
            {argHandle("hdc", hdc), arg("text", utf8FromU16(t)), arg("count", count),
             arg("left", rc ? rc->left : 0), arg("top", rc ? rc->top : 0),
             arg("right", rc ? rc->right : 0), arg("bottom", rc ? rc->bottom : 0),
             arg("format", format)}))
    return 0;
  std::vector<DrawRecord>* target = drawingTarget(d, hdc);
  if (!target || !rc || !text) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // Counting starts at one line, so empty text still measures one line height.
  size_t lines = 1, longest = 0, current = 0;
  for (char16_t c : t) {
    if (c == u'\r') continue;
    // Under DT_SINGLELINE a line feed falls through and counts as a character of normal width.
    if (c == u'\n' && !(format & DT_SINGLELINE)) {
      ++lines;
      current = 0;
      continue;
    }
    longest = std::max(longest, ++current);
  }
  int charWidth = d.charWidth, lineHeight = d.lineHeight;
  LONG fontHeight = 0;
  auto dc = d.dcs.find(hv(hdc));
  if (dc->second.font) {
    fontHeight = d.fonts[dc->second.font];
    LONG size = fontHeight < 0 ? -fontHeight : fontHeight;
    // A font created with height 0 gets the unscaled metric.
    if (size == 0) size = 12;
    // Adding 6 before dividing by 12 rounds to the nearest integer: a width of 7 at size 16 gives
    // 118 / 12 = 9. The 64-bit product cannot overflow.
    charWidth = int((int64_t(charWidth) * size + 6) / 12);
    lineHeight = int((int64_t(lineHeight) * size + 6) / 12);
  }
  int height = int(lines) * lineHeight;
  // Measuring changes only right and bottom and logs nothing. For "ab" over "abcd" with width 7
  // and line height 16, the rectangle becomes 28 wide and 32 high.
  if (format & DT_CALCRECT) {
    rc->right = rc->left + LONG(longest) * charWidth;
    rc->bottom = rc->top + height;
    return height;
  }
  DrawRecord r;
  r.op = "drawText";
  r.rect = toRect(*rc);
  r.text = utf8FromU16(t);
  r.flags = format;
  r.fontHeight = fontHeight;
  r.color = dc->second.textColor;
  target->push_back(r);
  return height;
}

// The mode is kept and logged; text draws no pixels either way.
int WINAPI SetBkMode(HDC hdc, int mode) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetBkMode", {argHandle("hdc", hdc), arg("mode", mode)})) return 0;
  auto dc = d.dcs.find(hv(hdc));
  // A rejected mode leaves the DC as it was. The 0 returned cannot be mistaken for a previous
  // mode, as neither accepted mode is 0.
  if (dc == d.dcs.end() || (mode != TRANSPARENT && mode != OPAQUE)) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const int previous = dc->second.backgroundMode;
  dc->second.backgroundMode = mode;
  return previous;
}

// The color later drawText records carry; CLR_INVALID for no such DC.
COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetTextColor", {argHandle("hdc", hdc), arg("color", color)})) return CLR_INVALID;
  auto dc = d.dcs.find(hv(hdc));
  if (dc == d.dcs.end()) return CLR_INVALID;
  const COLORREF previous = dc->second.textColor;
  dc->second.textColor = color & 0x00FFFFFF;
  return previous;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

// Starts the screen afresh: besides setting the base color it drops all layers, the unreadable
// ones included.
void setScreenColor(uint32_t color) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.screenColor = color & 0x00FFFFFF;
  d.screenLayers.clear();
}

void fillScreen(const Rect& r, uint32_t color) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.screenLayers.push_back({{r.left, r.top, r.right, r.bottom}, false, color & 0x00FFFFFF});
}

// The color 0 is a filler; pixelAt answers CLR_INVALID for this layer before looking at it.
void setUnreadable(const Rect& r) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.screenLayers.push_back({{r.left, r.top, r.right, r.bottom}, true, 0});
}

uint32_t screenPixel(int32_t x, int32_t y) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return pixelAt(d, x, y);
}

// These are the sizes for a font height of 12; DrawTextW reads them at each call, so a change
// affects later calls only.
void setFontMetrics(int charWidth, int lineHeight) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.charWidth = charWidth;
  d.lineHeight = lineHeight;
}

// Window 0 gives the screen's log. The caller gets a copy taken under the lock, and clear empties
// the log in the same step, so no record is lost between the two.
std::vector<DrawRecord> drawingLog(uintptr_t hwnd, bool clear) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  auto it = d.drawing.find(hwnd);
  if (it == d.drawing.end()) return {};
  std::vector<DrawRecord> out = it->second;
  if (clear) it->second.clear();
  return out;
}

void clearDrawingLogs() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.drawing.clear();
}

}  // namespace win32sim
