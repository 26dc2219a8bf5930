// WinEvents, out of context: SetWinEventHook / UnhookWinEvent, the events the
// window manager raises for window objects, and their delivery on the hooking
// thread inside GetMessageW / PeekMessageW (message.cpp's retrieval calls
// deliverWinEvent), as Windows calls an out-of-context hook while its thread
// pumps messages. Written from Microsoft's documentation of the functions and
// of the event constants:
//   - a window object is OBJID_WINDOW with CHILDID_SELF; other object ids (the
//     caret, the cursor, client areas) come with their own ids;
//   - EVENT_SYSTEM_MINIMIZESTART / MINIMIZEEND: a window is about to be
//     minimized / restored, so they come before the LOCATIONCHANGE;
//   - EVENT_OBJECT_HIDE before EVENT_OBJECT_DESTROY; EVENT_OBJECT_CREATE once
//     the window exists, before EVENT_OBJECT_SHOW;
//   - EVENT_SYSTEM_FOREGROUND for every change of the foreground window, also
//     between windows of one thread;
//   - delivery is asynchronous and in order; the callback is not called for a
//     hook after UnhookWinEvent returns, and a thread's hooks end with it;
//   - WINEVENT_SKIPOWNPROCESS / SKIPOWNTHREAD leave out events of the hooking
//     process / thread; idProcess / idThread limit the hook to one of each.
// In-context hooks (a DLL mapped into other processes) are not modelled.
#include <algorithm>

#include "state.h"

namespace win32sim {

namespace {

bool wants(const WinEventHook& h, DWORD event, uint32_t pid, uint32_t tid, uint32_t hostPid) {
  if (event < h.eventMin || event > h.eventMax) return false;
  if (h.pid != 0 && h.pid != pid) return false;
  if (h.thread != 0 && h.thread != tid) return false;
  if ((h.flags & WINEVENT_SKIPOWNPROCESS) && pid == hostPid) return false;
  if ((h.flags & WINEVENT_SKIPOWNTHREAD) && tid == h.tid) return false;
  return true;
}

bool rectEqual(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

}  // namespace

void raiseWinEvent(Desktop& d, DWORD event, uintptr_t hwnd, LONG idObject, LONG idChild) {
  uint32_t pid = 0, tid = 0;
  if (Window* w = hwnd ? findWindow(d, toHandle<HWND>(hwnd)) : nullptr) {
    pid = w->pid;
    tid = w->tid;
  }
  WinEventRecord record;
  record.event = event;
  record.hwnd = hwnd;
  record.idObject = idObject;
  record.idChild = idChild;
  record.thread = tid;
  for (const WinEventHook& h : d.winEvents.hooks) {
    if (!wants(h, event, pid, tid, d.hostPid)) continue;
    QueuedWinEvent q;
    q.hook = h.handle;
    q.event = event;
    q.hwnd = hwnd;
    q.idObject = idObject;
    q.idChild = idChild;
    q.thread = tid;
    q.time = static_cast<DWORD>(d.now());
    d.winEvents.queued[h.tid].push_back(q);
    ++record.hooks;
  }
  d.winEvents.log.push_back(record);
  if (record.hooks) d.changed.notify_all();
}

bool hasWinEvents(Desktop& d, uint32_t tid) {
  auto it = d.winEvents.queued.find(tid);
  return it != d.winEvents.queued.end() && !it->second.empty();
}

bool deliverWinEvent(Desktop& d, std::unique_lock<std::mutex>& lk, uint32_t tid) {
  auto it = d.winEvents.queued.find(tid);
  if (it == d.winEvents.queued.end() || it->second.empty()) return false;
  QueuedWinEvent e = it->second.front();
  it->second.pop_front();
  auto hook = std::find_if(d.winEvents.hooks.begin(), d.winEvents.hooks.end(),
                           [&](const WinEventHook& h) { return h.handle == e.hook; });
  // Unhooked meanwhile: UnhookWinEvent drops what is queued, so this is only
  // an event queued for a hook that went while the lock was free.
  if (hook == d.winEvents.hooks.end()) return true;
  WINEVENTPROC proc = hook->proc;
  lk.unlock();
  proc(toHandle<HWINEVENTHOOK>(e.hook), e.event, toHandle<HWND>(e.hwnd), e.idObject, e.idChild,
       e.thread, e.time);
  lk.lock();
  return true;
}

void dropWinEventHooks(Desktop& d, uint32_t tid) {
  auto& hooks = d.winEvents.hooks;
  hooks.erase(std::remove_if(hooks.begin(), hooks.end(),
                             [tid](const WinEventHook& h) { return h.tid == tid; }),
              hooks.end());
  d.winEvents.queued.erase(tid);
}

void raiseStateChanges(Desktop& d, const Window& before, const Window& after) {
  const uintptr_t h = after.handle;
  const bool minimizing = !before.minimized && after.minimized;
  const bool unminimizing = before.minimized && !after.minimized;
  if (minimizing) raiseWinEvent(d, EVENT_SYSTEM_MINIMIZESTART, h);
  if (unminimizing) raiseWinEvent(d, EVENT_SYSTEM_MINIMIZEEND, h);
  if (!rectEqual(before.rect, after.rect) || minimizing || unminimizing ||
      before.maximized != after.maximized ||
      !rectEqual(before.frame.value_or(before.rect), after.frame.value_or(after.rect)))
    raiseWinEvent(d, EVENT_OBJECT_LOCATIONCHANGE, h);
  if (!before.visible && after.visible) raiseWinEvent(d, EVENT_OBJECT_SHOW, h);
  if (before.visible && !after.visible) raiseWinEvent(d, EVENT_OBJECT_HIDE, h);
  if (before.title != after.title) raiseWinEvent(d, EVENT_OBJECT_NAMECHANGE, h);
  if (before.cloaked == 0 && after.cloaked != 0) raiseWinEvent(d, EVENT_OBJECT_CLOAKED, h);
  if (before.cloaked != 0 && after.cloaked == 0) raiseWinEvent(d, EVENT_OBJECT_UNCLOAKED, h);
}

void raiseForegroundChange(Desktop& d, uintptr_t before) {
  if (d.activeWindow != before && d.activeWindow != 0)
    raiseWinEvent(d, EVENT_SYSTEM_FOREGROUND, d.activeWindow);
}

void raiseDestroy(Desktop& d, const Window& w) {
  auto& halfGone = d.winEvents.halfGone;
  auto it = std::find(halfGone.begin(), halfGone.end(), w.handle);
  if (it != halfGone.end()) {
    halfGone.erase(it);
    return;
  }
  if (w.visible) raiseWinEvent(d, EVENT_OBJECT_HIDE, w.handle);
  raiseWinEvent(d, EVENT_OBJECT_DESTROY, w.handle);
}

}  // namespace win32sim

using namespace win32sim;

extern "C" {

HWINEVENTHOOK WINAPI SetWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module,
                                     WINEVENTPROC proc, DWORD pid, DWORD thread, DWORD flags) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetWinEventHook",
            {arg("eventMin", eventMin), arg("eventMax", eventMax), argHandle("module", module),
             arg("pid", pid), arg("thread", thread), arg("flags", flags)}))
    return nullptr;
  if (!proc) {
    setLastErrorValue(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  if (flags & WINEVENT_INCONTEXT) {
    setLastErrorValue(ERROR_HOOK_NEEDS_HMOD);
    return nullptr;
  }
  if (eventMin > eventMax || eventMin == 0) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Out-of-context events are delivered through the thread's message queue.
  ensureQueue(d);
  WinEventHook h;
  h.handle = d.newHandle();
  h.tid = currentThreadId();
  h.eventMin = eventMin;
  h.eventMax = eventMax;
  h.proc = proc;
  h.pid = pid;
  h.thread = thread;
  h.flags = flags;
  d.winEvents.hooks.push_back(h);
  return toHandle<HWINEVENTHOOK>(h.handle);
}

// Fails for a handle that is null, not a hook or already removed, and when
// called from another thread than the one that set the hook.
BOOL WINAPI UnhookWinEvent(HWINEVENTHOOK hook) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "UnhookWinEvent", {argHandle("hook", hook)})) return FALSE;
  auto& hooks = d.winEvents.hooks;
  auto it = std::find_if(hooks.begin(), hooks.end(),
                         [&](const WinEventHook& h) { return h.handle == hv(hook); });
  if (!hook || it == hooks.end()) {
    setLastErrorValue(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (it->tid != currentThreadId()) {
    setLastErrorValue(ERROR_ACCESS_DENIED);
    return FALSE;
  }
  auto q = d.winEvents.queued.find(it->tid);
  if (q != d.winEvents.queued.end()) {
    auto& events = q->second;
    events.erase(std::remove_if(events.begin(), events.end(),
                                [&](const QueuedWinEvent& e) { return e.hook == hv(hook); }),
                 events.end());
  }
  hooks.erase(it);
  return TRUE;
}

// A message for a thread's queue, with no window; the thread must have a
// queue (ERROR_INVALID_THREAD_ID otherwise).
BOOL WINAPI PostThreadMessageW(DWORD thread, UINT message, WPARAM wp, LPARAM lp) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "PostThreadMessageW",
            {arg("thread", thread), arg("msg", message), arg("wParam", int64_t(wp)),
             arg("lParam", lp)}))
    return FALSE;
  auto q = d.queues.find(thread);
  if (q == d.queues.end()) {
    setLastErrorValue(ERROR_INVALID_THREAD_ID);
    return FALSE;
  }
  QueuedMessage m{};
  m.msg.hwnd = nullptr;
  m.msg.message = message;
  m.msg.wParam = wp;
  m.msg.lParam = lp;
  m.msg.time = static_cast<DWORD>(d.now());
  m.msg.pt = d.cursorPos;
  q->second.posted.push_back(m);
  d.changed.notify_all();
  return TRUE;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

std::vector<WinEventRecord> winEventLog(bool clear) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<WinEventRecord> out = d.winEvents.log;
  if (clear) d.winEvents.log.clear();
  return out;
}

std::vector<WinEventHookInfo> winEventHooks() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<WinEventHookInfo> out;
  for (const WinEventHook& h : d.winEvents.hooks) {
    WinEventHookInfo i;
    i.handle = h.handle;
    i.tid = h.tid;
    i.eventMin = h.eventMin;
    i.eventMax = h.eventMax;
    i.pid = h.pid;
    i.thread = h.thread;
    i.flags = h.flags;
    auto q = d.winEvents.queued.find(h.tid);
    if (q != d.winEvents.queued.end())
      for (const QueuedWinEvent& e : q->second) i.queued += e.hook == h.handle ? 1 : 0;
    out.push_back(i);
  }
  return out;
}

void deliverWinEventsInWindowReads(bool on) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.winEventsInWindowReads = on;
}

void raiseWinEventForTests(uint32_t event, uintptr_t hwnd, int32_t idObject, int32_t idChild) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  raiseWinEvent(d, event, hwnd, idObject, idChild);
}

bool destroyForeignWindowHalfway(uintptr_t hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  Window* w = findWindow(d, toHandle<HWND>(hwnd));
  auto& halfGone = d.winEvents.halfGone;
  if (!w || !w->foreign || w->desktop ||
      std::find(halfGone.begin(), halfGone.end(), hwnd) != halfGone.end())
    return false;
  if (w->visible) raiseWinEvent(d, EVENT_OBJECT_HIDE, hwnd);
  raiseWinEvent(d, EVENT_OBJECT_DESTROY, hwnd);
  w->visible = false;
  w->style &= ~DWORD(WS_VISIBLE);
  w->pid = 0;
  w->className.clear();
  d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), hwnd), d.zorder.end());
  if (d.activeWindow == hwnd) d.activeWindow = 0;
  halfGone.push_back(hwnd);
  d.changed.notify_all();
  return true;
}

}  // namespace win32sim
