// Device contexts, brushes, drawing logs, screen pixels, monitors and cursors.
#include <algorithm>

#include "state.h"

namespace win32sim {

COLORREF sysColor(int index) {
  switch (index) {
    case COLOR_WINDOW: return RGB(255, 255, 255);
    case COLOR_WINDOWTEXT: return RGB(0, 0, 0);
    case COLOR_BTNFACE: return RGB(240, 240, 240);
    case COLOR_BACKGROUND: return RGB(0, 0, 0);
  }
  return RGB(128, 128, 128);
}

bool brushColor(Desktop& d, HBRUSH brush, COLORREF* color) {
  uintptr_t b = hv(brush);
  if (b >= 1 && b <= 31) {  // COLOR_x + 1, as classes and FillRect accept it
    *color = sysColor(int(b) - 1);
    return true;
  }
  auto it = d.brushes.find(b);
  if (it != d.brushes.end()) {
    *color = it->second;
    return true;
  }
  for (const auto& [index, handle] : d.sysBrushes) {
    if (handle == b) {
      *color = sysColor(index);
      return true;
    }
  }
  return false;
}

namespace {

std::vector<DrawRecord>* drawingTarget(Desktop& d, HDC hdc) {
  auto it = d.dcs.find(hv(hdc));
  if (it == d.dcs.end() || it->second.memory) return nullptr;
  if (it->second.hwnd != 0 && !d.windows.count(it->second.hwnd)) return nullptr;
  return &d.drawing[it->second.hwnd];
}

Rect toRect(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

int brushDraw(const char* api, const char* op, HDC hdc, const RECT* rc, HBRUSH brush) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, api,
            {argHandle("hdc", hdc), arg("left", rc ? rc->left : 0), arg("top", rc ? rc->top : 0),
             arg("right", rc ? rc->right : 0), arg("bottom", rc ? rc->bottom : 0),
             argHandle("brush", brush)}))
    return 0;
  std::vector<DrawRecord>* target = drawingTarget(d, hdc);
  COLORREF color;
  if (!target || !rc || !brushColor(d, brush, &color)) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  DrawRecord r;
  r.op = op;
  r.rect = toRect(*rc);
  r.hasColor = true;
  r.color = color;
  target->push_back(r);
  return 1;
}

uintptr_t monitorAt(Desktop& d, LONG x, LONG y, DWORD flags) {
  for (const auto& m : d.monitors)
    if (rectContains(m.rect, x, y)) return m.handle;
  if (d.monitors.empty() || flags == MONITOR_DEFAULTTONULL) return 0;
  if (flags == MONITOR_DEFAULTTOPRIMARY) {
    for (const auto& m : d.monitors)
      if (m.primary) return m.handle;
    return d.monitors.front().handle;
  }
  // Nearest: smallest distance from the point to the monitor rectangle.
  uintptr_t best = 0;
  int64_t bestDistance = 0;
  for (const auto& m : d.monitors) {
    int64_t dx = x < m.rect.left ? m.rect.left - x : x >= m.rect.right ? x - m.rect.right + 1 : 0;
    int64_t dy = y < m.rect.top ? m.rect.top - y : y >= m.rect.bottom ? y - m.rect.bottom + 1 : 0;
    int64_t dist = dx * dx + dy * dy;
    if (!best || dist < bestDistance) {
      best = m.handle;
      bestDistance = dist;
    }
  }
  return best;
}

COLORREF pixelAt(Desktop& d, LONG x, LONG y) {
  bool onMonitor = std::any_of(d.monitors.begin(), d.monitors.end(),
                               [&](const MonitorEntry& m) { return rectContains(m.rect, x, y); });
  if (!onMonitor) return CLR_INVALID;
  for (auto it = d.screenLayers.rbegin(); it != d.screenLayers.rend(); ++it)
    if (rectContains(it->rect, x, y)) return it->unreadable ? CLR_INVALID : it->color;
  return d.screenColor;
}

bool isSystemCursorId(uintptr_t id) { return id >= 32512 && id <= 32651; }

const uint32_t kPickerCursorResource = 1010;

}  // namespace

const MonitorEntry* findMonitor(Desktop& d, uintptr_t handle) {
  for (const auto& m : d.monitors)
    if (m.handle == handle) return &m;
  return nullptr;
}

// Largest intersection; without one, the flags decide (nearest: the smallest
// gap between the rectangles).
uintptr_t monitorForRect(Desktop& d, const RECT& r, DWORD flags) {
  uintptr_t best = 0;
  int64_t bestArea = 0;
  for (const auto& m : d.monitors) {
    int64_t w = std::min<int64_t>(r.right, m.rect.right) - std::max<int64_t>(r.left, m.rect.left);
    int64_t h = std::min<int64_t>(r.bottom, m.rect.bottom) - std::max<int64_t>(r.top, m.rect.top);
    if (w <= 0 || h <= 0) continue;
    if (w * h > bestArea) {
      best = m.handle;
      bestArea = w * h;
    }
  }
  if (best || d.monitors.empty() || flags == MONITOR_DEFAULTTONULL) return best;
  if (flags == MONITOR_DEFAULTTOPRIMARY) return d.monitors.front().handle;
  int64_t bestGap = 0;
  for (const auto& m : d.monitors) {
    int64_t dx = std::max<int64_t>({0, int64_t(m.rect.left) - r.right + 1, int64_t(r.left) - m.rect.right + 1});
    int64_t dy = std::max<int64_t>({0, int64_t(m.rect.top) - r.bottom + 1, int64_t(r.top) - m.rect.bottom + 1});
    int64_t gap = dx * dx + dy * dy;
    if (!best || gap < bestGap) {
      best = m.handle;
      bestGap = gap;
    }
  }
  return best;
}

}  // namespace win32sim

using namespace win32sim;

extern "C" {

HDC WINAPI GetDC(HWND hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetDC", {argHandle("hwnd", hwnd)}, std::to_string(hv(hwnd)))) return nullptr;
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
  if (it == d.dcs.end() || it->second.hwnd != 0) return CLR_INVALID;
  if (it->second.memory) {
    auto b = d.bitmaps.find(it->second.bitmap);
    if (b == d.bitmaps.end() || x < 0 || y < 0 || x >= b->second.width || y >= b->second.height)
      return CLR_INVALID;
    int32_t row = b->second.topDown ? y : b->second.height - 1 - y;
    uint32_t p = b->second.bits[size_t(row) * size_t(b->second.width) + size_t(x)];
    return ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
  }
  return pixelAt(d, x, y);
}

HBRUSH WINAPI CreateSolidBrush(COLORREF color) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "CreateSolidBrush", {arg("color", color)})) return nullptr;
  uintptr_t h = d.newHandle();
  d.brushes[h] = color & 0x00FFFFFF;
  return toHandle<HBRUSH>(h);
}

HBRUSH WINAPI GetSysColorBrush(int index) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetSysColorBrush", {arg("index", index)})) return nullptr;
  if (index < 0 || index > 30) return nullptr;
  auto it = d.sysBrushes.find(index);
  if (it == d.sysBrushes.end()) it = d.sysBrushes.emplace(index, d.newHandle()).first;
  return toHandle<HBRUSH>(it->second);
}

DWORD WINAPI GetSysColor(int index) {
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
  d.fonts[h] = font->lfHeight;
  return toHandle<HFONT>(h);
}

// LOGPIXELSX/Y: the DPI the calling thread sees (96 when it is unaware).
int WINAPI GetDeviceCaps(HDC hdc, int index) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetDeviceCaps", {argHandle("hdc", hdc), arg("index", index)})) return 0;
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
  size_t lines = 1, longest = 0, current = 0;
  for (char16_t c : t) {
    if (c == u'\r') continue;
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
    if (size == 0) size = 12;
    charWidth = int((int64_t(charWidth) * size + 6) / 12);
    lineHeight = int((int64_t(lineHeight) * size + 6) / 12);
  }
  int height = int(lines) * lineHeight;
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
  target->push_back(r);
  return height;
}

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "MonitorFromPoint", {arg("x", pt.x), arg("y", pt.y), arg("flags", flags)}))
    return nullptr;
  return toHandle<HMONITOR>(monitorAt(d, toPhysical(d, pt.x), toPhysical(d, pt.y), flags));
}

// The monitor that holds most of the window (of its restored rectangle while
// minimized).
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "MonitorFromWindow", {argHandle("hwnd", hwnd), arg("flags", flags)},
            std::to_string(hv(hwnd))))
    return nullptr;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return toHandle<HMONITOR>(monitorForRect(d, placementRect(*w), flags));
}

BOOL WINAPI GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetMonitorInfoW",
            {argHandle("monitor", monitor), arg("cbSize", info ? info->cbSize : 0)}))
    return FALSE;
  if (!info || (info->cbSize != sizeof(MONITORINFO) && info->cbSize != sizeof(MONITORINFOEXW))) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  for (size_t i = 0; i < d.monitors.size(); ++i) {
    const MonitorEntry& m = d.monitors[i];
    if (m.handle != hv(monitor)) continue;
    info->rcMonitor = rectToLogical(d, m.rect);
    info->rcWork = rectToLogical(d, m.work);
    info->dwFlags = m.primary ? MONITORINFOF_PRIMARY : 0;
    if (info->cbSize == sizeof(MONITORINFOEXW)) {
      U16 name = u"\\\\.\\DISPLAY" + u16FromUtf8(std::to_string(i + 1));
      auto* ex = static_cast<MONITORINFOEXW*>(info);
      std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), 0);
      std::copy(name.begin(), name.end(), ex->szDevice);
    }
    return TRUE;
  }
  setLastErrorValue(ERROR_INVALID_MONITOR_HANDLE);
  return FALSE;
}

// Cursor resources: the system cursors (no module, IDC_x) and the addon
// module's cursor 1010. Each successful load gives a new handle, so that
// loads and DestroyCursor calls can be counted.
HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::string n = nameForLog(name);
  if (enter(d, "LoadCursorW", {argHandle("module", instance), arg("name", n)}, n)) return nullptr;
  uintptr_t id = IS_INTRESOURCE(name) ? uintptr_t(name) : 0;
  if (!instance && isSystemCursorId(id)) {
    auto it = d.systemCursors.find(uint32_t(id));
    if (it == d.systemCursors.end()) {
      uintptr_t h = d.newHandle();
      d.cursors[h] = {0, uint32_t(id), true};
      it = d.systemCursors.emplace(uint32_t(id), h).first;
    }
    return toHandle<HCURSOR>(it->second);
  }
  if (isAddonModule(hv(instance)) && id == kPickerCursorResource) {
    uintptr_t h = d.newHandle();
    d.cursors[h] = {hv(instance), uint32_t(id), false};
    return toHandle<HCURSOR>(h);
  }
  setLastErrorValue(ERROR_RESOURCE_NAME_NOT_FOUND);
  return nullptr;
}

BOOL WINAPI DestroyCursor(HCURSOR cursor) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "DestroyCursor", {argHandle("cursor", cursor)})) return FALSE;
  auto it = d.cursors.find(hv(cursor));
  if (it == d.cursors.end()) {
    setLastErrorValue(ERROR_INVALID_CURSOR_HANDLE);
    return FALSE;
  }
  if (!it->second.system) d.cursors.erase(it);
  return TRUE;
}

HCURSOR WINAPI SetCursor(HCURSOR cursor) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "SetCursor", {argHandle("cursor", cursor)});
  uintptr_t previous = d.currentCursor;
  d.currentCursor = hv(cursor);
  return toHandle<HCURSOR>(previous);
}

BOOL WINAPI GetCursorPos(LPPOINT pt) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetCursorPos", {})) return FALSE;
  if (!pt) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *pt = {toLogical(d, d.cursorPos.x), toLogical(d, d.cursorPos.y)};
  return TRUE;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

void setMonitors(const std::vector<MonitorDesc>& descs) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.monitors.clear();
  bool anyPrimary = std::any_of(descs.begin(), descs.end(), [](const MonitorDesc& m) { return m.primary; });
  for (size_t i = 0; i < descs.size(); ++i) {
    const MonitorDesc& s = descs[i];
    MonitorEntry m;
    m.handle = d.newHandle();
    m.rect = {s.rect.left, s.rect.top, s.rect.right, s.rect.bottom};
    Rect w = s.work.value_or(s.rect);
    m.work = {w.left, w.top, w.right, w.bottom};
    m.primary = anyPrimary ? s.primary : i == 0;
    m.dpi = s.dpi;
    d.monitors.push_back(m);
  }
  // The primary monitor leads the list; the desktop window covers it.
  std::stable_partition(d.monitors.begin(), d.monitors.end(),
                        [](const MonitorEntry& m) { return m.primary; });
  if (!d.monitors.empty()) d.windows[d.desktopWindow].rect = d.monitors.front().rect;
  // Every top-level window of the modules hears of the new layout, as the
  // platform broadcasts it: sent, without waiting for an answer.
  LPARAM size = 0;
  if (!d.monitors.empty()) {
    const RECT& p = d.monitors.front().rect;
    size = MAKELPARAM(WORD(p.right - p.left), WORD(p.bottom - p.top));
  }
  for (const auto& [h, w] : d.windows) {
    if (w.foreign || w.desktop || w.destroying) continue;
    auto q = d.queues.find(w.tid);
    if (q == d.queues.end()) continue;
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = toHandle<HWND>(h);
    sent->msg = WM_DISPLAYCHANGE;
    sent->wParam = 32;
    sent->lParam = size;
    q->second.sent.push_back(sent);
  }
  d.changed.notify_all();
}

std::vector<MonitorInfoOut> listMonitors() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<MonitorInfoOut> out;
  for (const auto& m : d.monitors)
    out.push_back({m.handle, toRect(m.rect), toRect(m.work), m.primary, monitorDpi(d, m)});
  return out;
}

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

void setFontMetrics(int charWidth, int lineHeight) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.charWidth = charWidth;
  d.lineHeight = lineHeight;
}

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

CursorState currentCursor() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  CursorState s;
  s.handle = d.currentCursor;
  auto it = d.cursors.find(d.currentCursor);
  if (it != d.cursors.end()) {
    s.module = it->second.module;
    s.resource = it->second.resource;
    s.system = it->second.system;
  }
  return s;
}

}  // namespace win32sim
