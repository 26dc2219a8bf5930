// Monitors: the list of rectangles with work areas and DPIs, and the calls
// that find and describe them (MonitorFromPoint, MonitorFromWindow,
// GetMonitorInfoW, EnumDisplayMonitors).
#include <algorithm>

#include "state.h"

namespace win32sim {

namespace {

// Works in physical pixels, the unit of the stored rectangles, so callers convert the point first.
// A monitor that contains the point wins whatever the flags say; they count only on a miss. The
// result is 0 when the list is empty or a miss comes with MONITOR_DEFAULTTONULL.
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
    // Right and bottom edges are exclusive, so the distance counts from the last pixel inside:
    // with right = 1920, x = 1920 gives 1 and x = 1925 gives 6. Between the edges this axis adds
    // 0.
    int64_t dx = x < m.rect.left ? m.rect.left - x : x >= m.rect.right ? x - m.rect.right + 1 : 0;
    int64_t dy = y < m.rect.top ? m.rect.top - y : y >= m.rect.bottom ? y - m.rect.bottom + 1 : 0;
    // The squared distance orders the monitors as the true one would, so no root is taken. The
    // product needs 64 bits: 46341 squared already exceeds a signed 32-bit value.
    int64_t dist = dx * dx + dy * dy;
    // `!best` admits the first monitor, as the initial bestDistance of 0 is no real measurement.
    // On a tie the earlier entry stays, which favours the primary.
    if (!best || dist < bestDistance) {
      best = m.handle;
      bestDistance = dist;
    }
  }
  return best;
}

}  // namespace

// The pointer goes into d.monitors, so use it under the lock and drop it before the list is
// rebuilt by setMonitors or resetTestState.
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
    // Extent of the overlap on each axis. A rectangle from 1800 to 2100 has 120 columns on a
    // monitor ending at 1920 and 180 on its right-hand neighbour, which wins at equal heights.
    int64_t w = std::min<int64_t>(r.right, m.rect.right) - std::max<int64_t>(r.left, m.rect.left);
    int64_t h = std::min<int64_t>(r.bottom, m.rect.bottom) - std::max<int64_t>(r.top, m.rect.top);
    // Both extents must be tested before multiplying: for a monitor diagonally off the rectangle
    // both are negative and their product would look like an area. An empty rectangle overlaps
    // nothing and falls through to the flags.
    if (w <= 0 || h <= 0) continue;
    if (w * h > bestArea) {
      best = m.handle;
      bestArea = w * h;
    }
  }
  if (best || d.monitors.empty() || flags == MONITOR_DEFAULTTONULL) return best;
  // Relies on the primary being first in the list, an order that setMonitors establishes.
  if (flags == MONITOR_DEFAULTTOPRIMARY) return d.monitors.front().handle;
  int64_t bestGap = 0;
  for (const auto& m : d.monitors) {
    // The 0 covers rectangles that overlap on this axis. With exclusive edges, rectangles that
    // only touch are 1 apart: r.right = 0 against a monitor's left = 0 gives 0 - 0 + 1.
    int64_t dx = std::max<int64_t>(
        {0, int64_t(m.rect.left) - r.right + 1, int64_t(r.left) - m.rect.right + 1});
    int64_t dy = std::max<int64_t>(
        {0, int64_t(m.rect.top) - r.bottom + 1, int64_t(r.top) - m.rect.bottom + 1});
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

HMONITOR WINAPI MonitorFromPoint(POINT pt, DWORD flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "MonitorFromPoint", {arg("x", pt.x), arg("y", pt.y), arg("flags", flags)}))
    return nullptr;
  // The point comes in the calling thread's coordinates, while the monitors are kept in physical
  // pixels.
  return toHandle<HMONITOR>(monitorAt(d, toPhysical(d, pt.x), toPhysical(d, pt.y), flags));
}

// The monitor that holds most of the window (of its restored rectangle while
// minimized).
HMONITOR WINAPI MonitorFromWindow(HWND hwnd, DWORD flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // The handle in decimal is the match key, so an injected rule can be limited to calls for one
  // window.
  if (enter(d, "MonitorFromWindow", {argHandle("hwnd", hwnd), arg("flags", flags)},
            std::to_string(hv(hwnd))))
    return nullptr;
  Window* w = findWindow(d, hwnd);
  // A dead handle yields null whatever the flags ask for; the defaults apply only to a live window
  // that lies on no monitor.
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  return toHandle<HMONITOR>(monitorForRect(d, placementRect(*w), flags));
}

// The caller must set cbSize to one of the two structure sizes before the call, as it decides
// whether the device name is written too. Rectangles are returned in the calling thread's
// coordinates, and a failed call leaves the structure untouched.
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
      auto* ex = static_cast<MONITORINFOEXW*>(info);
      std::fill(std::begin(ex->szDevice), std::end(ex->szDevice), 0);
      std::copy(m.device.begin(), m.device.end(), ex->szDevice);
    }
    return TRUE;
  }
  // Also the answer for a handle obtained before the last setMonitors, since that gives each
  // monitor a new one.
  setLastErrorValue(ERROR_INVALID_MONITOR_HANDLE);
  return FALSE;
}

// Monitors in list order (primary first), as the calling thread sees them;
// the callback runs without the lock. Only the whole desktop (no DC, no clip)
// is enumerated.
BOOL WINAPI EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "EnumDisplayMonitors", {argHandle("hdc", hdc), arg("hasClip", clip ? 1 : 0)}))
    return FALSE;
  if (!proc || hdc || clip) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The copy lets the lock go before the callbacks, which may call API functions that take the
  // same non-recursive mutex or change the monitor list. Each callback gets a pointer to its entry
  // in this local list, not to desktop state.
  std::vector<std::pair<uintptr_t, RECT>> list;
  for (const auto& m : d.monitors) list.emplace_back(m.handle, rectToLogical(d, m.rect));
  lk.unlock();
  for (auto& [handle, rect] : list)
    if (!proc(toHandle<HMONITOR>(handle), nullptr, &rect, data)) break;
  return TRUE;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

// Replaces the whole list, in physical pixels, with new handles. An empty `descs` leaves no
// monitors, the desktop window's rectangle as it was, and a broadcast size of 0.
void setMonitors(const std::vector<MonitorDesc>& descs) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.monitors.clear();
  bool anyPrimary =
      std::any_of(descs.begin(), descs.end(), [](const MonitorDesc& m) { return m.primary; });
  for (size_t i = 0; i < descs.size(); ++i) {
    const MonitorDesc& s = descs[i];
    MonitorEntry m;
    m.handle = d.newHandle();
    m.rect = {s.rect.left, s.rect.top, s.rect.right, s.rect.bottom};
    Rect w = s.work.value_or(s.rect);
    m.work = {w.left, w.top, w.right, w.bottom};
    // If no description claims to be primary, the first one becomes it, so a non-empty list has a
    // primary.
    m.primary = anyPrimary ? s.primary : i == 0;
    m.dpi = s.dpi;
    // Default names follow the order of `descs`, before the primary is moved to the front: if the
    // second of two is primary, it leads the list but is still named DISPLAY2.
    m.device = s.name ? *s.name : u"\\\\.\\DISPLAY" + u16FromUtf8(std::to_string(i + 1));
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
    // Width goes in the low word and height in the high word: 2560 x 1440 gives 0x05A00A00.
    size = MAKELPARAM(WORD(p.right - p.left), WORD(p.bottom - p.top));
  }
  for (const auto& [h, w] : d.windows) {
    if (w.foreign || w.desktop || w.destroying) continue;
    auto q = d.queues.find(w.tid);
    // Without a queue on the owning thread there is nowhere to put the message, so the window is
    // passed over.
    if (q == d.queues.end()) continue;
    auto sent = std::make_shared<SentMessage>();
    sent->hwnd = toHandle<HWND>(h);
    sent->msg = WM_DISPLAYCHANGE;
    sent->wParam = 32;
    sent->lParam = size;
    // The queue's shared pointer keeps the message alive after this function returns; nobody here
    // looks at its `done` or result.
    q->second.sent.push_back(sent);
  }
  // Wakes waiting threads so that they find the messages just queued.
  d.changed.notify_all();
}

// Reports physical pixels whatever the caller's DPI awareness, unlike EnumDisplayMonitors, and the
// DPI after the desktop's default has been applied.
std::vector<MonitorInfoOut> listMonitors() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<MonitorInfoOut> out;
  for (const auto& m : d.monitors)
    out.push_back(
        {m.handle, toRect(m.rect), toRect(m.work), m.primary, monitorDpi(d, m), m.device});
  return out;
}

}  // namespace win32sim
