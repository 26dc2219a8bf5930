// Update regions and painting: InvalidateRect, ValidateRect and RedrawWindow
// add to and take from a window's update region; WM_PAINT comes while it is
// not empty; BeginPaint erases it if asked for and validates it.
#include <algorithm>

#include "state.h"

namespace win32sim {

namespace {

// WM_ERASEBKGND with `dc`; true if the window erased (answered non-zero).
bool sendErase(Desktop& d, std::unique_lock<std::mutex>& lk, HWND hwnd, uintptr_t dc) {
  // The lock is released while the procedure runs, so any Window pointer taken before this call
  // must be looked up again afterwards.
  return sendLocked(d, lk, hv(hwnd), WM_ERASEBKGND, WPARAM(dc), 0) != 0;
}

// A window DC for the length of one erase.
bool eraseNow(Desktop& d, std::unique_lock<std::mutex>& lk, HWND hwnd) {
  // The DC is registered before the message goes out so that the procedure can use its handle, and
  // is removed once the procedure has answered.
  uintptr_t dc = d.newHandle();
  d.dcs[dc].hwnd = hv(hwnd);
  bool erased = sendErase(d, lk, hwnd, dc);
  d.dcs.erase(dc);
  return erased;
}

}  // namespace

bool beginPaintLocked(Desktop& d, std::unique_lock<std::mutex>& lk, HWND hwnd, PAINTSTRUCT* ps) {
  Window* w = findWindow(d, hwnd);
  if (!w) return false;
  *ps = PAINTSTRUCT{};
  // The rectangle and both erase flags are read out first, because validateWindow below takes the
  // region away.
  ps->rcPaint = w->update;
  const bool erase = w->erase;
  ps->fErase = w->eraseUnhandled ? TRUE : FALSE;
  // Validating before WM_ERASEBKGND goes out means that whatever the procedure invalidates during
  // the erase stays pending for a later paint.
  validateWindow(*w);
  uintptr_t dc = d.newHandle();
  d.dcs[dc].hwnd = hv(hwnd);
  // The mark by which EndPaint recognises a DC it may release.
  d.dcs[dc].paint = true;
  ps->hdc = toHandle<HDC>(dc);
  if (erase) {
    // The sense is inverted: fErase is TRUE when the window did not erase, leaving the background
    // to the painting code. This replaces the value taken from eraseUnhandled above.
    ps->fErase = sendErase(d, lk, hwnd, dc) ? FALSE : TRUE;
    // The procedure may have destroyed the window. The DC is then dropped here, since the caller
    // gets no handle to pass to EndPaint.
    if (!findWindow(d, hwnd)) {
      d.dcs.erase(dc);
      return false;
    }
  }
  d.changed.notify_all();
  return true;
}

}  // namespace win32sim

using namespace win32sim;

extern "C" {

HDC WINAPI BeginPaint(HWND hwnd, LPPAINTSTRUCT ps) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "BeginPaint", {argHandle("hwnd", hwnd)}, std::to_string(hv(hwnd)))) return nullptr;
  if (!findWindow(d, hwnd)) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  if (!ps) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // The handle was checked under this same lock, so this fails only if the window went away during
  // the erase. No last error is set here for that case.
  if (!beginPaintLocked(d, lk, hwnd, ps)) return nullptr;
  return ps->hdc;
}

// Releases the DC of BeginPaint; always non-zero, as documented.
BOOL WINAPI EndPaint(HWND hwnd, const PAINTSTRUCT* ps) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // The result is ignored on purpose of the flow below: an injected failure is logged and sets the
  // last error, but the DC is still released.
  enter(d, "EndPaint", {argHandle("hwnd", hwnd), argHandle("hdc", ps ? ps->hdc : nullptr)});
  if (!ps) return TRUE;
  auto it = d.dcs.find(hv(ps->hdc));
  // A DC from elsewhere, one belonging to another window, or one already released is left alone,
  // so a second EndPaint changes nothing.
  if (it != d.dcs.end() && it->second.paint && it->second.hwnd == hv(hwnd)) d.dcs.erase(it);
  return TRUE;
}

BOOL WINAPI GetUpdateRect(HWND hwnd, LPRECT rc, BOOL erase) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "GetUpdateRect", {argHandle("hwnd", hwnd), arg("erase", erase)})) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Taken before any erase, so the result and the rectangle describe the region as it was on
  // entry. The call does not validate it.
  const bool invalid = w->invalid();
  if (rc) *rc = invalid ? w->update : RECT{0, 0, 0, 0};
  if (erase && invalid && w->erase) {
    // Cleared before sending, so that a nested call from the procedure does not send the same
    // erase again.
    w->erase = false;
    const bool erased = eraseNow(d, lk, hwnd);
    // The window is looked up again because the procedure may have destroyed it. An unanswered
    // erase is remembered for the fErase of the next BeginPaint.
    if ((w = findWindow(d, hwnd)) != nullptr && !erased) w->eraseUnhandled = true;
  }
  return invalid ? TRUE : FALSE;
}

BOOL WINAPI InvalidateRect(HWND hwnd, const RECT* rc, BOOL erase) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "InvalidateRect",
            {argHandle("hwnd", hwnd), arg("hasRect", rc ? 1 : 0), arg("erase", erase)}))
    return FALSE;
  // A null window is accepted as a success that changes nothing.
  if (!hwnd) return TRUE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  invalidateWindow(*w, erase != FALSE, rc);
  // A thread waiting for messages may now have a WM_PAINT to take.
  d.changed.notify_all();
  return TRUE;
}

BOOL WINAPI ValidateRect(HWND hwnd, const RECT* rc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "ValidateRect", {argHandle("hwnd", hwnd), arg("hasRect", rc ? 1 : 0)})) return FALSE;
  if (!hwnd) return TRUE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  validateWindow(*w, rc);
  d.changed.notify_all();
  return TRUE;
}

// Regions are not modelled: a region stands for the whole client area.
BOOL WINAPI RedrawWindow(HWND hwnd, const RECT* rc, HRGN rgn, UINT flags) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "RedrawWindow",
            {argHandle("hwnd", hwnd), arg("hasRect", rc ? 1 : 0), arg("hasRegion", rgn ? 1 : 0),
             arg("flags", flags)}))
    return FALSE;
  if (!hwnd) return TRUE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  const RECT* area = rgn ? nullptr : rc;
  // Invalidation comes before validation, so with both flags the area is added and then taken out
  // again.
  if (flags & RDW_INVALIDATE) invalidateWindow(*w, flags & RDW_ERASE, area);
  if (flags & RDW_VALIDATE) validateWindow(*w, area);
  // Drops a pending erase for the whole region, including one asked for by an earlier call.
  if (flags & RDW_NOERASE) w->erase = false;
  d.changed.notify_all();
  // WM_PAINT is sent directly and handled before this returns. It takes precedence over
  // RDW_ERASENOW, as a BeginPaint in the handler does the pending erase itself.
  if ((flags & RDW_UPDATENOW) && w->visible && w->invalid()) {
    sendLocked(d, lk, hv(hwnd), WM_PAINT, 0, 0);
  } else if ((flags & RDW_ERASENOW) && w->visible && w->invalid() && w->erase) {
    w->erase = false;
    const bool erased = eraseNow(d, lk, hwnd);
    if ((w = findWindow(d, hwnd)) != nullptr && !erased) w->eraseUnhandled = true;
  }
  return TRUE;
}

BOOL WINAPI UpdateWindow(HWND hwnd) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "UpdateWindow", {argHandle("hwnd", hwnd)})) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // Bypasses the queue: the paint is done when this returns. A hidden window or an empty region
  // gets no message, and the call still succeeds. `w` must not be used after the send.
  if (w->visible && w->invalid()) sendLocked(d, lk, hv(hwnd), WM_PAINT, 0, 0);
  return TRUE;
}

}  // extern "C"
