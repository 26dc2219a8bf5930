// Window classes, windows, z-order, activation and default processing.
#include <algorithm>

#include "state.h"

namespace win32sim {

// The passed handle is first mapped by windowHandleOf to the key used in d.windows. The pointer
// refers into that map, so look the window up again after the lock has been released: it may have
// been removed meanwhile.
Window* findWindow(Desktop& d, HWND hwnd) {
  auto it = d.windows.find(d.windowHandleOf(hv(hwnd)));
  return it == d.windows.end() ? nullptr : &it->second;
}

// Coordinates and sizes are computed in 64 bits and saturated to the LONG
// range: rectangles may span the whole range (a monitor or window from
// INT_MIN to INT_MAX), where 32-bit sums and differences would overflow.
static LONG clampLong(long long v) {
  // For example 3000000000 becomes 2147483647 instead of wrapping to a negative number.
  return static_cast<LONG>(std::min<long long>(std::max<long long>(v, INT32_MIN), INT32_MAX));
}

// One operand is widened before the subtraction: from -2000000000 to 2000000000 is 4000000000,
// which is then clamped to 2147483647.
static LONG extent(LONG from, LONG to) { return clampLong(static_cast<long long>(to) - from); }

// A position and size given by a DPI-unaware thread, in physical pixels.
static void placementToPhysical(Desktop& d, int& x, int& y, int& width, int& height) {
  // Negative sizes count as zero. The two corners are converted, not the size, and the size is
  // then taken back from the converted corners so that it agrees with the edges after rounding.
  RECT physical =
      rectToPhysical(d, {x, y, clampLong(static_cast<long long>(x) + std::max(0, width)),
                         clampLong(static_cast<long long>(y) + std::max(0, height))});
  x = physical.left;
  y = physical.top;
  width = extent(physical.left, physical.right);
  height = extent(physical.top, physical.bottom);
}

// Right and bottom are exclusive: a rectangle from 0 to 100 holds 0 and 99 but not 100, so two
// windows that share an edge do not both claim a point on it.
bool rectContains(const RECT& r, LONG x, LONG y) {
  return x >= r.left && x < r.right && y >= r.top && y < r.bottom;
}

// WS_BORDER draws a one-pixel frame inside the window rectangle; the client
// area lies within it.
static int borderWidth(const Window& w) { return (w.style & WS_BORDER) ? 1 : 0; }

// The result is in screen coordinates, while clientRect gives the same area with its origin at
// zero.
POINT clientOrigin(const Window& w) {
  int b = borderWidth(w);
  return {w.rect.left + b, w.rect.top + b};
}

// The border is taken off both sides: left 10 and right 110 with WS_BORDER give a width of 98. A
// bordered window one pixel wide would give -1, which is raised to 0.
RECT clientRect(const Window& w) {
  int b = borderWidth(w);
  LONG width =
      std::max<LONG>(0, clampLong(static_cast<long long>(w.rect.right) - w.rect.left - 2 * b));
  LONG height =
      std::max<LONG>(0, clampLong(static_cast<long long>(w.rect.bottom) - w.rect.top - 2 * b));
  return {0, 0, width, height};
}

// d.zorder runs from top to bottom, so the first match is the window seen at that point. The
// lookup with [] relies on each handle in d.zorder having an entry in d.windows; a stray handle
// would create an empty window.
uintptr_t hitTest(Desktop& d, LONG x, LONG y) {
  for (uintptr_t h : d.zorder) {
    const Window& w = d.windows[h];
    if (!w.visible || w.minimized || w.destroying) continue;
    if (w.rect.right <= w.rect.left || w.rect.bottom <= w.rect.top) continue;
    if (rectContains(w.rect, x, y)) return h;
  }
  return 0;
}

// While routing is held, input goes by the saved stacking and its saved rectangles instead of the
// live ones, so a window that has since moved is still hit at its old place.
uintptr_t inputTarget(Desktop& d, LONG x, LONG y) {
  if (!d.inputRoutingHeld) return hitTest(d, x, y);
  for (const auto& [h, rect] : d.shownStacking) {
    auto it = d.windows.find(h);
    // A window that has gone or is going since the snapshot is passed over, and the point falls to
    // the next one below it.
    if (it == d.windows.end() || it->second.destroying) continue;
    if (rectContains(rect, x, y)) return h;
  }
  return 0;
}

// `rc` is in client coordinates and null means the whole client area. A hidden window, or a
// rectangle wholly outside the client area, changes nothing, and the erase request is then dropped
// too.
void invalidateWindow(Window& w, bool erase, const RECT* rc) {
  if (!w.visible) return;
  const RECT client = clientRect(w);
  RECT add = rc ? *rc : client;
  add.left = std::max(add.left, client.left);
  add.top = std::max(add.top, client.top);
  add.right = std::min(add.right, client.right);
  add.bottom = std::min(add.bottom, client.bottom);
  if (add.right <= add.left || add.bottom <= add.top) return;
  // The update region is a single bounding rectangle: (0,0,10,10) joined with (50,50,60,60)
  // becomes (0,0,60,60), including area that nobody invalidated.
  if (w.invalid()) {
    w.update.left = std::min(w.update.left, add.left);
    w.update.top = std::min(w.update.top, add.top);
    w.update.right = std::max(w.update.right, add.right);
    w.update.bottom = std::max(w.update.bottom, add.bottom);
  } else {
    w.update = add;
  }
  // An erase asked for any part erases the whole region.
  if (erase) w.erase = true;
}

// Takes `rc` out of the update region; a null `rc` clears it entirely. Since the region is one
// rectangle, some cuts cannot be represented and leave it as it was.
void validateWindow(Window& w, const RECT* rc) {
  RECT& u = w.update;
  if (rc && w.invalid()) {
    // With u = (0,0,100,100), validating (0,0,100,30) moves the top to 30, while (0,20,100,50)
    // cuts through the middle and changes nothing. A rectangle covering the whole region takes the
    // first branch and moves the top to or past the bottom.
    const bool spansX = rc->left <= u.left && rc->right >= u.right;
    const bool spansY = rc->top <= u.top && rc->bottom >= u.bottom;
    // Only a cut along a whole side makes the bounding rectangle smaller.
    if (spansX && rc->top <= u.top && rc->bottom > u.top)
      u.top = rc->bottom;
    else if (spansX && rc->bottom >= u.bottom && rc->top < u.bottom)
      u.bottom = rc->top;
    else if (spansY && rc->left <= u.left && rc->right > u.left)
      u.left = rc->right;
    else if (spansY && rc->right >= u.right && rc->left < u.right)
      u.right = rc->left;
  }
  // The erase flags belong to the region as a whole, so they survive a partial validation and are
  // reset along with the rectangle.
  if (!rc || !w.invalid()) {
    u = RECT{0, 0, 0, 0};
    w.erase = w.eraseUnhandled = false;
  }
}

// The instance must match exactly and the name without regard to case. The result points into the
// d.classes vector, so it must not be kept across a registration, an unregistration or a release
// of the lock.
WindowClass* findClass(Desktop& d, LPCWSTR name, uintptr_t instance) {
  for (auto& c : d.classes) {
    if (c.instance != instance) continue;
    // A small integer in place of a name is a class atom and must be recognised first, because it
    // cannot be read as a string pointer.
    if (IS_INTRESOURCE(name) ? c.atom == ATOM(uintptr_t(name))
                             : equalsIgnoreCase(c.name, u16FromWide(name)))
      return &c;
  }
  return nullptr;
}

// The exact comparison suffices because CreateWindowExW copies the name from the class itself. The
// result is null when no class fits, as can happen for a window whose class name came from a
// WindowDesc.
WindowClass* classOf(Desktop& d, const Window& w) {
  for (auto& c : d.classes)
    if (c.instance == w.instance && c.name == w.className) return &c;
  return nullptr;
}

namespace {

// Keeps the flag and the style bit in step. It does not move the window, so callers follow it with
// one of the z-order functions.
void setTopmost(Window& w, bool on) {
  w.topmost = on;
  if (on)
    w.exStyle |= WS_EX_TOPMOST;
  else
    w.exStyle &= ~DWORD(WS_EX_TOPMOST);
}

// Does nothing if the handle is not in the list, which lets the insert functions below call it for
// new and existing windows alike.
void zRemove(Desktop& d, uintptr_t h) {
  d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), h), d.zorder.end());
}

// Topmost windows form a band at the front of d.zorder. A topmost window goes to the very front,
// another one just behind the band: raising B in [T1, T2, A, B] gives [T1, T2, B, A].
void zTopOfBand(Desktop& d, Window& w) {
  // Removal comes before the scan so that the window's own old slot cannot affect the position
  // found.
  zRemove(d, w.handle);
  size_t pos = 0;
  if (!w.topmost)
    while (pos < d.zorder.size() && d.windows[d.zorder[pos]].topmost) ++pos;
  d.zorder.insert(d.zorder.begin() + long(pos), w.handle);
}

// The bottom lies outside the topmost band, so the window has to lose its topmost state or the
// band would no longer be contiguous.
void zBottom(Desktop& d, Window& w) {
  setTopmost(w, false);
  zRemove(d, w.handle);
  d.zorder.push_back(w.handle);
}

// Places the window directly below `after` and takes over its topmost state, which keeps the band
// intact. An unknown handle, the window itself or the desktop window leaves the order unchanged.
void zAfter(Desktop& d, Window& w, uintptr_t after) {
  auto it = d.windows.find(after);
  if (it == d.windows.end() || after == w.handle || it->second.desktop) return;
  setTopmost(w, it->second.topmost);
  zRemove(d, w.handle);
  // The position is searched after the removal because erasing from the vector shifts the entries
  // behind it.
  auto pos = std::find(d.zorder.begin(), d.zorder.end(), after);
  d.zorder.insert(pos == d.zorder.end() ? pos : pos + 1, w.handle);
}

void show(Window& w) {
  // A window already visible keeps its update region; only the change from hidden to visible makes
  // the whole client area due for painting.
  if (w.visible) return;
  // Must be set before invalidateWindow is called, since that function ignores hidden windows.
  w.visible = true;
  w.style |= WS_VISIBLE;
  invalidateWindow(w, true);
}

// A hidden window has nothing to paint, so its update region is dropped. If it was active, no
// window is active afterwards: no successor is picked.
void hide(Desktop& d, Window& w) {
  w.visible = false;
  w.style &= ~DWORD(WS_VISIBLE);
  validateWindow(w);
  if (d.activeWindow == w.handle) d.activeWindow = 0;
}

// Raises no event itself. Callers save d.activeWindow beforehand and pass it to
// raiseForegroundChange once their changes are complete.
void activate(Desktop& d, Window& w, bool raise) {
  d.activeWindow = w.handle;
  if (raise) zTopOfBand(d, w);
}

// Erases the window and what refers to it: class count, z-order, activation, timers and posted
// messages. It sends no messages and raises no events, so callers do that first, while the window
// can still be looked up.
void removeWindow(Desktop& d, uintptr_t h) {
  auto it = d.windows.find(h);
  if (it == d.windows.end()) return;
  // UnregisterClassW refuses a class whose count is above zero, so this must balance the increment
  // in CreateWindowExW.
  if (WindowClass* c = classOf(d, it->second)) --c->windows;
  zRemove(d, h);
  if (d.activeWindow == h) d.activeWindow = 0;
  d.timers.erase(
      std::remove_if(d.timers.begin(), d.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
      d.timers.end());
  // Posted messages sit in the queue of the window's own thread. Those for this window are taken
  // out, since its handle is about to be released; messages for other windows stay in order.
  auto q = d.queues.find(it->second.tid);
  if (q != d.queues.end()) {
    auto& posted = q->second.posted;
    posted.erase(std::remove_if(posted.begin(), posted.end(),
                                [h](const QueuedMessage& m) { return hv(m.msg.hwnd) == h; }),
                 posted.end());
  }
  // The steps above read the class and thread from this entry, so it goes after them. The handle
  // is released last, once nothing here refers to it.
  d.windows.erase(it);
  d.releaseWindowHandle(h);
  d.changed.notify_all();
}

bool isOwnWindow(const Window& w) { return !w.foreign; }

// Match key of the window queries: the handle in decimal.
std::string handleKey(HWND hwnd) { return std::to_string(hv(hwnd)); }

// Copies at most `capacity` - 1 units of `text` and a NUL; the count copied.
int copyText(const U16& text, LPWSTR out, int capacity) {
  if (!out || capacity <= 0) return 0;
  // One unit is reserved for the NUL: "hello" with capacity 4 is stored as "hel" plus NUL and
  // returns 3. Capacity 1 stores just the NUL and returns 0.
  int n = std::min<int>(int(text.size()), capacity - 1);
  std::copy(text.begin(), text.begin() + n, out);
  out[n] = 0;
  return n;
}

}  // namespace

// Needs d.mu held by the caller, unlike destroyForeignWindow, which takes the lock itself. Own
// windows and the desktop window are left alone.
void removeForeignWindow(Desktop& d, uintptr_t hwnd) {
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end() || !it->second.foreign || it->second.desktop) return;
  raiseDestroy(d, it->second);
  removeWindow(d, hwnd);
}

// A minimized window is placed by its restored rectangle if it has one; otherwise the current
// rectangle counts, even when a restored one is stored.
RECT placementRect(const Window& w) { return w.minimized && w.restored ? *w.restored : w.rect; }

// A window with WS_EX_NOACTIVATE is neither activated nor raised by a click. For the others the
// event is raised after the change, with the previously active window for comparison.
void clickActivate(Desktop& d, uintptr_t hwnd) {
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end() || it->second.desktop) return;
  if (it->second.exStyle & WS_EX_NOACTIVATE) return;
  const uintptr_t before = d.activeWindow;
  activate(d, it->second, true);
  raiseForegroundChange(d, before);
}

// Calls the window's current procedure without the lock held.
LRESULT sendLocked(Desktop& d, std::unique_lock<std::mutex>& lk, uintptr_t h, UINT msg, WPARAM wp,
                   LPARAM lp) {
  // The procedure may call API functions that lock d.mu, and a std::mutex cannot be locked twice
  // by one thread, so the lock is released around the call. It may also destroy windows: after
  // this returns, pointers and references to windows or classes must be looked up again.
  auto it = d.windows.find(h);
  // A missing window or procedure gives 0, which CreateWindowExW reads as a refusal for
  // WM_NCCREATE but as success for WM_CREATE.
  if (it == d.windows.end() || !it->second.proc) return 0;
  WNDPROC proc = it->second.proc;
  lk.unlock();
  LRESULT r = proc(toHandle<HWND>(h), msg, wp, lp);
  lk.lock();
  return r;
}

// Default erase: the class brush over the client area.
static LRESULT eraseBackground(Desktop& d, Window& w) {
  WindowClass* c = classOf(d, w);
  COLORREF color;
  // Without a class, a brush or a usable colour nothing is recorded, and the 0 tells the sender
  // that the background was not erased.
  if (!c || !c->background || !brushColor(d, toHandle<HBRUSH>(c->background), &color)) return 0;
  DrawRecord r;
  r.op = "erase";
  RECT cr = clientRect(w);
  // The rectangle is in client coordinates, so it starts at (0,0) wherever the window lies on the
  // screen.
  r.rect = {cr.left, cr.top, cr.right, cr.bottom};
  r.hasColor = true;
  r.color = color;
  d.drawing[w.handle].push_back(r);
  return 1;
}

}  // namespace win32sim

using namespace win32sim;

extern "C" {

ATOM WINAPI RegisterClassExW(const WNDCLASSEXW* wc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // `wc` may be null, and the log entry is written before the arguments are checked, so each field
  // read up to that check is guarded.
  std::string name = wc ? nameForLog(wc->lpszClassName) : "";
  if (enter(d, "RegisterClassExW",
            {arg("className", name), argHandle("instance", wc ? wc->hInstance : nullptr),
             arg("style", wc ? wc->style : 0), argHandle("cursor", wc ? wc->hCursor : nullptr),
             argHandle("background", wc ? wc->hbrBackground : nullptr)},
            name))
    return 0;
  // The structure size must match exactly, and the name has to be a real string: an atom can find
  // a class but cannot name a new one.
  if (!wc || wc->cbSize != sizeof(WNDCLASSEXW) || !wc->lpszClassName ||
      IS_INTRESOURCE(wc->lpszClassName)) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The search ignores case, so "Main" and "MAIN" clash within one instance. Under different
  // instances the same name can be registered twice.
  if (findClass(d, wc->lpszClassName, hv(wc->hInstance))) {
    setLastErrorValue(ERROR_CLASS_ALREADY_EXISTS);
    return 0;
  }
  WindowClass c;
  c.name = u16FromWide(wc->lpszClassName);
  c.instance = hv(wc->hInstance);
  c.atom = d.nextAtom++;
  c.style = wc->style;
  c.proc = wc->lpfnWndProc;
  c.cursor = hv(wc->hCursor);
  c.background = hv(wc->hbrBackground);
  d.classes.push_back(c);
  return c.atom;
}

BOOL WINAPI UnregisterClassW(LPCWSTR className, HINSTANCE instance) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::string name = nameForLog(className);
  if (enter(d, "UnregisterClassW", {arg("className", name), argHandle("instance", instance)}, name))
    return FALSE;
  WindowClass* c = className ? findClass(d, className, hv(instance)) : nullptr;
  if (!c) {
    setLastErrorValue(ERROR_CLASS_DOES_NOT_EXIST);
    return FALSE;
  }
  // Live windows find their class by name and instance through classOf, so removing it under them
  // would lose their brush and cursor.
  if (c->windows > 0) {
    setLastErrorValue(ERROR_CLASS_HAS_WINDOWS);
    return FALSE;
  }
  // findClass returned a pointer into the vector's storage, so subtracting its start gives the
  // index to erase. `c` must not be used afterwards.
  d.classes.erase(d.classes.begin() + (c - d.classes.data()));
  return TRUE;
}

// The window is entered in the map, the class count and the z-order before its first message, so
// the procedure can already use the handle. It stays hidden until WM_CREATE has succeeded, and is
// then shown and activated if WS_VISIBLE was asked for.
HWND WINAPI CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR title, DWORD style, int x,
                            int y, int width, int height, HWND parent, HMENU menu,
                            HINSTANCE instance, LPVOID param) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  std::string cls = nameForLog(className);
  if (enter(d, "CreateWindowExW",
            {arg("exStyle", exStyle), arg("className", cls), argWide("title", title),
             arg("style", style), arg("x", x), arg("y", y), arg("width", width),
             arg("height", height), argHandle("parent", parent), argHandle("menu", menu),
             argHandle("instance", instance), argHandle("param", param)},
            cls))
    return nullptr;
  WindowClass* c = className ? findClass(d, className, hv(instance)) : nullptr;
  if (!c) {
    setLastErrorValue(ERROR_CANNOT_FIND_WND_CLASS);
    return nullptr;
  }
  // A default x also discards y, and a default width also discards the height. CW_USEDEFAULT is a
  // marker and not a coordinate, so it must be replaced before the scaling below.
  if (x == CW_USEDEFAULT) x = y = 0;
  if (width == CW_USEDEFAULT) width = height = 0;
  if (threadSeesLogical(d)) placementToPhysical(d, x, y, width, height);
  ensureQueue(d);
  uintptr_t h = d.newWindowHandle();
  if (!h) {
    setLastErrorValue(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  Window& w = d.windows[h];
  w.handle = h;
  w.className = c->name;
  w.instance = c->instance;
  w.title = u16FromWide(title);
  // WS_VISIBLE is held back so that the style agrees with `visible`; show() sets both later.
  w.style = style & ~DWORD(WS_VISIBLE);
  w.exStyle = exStyle;
  w.rect = {x, y, clampLong(static_cast<long long>(x) + std::max(0, width)),
            clampLong(static_cast<long long>(y) + std::max(0, height))};
  w.topmost = exStyle & WS_EX_TOPMOST;
  w.maximized = style & WS_MAXIMIZE;
  w.minimized = style & WS_MINIMIZE;
  w.pid = d.hostPid;
  w.tid = currentThreadId();
  w.awareness = currentAwareness(d);
  w.proc = c->proc;
  w.id = reinterpret_cast<LONG_PTR>(menu);
  // Counted before any message is sent, because the procedure runs unlocked and could otherwise
  // unregister the class during creation. `c` and `w` are not used once the messages start.
  ++c->windows;
  zTopOfBand(d, w);
  HWND hwnd = toHandle<HWND>(h);

  // Creation messages: WM_GETMINMAXINFO comes before WM_NCCREATE.
  MINMAXINFO mmi{};
  // The first monitor in the list supplies the size, and with no monitors it is zero. The
  // procedure may write to mmi, but the values are not read back.
  const RECT& primary = d.monitors.empty() ? RECT{0, 0, 0, 0} : d.monitors.front().rect;
  mmi.ptMaxSize = {extent(primary.left, primary.right), extent(primary.top, primary.bottom)};
  mmi.ptMaxTrackSize = mmi.ptMaxSize;
  sendLocked(d, lk, h, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  // The members run opposite to the parameters, with height before width and y before x. The style
  // is the caller's own, WS_VISIBLE included, unlike the one stored in the window.
  CREATESTRUCTW cs{param, instance, menu,        parent, height,    width,
                   y,     x,        LONG(style), title,  className, exStyle};
  // Zero refuses the window. WM_CREATE has not been sent at this point, so WM_NCDESTROY alone is
  // sent before removal.
  if (!sendLocked(d, lk, h, WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&cs))) {
    sendLocked(d, lk, h, WM_NCDESTROY, 0, 0);
    removeWindow(d, h);
    return nullptr;
  }
  // Only -1 refuses here. The window has then seen WM_CREATE, so it gets the full pair of
  // destruction messages. If the procedure destroyed it meanwhile, these calls and removeWindow
  // find nothing and do nothing.
  if (sendLocked(d, lk, h, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
    sendLocked(d, lk, h, WM_DESTROY, 0, 0);
    sendLocked(d, lk, h, WM_NCDESTROY, 0, 0);
    removeWindow(d, h);
    return nullptr;
  }
  // The procedure may have destroyed its own window while creation messages ran, so it is looked
  // up by handle again instead of going through `w`.
  if (findWindow(d, hwnd)) raiseWinEvent(d, EVENT_OBJECT_CREATE, h);
  if (style & WS_VISIBLE) {
    if (Window* win = findWindow(d, hwnd)) {
      const uintptr_t before = d.activeWindow;
      show(*win);
      activate(d, *win, true);
      raiseWinEvent(d, EVENT_OBJECT_SHOW, h);
      // Comes after the show event and compares with the window that was active before this one
      // was raised.
      raiseForegroundChange(d, before);
    }
  }
  d.changed.notify_all();
  // A window that did not survive its own creation messages is reported as a failure, even though
  // no message refused it.
  return findWindow(d, hwnd) ? hwnd : nullptr;
}

BOOL WINAPI DestroyWindow(HWND hwnd) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "DestroyWindow", {argHandle("hwnd", hwnd)})) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // A window can be destroyed just by the thread that created it, which is also the thread its
  // procedure runs on here.
  if (!isOwnWindow(*w) || w->tid != currentThreadId()) {
    setLastErrorValue(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  // A second call from inside WM_DESTROY or WM_NCDESTROY stops here, so the messages are not sent
  // twice and the outer call finishes the removal. hitTest and inputTarget skip the window from
  // now on.
  if (w->destroying) return FALSE;
  w->destroying = true;
  if (w->visible) raiseWinEvent(d, EVENT_OBJECT_HIDE, hv(hwnd));
  if (w->visible) hide(d, *w);
  uintptr_t h = hv(hwnd);
  // Timers go before the messages are sent, so none fires while the procedure cleans up unlocked.
  // removeWindow repeats this for timers set during those messages.
  d.timers.erase(
      std::remove_if(d.timers.begin(), d.timers.end(), [h](const Timer& t) { return t.hwnd == h; }),
      d.timers.end());
  // The window must still be in the map here, because sendLocked looks it up for each message. `w`
  // may be stale from this point, so the rest uses the handle.
  sendLocked(d, lk, h, WM_DESTROY, 0, 0);
  sendLocked(d, lk, h, WM_NCDESTROY, 0, 0);
  raiseWinEvent(d, EVENT_OBJECT_DESTROY, h);
  removeWindow(d, h);
  return TRUE;
}

BOOL WINAPI ShowWindow(HWND hwnd, int cmd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "ShowWindow", {argHandle("hwnd", hwnd), arg("cmd", cmd)})) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w || w->desktop) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The result is the earlier visibility, not success: FALSE for a window that was hidden is no
  // error.
  BOOL wasVisible = w->visible ? TRUE : FALSE;
  // A full copy, not a reference: raiseStateChanges compares it with the window after the switch
  // to find what changed.
  const Window before = *w;
  const uintptr_t activeBefore = d.activeWindow;
  switch (cmd) {
    case SW_HIDE:
      hide(d, *w);
      break;
    // Shows the window without making it active or moving it in the z-order.
    case SW_SHOWNOACTIVATE:
    case SW_SHOWNA:
      show(*w);
      break;
    // A minimized window remains visible in the sense of WS_VISIBLE but cannot stay active. No
    // other window is activated in its place, and hitTest ignores it.
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
      w->minimized = true;
      w->maximized = false;
      show(*w);
      if (d.activeWindow == w->handle) d.activeWindow = 0;
      break;
    // Just the state flags change; w->rect keeps its values, so later size queries report the same
    // rectangle.
    case SW_SHOWMAXIMIZED:
      w->maximized = true;
      w->minimized = false;
      show(*w);
      activate(d, *w, true);
      break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
      w->maximized = w->minimized = false;
      show(*w);
      activate(d, *w, true);
      break;
    // Unrecognised commands land here too and act like SW_SHOW, leaving the minimized and
    // maximized flags as they are.
    default:  // SW_SHOW and the rest
      show(*w);
      activate(d, *w, true);
      break;
  }
  raiseStateChanges(d, before, *w);
  raiseForegroundChange(d, activeBefore);
  d.changed.notify_all();
  return wasVisible;
}

// Works in a fixed order: geometry, z-order, visibility, repainting, activation. Events are raised
// at the end by comparison with the saved state, so one call reports its combined outcome and not
// the steps in between.
BOOL WINAPI SetWindowPos(HWND hwnd, HWND after, int x, int y, int cx, int cy, UINT flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetWindowPos",
            {argHandle("hwnd", hwnd), argHandle("insertAfter", after), arg("x", x), arg("y", y),
             arg("cx", cx), arg("cy", cy), arg("flags", flags)}))
    return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w || w->desktop) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (threadSeesLogical(d)) placementToPhysical(d, x, y, cx, cy);
  // Kept apart from the size about to be computed, so that the clamped results can be compared
  // below to decide on repainting.
  RECT old = w->rect;
  const Window before = *w;
  const uintptr_t activeBefore = d.activeWindow;
  // 64 bits: a kept size may exceed LONG.
  long long width = static_cast<long long>(w->rect.right) - w->rect.left;
  long long height = static_cast<long long>(w->rect.bottom) - w->rect.top;
  if (!(flags & SWP_NOSIZE)) {
    width = std::max(0, cx);
    height = std::max(0, cy);
  }
  // Right and bottom are recomputed below in either case, so a move carries the size along: 10 to
  // 110 moved to x = 50 becomes 50 to 150. With SWP_NOMOVE the top left corner stays and the other
  // edges follow the size.
  if (!(flags & SWP_NOMOVE)) {
    w->rect.left = x;
    w->rect.top = y;
  }
  // A huge size at a far position must not overflow.
  w->rect.right = clampLong(w->rect.left + width);
  w->rect.bottom = clampLong(w->rect.top + height);
  if (!(flags & SWP_NOZORDER)) {
    // These special values are not window handles and have to be sorted out before zAfter, which
    // would search for them as windows and do nothing.
    if (after == HWND_TOPMOST) {
      setTopmost(*w, true);
      zTopOfBand(d, *w);
    } else if (after == HWND_NOTOPMOST) {
      // A window that is not topmost keeps its place; one that is drops to the front of the
      // ordinary windows.
      if (w->topmost) {
        setTopmost(*w, false);
        zTopOfBand(d, *w);
      }
    } else if (after == HWND_TOP) {
      // Top of its own band: an ordinary window still ends up behind the topmost ones.
      zTopOfBand(d, *w);
    } else if (after == HWND_BOTTOM) {
      zBottom(d, *w);
    } else {
      zAfter(d, *w, hv(after));
    }
  }
  // Hiding comes first, so with both flags set the window ends up visible and its client area is
  // invalidated again.
  if (flags & SWP_HIDEWINDOW) hide(d, *w);
  if (flags & SWP_SHOWWINDOW) show(*w);
  // Only a change of size calls for repainting; a plain move keeps the contents valid. The
  // comparison uses clamped sizes, as the rectangle stores them.
  bool sized = extent(old.left, old.right) != extent(w->rect.left, w->rect.right) ||
               extent(old.top, old.bottom) != extent(w->rect.top, w->rect.bottom);
  if (sized && !(flags & SWP_NOREDRAW)) invalidateWindow(*w, true);
  // No raise here, since the z-order was settled above and SWP_NOZORDER has to be respected. A
  // hidden window is not activated.
  if (!(flags & SWP_NOACTIVATE) && w->visible) activate(d, *w, false);
  raiseStateChanges(d, before, *w);
  raiseForegroundChange(d, activeBefore);
  d.changed.notify_all();
  return TRUE;
}

// Zero can be a stored value as well as the failure result; the last error is set here for an
// unknown handle or index.
LONG_PTR WINAPI GetWindowLongPtrW(HWND hwnd, int index) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetWindowLongPtrW", {argHandle("hwnd", hwnd), arg("index", index)},
            handleKey(hwnd)))
    return 0;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  switch (index) {
    case GWLP_USERDATA:
      return w->userData;
    case GWLP_WNDPROC:
      // The procedure of a foreign window is not disclosed, although its other values can be read.
      return w->foreign ? 0 : reinterpret_cast<LONG_PTR>(w->proc);
    case GWLP_HINSTANCE:
      return LONG_PTR(w->instance);
    case GWLP_ID:
      return w->id;
    case GWL_STYLE:
      return LONG_PTR(w->style);
    case GWL_EXSTYLE:
      return LONG_PTR(w->exStyle);
  }
  setLastErrorValue(ERROR_INVALID_INDEX);
  return 0;
}

// Returns the previous value, which may itself be zero. Unlike reading, writing is refused for
// foreign windows.
LONG_PTR WINAPI SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetWindowLongPtrW",
            {argHandle("hwnd", hwnd), arg("index", index), arg("value", value)}))
    return 0;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->foreign) {
    setLastErrorValue(ERROR_ACCESS_DENIED);
    return 0;
  }
  LONG_PTR old;
  switch (index) {
    case GWLP_USERDATA:
      old = w->userData;
      w->userData = value;
      return old;
    case GWLP_WNDPROC:
      old = reinterpret_cast<LONG_PTR>(w->proc);
      // Takes effect with the next message, because sendLocked reads the procedure anew each time.
      // A message already being handled finishes in the old one.
      w->proc = reinterpret_cast<WNDPROC>(value);
      return old;
    case GWLP_ID:
      old = w->id;
      w->id = value;
      return old;
    case GWL_STYLE:
      old = LONG_PTR(w->style);
      // Just the style word is stored; visibility is a separate field changed by show and hide.
      // WS_BORDER is read from this word, so changing it alters the client rectangle at once.
      w->style = DWORD(value);
      return old;
    case GWL_EXSTYLE:
      old = LONG_PTR(w->exStyle);
      w->exStyle = DWORD(value);
      return old;
  }
  setLastErrorValue(ERROR_INVALID_INDEX);
  return 0;
}

LRESULT WINAPI DefWindowProcW(HWND hwnd, UINT msg, WPARAM, LPARAM lp) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  // The result is ignored because a message answer has no failure value; the call is logged and
  // then handled as usual.
  enter(d, "DefWindowProcW", {argHandle("hwnd", hwnd), arg("msg", msg)});
  Window* w = findWindow(d, hwnd);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE:
      // Nonzero lets creation continue; falling through to the 0 below would make CreateWindowExW
      // give up.
      return TRUE;
    case WM_CLOSE:
      // DestroyWindow locks d.mu itself, so keeping the lock would deadlock. `w` is dead after the
      // call.
      lk.unlock();
      DestroyWindow(hwnd);
      return 0;
    case WM_PAINT: {
      // BeginPaint and EndPaint: erase if asked for, then validate.
      PAINTSTRUCT ps;
      // The device context serves this one call, so it is dropped again at once and does not stay
      // behind in d.dcs.
      if (beginPaintLocked(d, lk, hwnd, &ps)) d.dcs.erase(hv(ps.hdc));
      return 0;
    }
    case WM_ERASEBKGND:
      return eraseBackground(d, *w);
    case WM_SETCURSOR: {
      // The low word of lp is the hit-test code. The class cursor applies in the client area, and
      // elsewhere the current cursor is left alone.
      if (LOWORD(lp) == HTCLIENT) {
        WindowClass* c = classOf(d, *w);
        if (c && c->cursor) d.currentCursor = c->cursor;
      }
      return FALSE;
    }
  }
  return 0;
}

DWORD WINAPI GetWindowThreadProcessId(HWND hwnd, LPDWORD pid) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetWindowThreadProcessId", {argHandle("hwnd", hwnd)}, handleKey(hwnd))) return 0;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  // The process id is optional output; the thread id is the result, with 0 meaning failure.
  if (pid) *pid = w->pid;
  return w->tid;
}

// Rectangles are stored in physical pixels and converted for the calling thread on the way out, so
// two threads of different awareness can read different numbers.
BOOL WINAPI GetWindowRect(HWND hwnd, LPRECT rect) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetWindowRect", {argHandle("hwnd", hwnd)}, handleKey(hwnd))) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!rect) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = rectToLogical(d, w->rect);
  return TRUE;
}

// The result starts at (0,0) and leaves out the border; it is computed in physical pixels first
// and converted afterwards.
BOOL WINAPI GetClientRect(HWND hwnd, LPRECT rect) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetClientRect", {argHandle("hwnd", hwnd)})) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  if (!rect) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  *rect = rectToLogical(d, clientRect(*w));
  return TRUE;
}

// Shared body of the three state queries, with the field picked by a member pointer. FALSE stands
// for a clear flag and for an unknown handle alike, and the last error is set in the second case.
static BOOL windowFlag(const char* api, HWND hwnd, bool Window::*flag) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, api, {argHandle("hwnd", hwnd)}, handleKey(hwnd))) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  return (w->*flag) ? TRUE : FALSE;
}

BOOL WINAPI IsZoomed(HWND hwnd) { return windowFlag("IsZoomed", hwnd, &Window::maximized); }
BOOL WINAPI IsIconic(HWND hwnd) { return windowFlag("IsIconic", hwnd, &Window::minimized); }
BOOL WINAPI IsWindowVisible(HWND hwnd) {
  {
    Desktop& d = desktop();
    std::unique_lock<std::mutex> lk(d.mu);
    // With this option on, pending events of the calling thread are delivered until none is left,
    // before the flag is read. Their callbacks may change the visibility, and the answer reflects
    // that. The inner block ends first because windowFlag locks d.mu again.
    if (d.winEventsInWindowReads) {
      const uint32_t tid = currentThreadId();
      while (deliverWinEvent(d, lk, tid)) {
      }
    }
  }
  return windowFlag("IsWindowVisible", hwnd, &Window::visible);
}

BOOL WINAPI IsWindow(HWND hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "IsWindow", {argHandle("hwnd", hwnd)}, handleKey(hwnd))) return FALSE;
  // An unknown handle is a normal answer here, so no last error is set for it.
  return findWindow(d, hwnd) ? TRUE : FALSE;
}

HWND WINAPI GetDesktopWindow(void) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "GetDesktopWindow", {});
  return toHandle<HWND>(d.desktopWindow);
}

HWND WINAPI GetForegroundWindow(void) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "GetForegroundWindow", {});
  // Activation and foreground are one and the same state here; with no active window the result is
  // null.
  return toHandle<HWND>(d.activeWindow);
}

// Top-level windows in z-order, top first, as they were when the call began;
// the callback runs without the lock, so a window may be gone by the time
// its handle is passed.
static BOOL enumTopLevel(Desktop& d, std::unique_lock<std::mutex>& lk, WNDENUMPROC proc,
                         LPARAM data) {
  if (!proc) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // The handles are copied because callbacks run unlocked and may create, raise or destroy
  // windows, which would invalidate an iterator over d.zorder.
  std::vector<uintptr_t> handles;
  for (uintptr_t h : d.zorder)
    if (!d.windows[h].desktop) handles.push_back(h);
  lk.unlock();
  // The first callback to return false stops the walk, and the whole call then returns FALSE. With
  // no windows the result is TRUE.
  for (uintptr_t h : handles)
    if (!proc(toHandle<HWND>(h), data)) return FALSE;
  return TRUE;
}

BOOL WINAPI EnumWindows(WNDENUMPROC proc, LPARAM data) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "EnumWindows", {})) return FALSE;
  return enumTopLevel(d, lk, proc, data);
}

// Every window here is top level: the desktop window's children are the
// top-level windows (as EnumWindows passes them), other windows have none.
BOOL WINAPI EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM data) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "EnumChildWindows", {argHandle("parent", parent)}, handleKey(parent))) return FALSE;
  // A null parent means the desktop window. For an ordinary window the FALSE comes without an
  // error, as it merely has no children; an unknown handle sets one.
  Window* w = parent ? findWindow(d, parent) : nullptr;
  if (!parent || (w && w->desktop)) return enumTopLevel(d, lk, proc, data);
  if (!w) setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
  return FALSE;
}

// Every window here is top level: its parent is the desktop window, and it
// is its own root (and root owner: no window here has an owner). The handle
// returned is the window's own, whatever form named it.
HWND WINAPI GetAncestor(HWND hwnd, UINT flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetAncestor", {argHandle("hwnd", hwnd), arg("flags", flags)}, handleKey(hwnd)))
    return nullptr;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return nullptr;
  }
  // The desktop window is the end of the chain: it yields null for any flag, with no error set.
  if (w->desktop) return nullptr;
  switch (flags) {
    case GA_PARENT:
      return toHandle<HWND>(d.desktopWindow);
    case GA_ROOT:
    case GA_ROOTOWNER:
      return toHandle<HWND>(w->handle);
    default:
      return nullptr;
  }
}

// A string the window manager keeps for the window; no message is sent.
static int windowString(const char* api, HWND hwnd, LPWSTR out, int capacity, U16 Window::*field) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, api, {argHandle("hwnd", hwnd), arg("capacity", capacity)}, handleKey(hwnd)))
    return 0;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (!out || capacity <= 0) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The count leaves out the NUL, so an empty string returns 0 just as a failure does. Text that
  // does not fit is cut without an error.
  return copyText(w->*field, out, capacity);
}

int WINAPI InternalGetWindowText(HWND hwnd, LPWSTR text, int capacity) {
  return windowString("InternalGetWindowText", hwnd, text, capacity, &Window::title);
}

int WINAPI GetClassNameW(HWND hwnd, LPWSTR name, int capacity) {
  return windowString("GetClassNameW", hwnd, name, capacity, &Window::className);
}

// The restored rectangle in workspace coordinates (relative to the work area
// of the window's monitor) unless the window is a tool window, whose
// placement is in screen coordinates.
BOOL WINAPI GetWindowPlacement(HWND hwnd, WINDOWPLACEMENT* placement) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "GetWindowPlacement", {argHandle("hwnd", hwnd)}, handleKey(hwnd))) return FALSE;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The caller must fill in `length` before the call; it serves as the check that the structure
  // has the expected layout.
  if (!placement || placement->length != sizeof(WINDOWPLACEMENT)) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  placement->flags = 0;
  // Both flags can be set, for instance when a window is created with both styles; minimized then
  // wins.
  placement->showCmd = w->minimized   ? SW_SHOWMINIMIZED
                       : w->maximized ? SW_SHOWMAXIMIZED
                                      : SW_SHOWNORMAL;
  placement->ptMinPosition = {-1, -1};
  placement->ptMaxPosition = {-1, -1};
  // Windows without a stored restored rectangle report their current one, even while minimized or
  // maximized.
  RECT r = w->restored.value_or(w->rect);
  if (!(w->exStyle & WS_EX_TOOLWINDOW)) {
    if (const MonitorEntry* m = findMonitor(d, monitorForRect(d, r, MONITOR_DEFAULTTONEAREST))) {
      // The offset is that of the work area within its monitor. With a 40 pixel bar at the top, dy
      // is 40 and a window at y = 140 reports 100. If no monitor is found, screen coordinates are
      // kept.
      long long dx = static_cast<long long>(m->work.left) - m->rect.left;
      long long dy = static_cast<long long>(m->work.top) - m->rect.top;
      r = {clampLong(r.left - dx), clampLong(r.top - dy), clampLong(r.right - dx),
           clampLong(r.bottom - dy)};
    }
  }
  // The shift is done in physical pixels, the unit of the monitor data, so conversion has to come
  // last.
  placement->rcNormalPosition = rectToLogical(d, r);
  return TRUE;
}

HWND WINAPI WindowFromPoint(POINT pt) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "WindowFromPoint", {arg("x", pt.x), arg("y", pt.y)})) return nullptr;
  // Uses the live z-order even while input routing is held, so the answer can differ from
  // inputTarget. The point is scaled to physical pixels first, to match the stored rectangles.
  return toHandle<HWND>(hitTest(d, toPhysical(d, pt.x), toPhysical(d, pt.y)));
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {
namespace {

// Shared by foreign windows and changed just in createForeignWindow, under d.mu.
uint32_t nextForeignThread = 0x40000;

// Applies the fields that are set and leaves the rest. Styles come first so that the explicit
// `visible` setting can correct its bit afterwards, and the z-order comes last because it depends
// on the final topmost state. Raises no events; callers do.
void applyDesc(Desktop& d, Window& w, const WindowDesc& s) {
  if (s.pid) w.pid = *s.pid;
  if (s.tid) w.tid = *s.tid;
  if (s.className) w.className = u16FromUtf8(*s.className);
  if (s.title) w.title = u16FromUtf8(*s.title);
  if (s.style) w.style = *s.style;
  if (s.exStyle) w.exStyle = *s.exStyle;
  if (s.rect) w.rect = {s.rect->left, s.rect->top, s.rect->right, s.rect->bottom};
  if (s.maximized) w.maximized = *s.maximized;
  if (s.minimized) w.minimized = *s.minimized;
  if (s.visible) {
    w.visible = *s.visible;
    if (w.visible)
      w.style |= WS_VISIBLE;
    else
      w.style &= ~DWORD(WS_VISIBLE);
    if (!w.visible && d.activeWindow == w.handle) d.activeWindow = 0;
  }
  bool zChanged = false;
  // A change of topmost needs a move into the other band, which is remembered here and carried out
  // at the end.
  if (s.topmost && *s.topmost != w.topmost) {
    setTopmost(w, *s.topmost);
    zChanged = true;
  } else if (s.exStyle) {
    w.topmost = w.exStyle & WS_EX_TOPMOST;
  }
  if (s.frame) w.frame = RECT{s.frame->left, s.frame->top, s.frame->right, s.frame->bottom};
  if (s.restored)
    w.restored = RECT{s.restored->left, s.restored->top, s.restored->right, s.restored->bottom};
  if (s.cloaked) w.cloaked = *s.cloaked;
  // "bottom" takes precedence and clears topmost through zBottom, even if the same description
  // asked for it. "top" means the top of the window's own band.
  if (s.place && *s.place == "bottom")
    zBottom(d, w);
  else if (zChanged || (s.place && *s.place == "top"))
    zTopOfBand(d, w);
}

WindowInfo infoOf(const Window& w) {
  WindowInfo i;
  i.hwnd = w.handle;
  i.className = utf8FromU16(w.className);
  i.title = utf8FromU16(w.title);
  i.rect = {w.rect.left, w.rect.top, w.rect.right, w.rect.bottom};
  i.visible = w.visible;
  i.maximized = w.maximized;
  i.minimized = w.minimized;
  i.topmost = w.topmost;
  i.style = w.style;
  i.exStyle = w.exStyle;
  i.pid = w.pid;
  i.tid = w.tid;
  i.foreign = w.foreign;
  i.userData = w.userData;
  i.invalid = w.invalid();
  // A window without its own frame or restored rectangle reports its plain rectangle for both, so
  // readers need not deal with missing values.
  RECT frame = w.frame.value_or(w.rect), restored = w.restored.value_or(w.rect);
  i.frame = {frame.left, frame.top, frame.right, frame.bottom};
  i.restored = {restored.left, restored.top, restored.right, restored.bottom};
  i.cloaked = w.cloaked;
  return i;
}

}  // namespace

// Foreign windows have no procedure here, so no creation messages are sent; events alone announce
// them. The defaults are set before applyDesc so that the description can override them.
uintptr_t createForeignWindow(const WindowDesc& desc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  uintptr_t h = d.newWindowHandle();
  if (!h) return 0;
  Window& w = d.windows[h];
  w.handle = h;
  w.foreign = true;
  // Each window gets a fresh thread id unless the description supplies one: the first is 0x40004,
  // the next 0x40008.
  w.tid = nextForeignThread += 4;
  w.visible = true;
  w.style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
  d.zorder.push_back(h);
  applyDesc(d, w, desc);
  // A new window starts in front of its band unless "bottom" was asked for, in which case
  // applyDesc has already placed it.
  if (!desc.place || *desc.place != "bottom") zTopOfBand(d, w);
  raiseWinEvent(d, EVENT_OBJECT_CREATE, h);
  if (w.visible) raiseWinEvent(d, EVENT_OBJECT_SHOW, h);
  return h;
}

// Accepts the program's own windows as well as foreign ones, but not the desktop window. No
// messages are sent to a procedure; the copy taken before the change lets raiseStateChanges work
// out the events.
bool updateWindowState(uintptr_t hwnd, const WindowDesc& desc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end() || it->second.desktop) return false;
  const Window before = it->second;
  applyDesc(d, it->second, desc);
  raiseStateChanges(d, before, it->second);
  d.changed.notify_all();
  return true;
}

bool destroyForeignWindow(uintptr_t hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  auto it = d.windows.find(hwnd);
  // Own windows are refused because they have to go through DestroyWindow, which sends their
  // procedure the destruction messages.
  if (it == d.windows.end() || !it->second.foreign || it->second.desktop) return false;
  raiseDestroy(d, it->second);
  removeWindow(d, hwnd);
  return true;
}

std::optional<WindowInfo> windowInfo(uintptr_t hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Looks up the key directly, without the handle mapping that findWindow applies.
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end()) return std::nullopt;
  return infoOf(it->second);
}

// A snapshot from top to bottom, made of copies that stay valid after the lock is released. Unlike
// enumTopLevel, it does not filter out the desktop window.
std::vector<WindowInfo> listWindows() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<WindowInfo> out;
  for (uintptr_t h : d.zorder) out.push_back(infoOf(d.windows[h]));
  return out;
}

// Takes physical pixels as they are, with no conversion for the calling thread, unlike
// WindowFromPoint.
uintptr_t windowAt(int32_t x, int32_t y) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return hitTest(d, x, y);
}

uintptr_t activeWindow() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.activeWindow;
}

// Changes the activation without raising the window in the z-order, in contrast to clickActivate.
// Zero leaves no window active.
bool setActiveWindow(uintptr_t hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (hwnd == 0) {
    d.activeWindow = 0;
    return true;
  }
  auto it = d.windows.find(hwnd);
  if (it == d.windows.end() || it->second.desktop) return false;
  const uintptr_t before = d.activeWindow;
  d.activeWindow = hwnd;
  raiseForegroundChange(d, before);
  return true;
}

// Returns copies in order of registration; the last value is the count of live windows that blocks
// UnregisterClassW.
std::vector<ClassInfo> listClasses() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<ClassInfo> out;
  for (const auto& c : d.classes)
    out.push_back({utf8FromU16(c.name), c.instance, c.style, c.cursor, c.background, c.windows});
  return out;
}

uintptr_t desktopWindowHandle() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.desktopWindow;
}

}  // namespace win32sim
