// Per-thread message queues, timers on the virtual clock, and input injection.
//
// Retrieval order, as the window manager does it: sent messages (delivered
// inside the call), posted and input messages, WM_QUIT, WM_PAINT for an
// invalidated visible window, then WM_TIMER for due timers (one per timer,
// however many periods have passed).
#include <algorithm>

#include "state.h"

namespace win32sim {
namespace {

// A null filter accepts messages for any window, while a filter of -1 accepts only those without a
// window. A range of 0 to 0 turns the message check off; any other pair is inclusive, so 0 to 5
// still rejects message 6.
bool matchesFilter(HWND hwnd, UINT msg, HWND filter, UINT min, UINT max) {
  if (filter == reinterpret_cast<HWND>(-1)) {
    if (hwnd) return false;
  } else if (filter && hwnd != filter) {
    return false;
  }
  if (min == 0 && max == 0) return true;
  return msg >= min && msg <= max;
}

// The result points into d.windows, so use it before the lock can be released. Picking a window
// does not validate it: WM_PAINT is offered again on each retrieval until the window stops being
// invalid.
Window* paintable(Desktop& d, uint32_t tid, HWND filter, UINT min, UINT max) {
  for (auto& [h, w] : d.windows) {
    if (w.foreign || w.tid != tid || !w.visible || !w.invalid() || w.destroying) continue;
    if (matchesFilter(toHandle<HWND>(h), WM_PAINT, filter, min, max)) return &w;
  }
  return nullptr;
}

// Picks the timer that has been due longest. With timers due at 100 and 120 and the clock at 130,
// the one at 100 wins; on a tie the strict comparison keeps the one found first.
Timer* dueTimer(Desktop& d, uint32_t tid, HWND filter, UINT min, UINT max) {
  uint64_t now = d.now();
  Timer* best = nullptr;
  for (auto& t : d.timers) {
    if (t.tid != tid || t.due > now) continue;
    if (!matchesFilter(toHandle<HWND>(t.hwnd), WM_TIMER, filter, min, max)) continue;
    if (!best || t.due < best->due) best = &t;
  }
  return best;
}

// Tells whether retrieve would find work for a waiting thread, using the filter GetMessageW saved
// before it slept. Any source added to retrieve has to be added here too, or waitIdle would report
// idle while work is pending.
bool peekable(Desktop& d, const Queue& q) {
  if (!q.sent.empty() || !q.hookCalls.empty() || q.quit || hasWinEvents(d, q.tid)) return true;
  for (const auto& m : q.posted)
    if (matchesFilter(m.msg.hwnd, m.msg.message, q.filterHwnd, q.filterMin, q.filterMax))
      return true;
  if (paintable(d, q.tid, q.filterHwnd, q.filterMin, q.filterMax)) return true;
  return dueTimer(d, q.tid, q.filterHwnd, q.filterMin, q.filterMax) != nullptr;
}

// The waiting flag alone is not enough: a thread that was just notified still has it set until it
// gets the lock back, so its queue is examined as well. With no queues at all the answer is true.
bool allIdle(Desktop& d) {
  for (const auto& [tid, q] : d.queues)
    if (!q.waiting || peekable(d, q)) return false;
  return true;
}

// The time is cut to 32 bits, and the cursor position is the one at the moment the message is
// built, so callers that move the cursor must do so first.
MSG makeMsg(Desktop& d, HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  MSG m{};
  m.hwnd = hwnd;
  m.message = message;
  m.wParam = wp;
  m.lParam = lp;
  m.time = static_cast<DWORD>(d.now());
  m.pt = d.cursorPos;
  return m;
}

// Quit is kept apart from Message because GetMessageW returns FALSE for it, while PeekMessageW
// returns TRUE for both.
enum class Got { None, Message, Quit };

// Called with lk held; it returns None instead of waiting. After a hook, a sent message or a
// WinEvent it starts over and looks the queue up again, since those calls are handed the lock and
// the desktop may have changed when they return.
Got retrieve(Desktop& d, std::unique_lock<std::mutex>& lk, uint32_t tid, MSG* out, HWND filter,
             UINT min, UINT max, bool remove) {
  for (;;) {
    Queue& q = d.queues[tid];
    // Low-level hooks run before anything is returned, as sent messages do.
    if (runHookCall(d, lk, q)) continue;
    if (!q.sent.empty()) {
      // The entry is popped before the procedure runs, so a retrieval nested inside that procedure
      // cannot deliver it twice. The shared pointer keeps it alive for both this thread and the
      // sender.
      std::shared_ptr<SentMessage> s = q.sent.front();
      q.sent.pop_front();
      s->result = sendLocked(d, lk, hv(s->hwnd), s->msg, s->wParam, s->lParam);
      // Set after the result and under the lock, because the sender in SendMessageW reads the
      // result as soon as it sees this flag.
      s->done = true;
      d.changed.notify_all();
      continue;
    }
    // Out-of-context WinEvents reach their hook here, as sent messages do.
    if (deliverWinEvent(d, lk, tid)) continue;
    // The oldest matching message wins. Those the filter rejects stay in place, in order, for a
    // later retrieval.
    for (auto it = q.posted.begin(); it != q.posted.end(); ++it) {
      if (!matchesFilter(it->msg.hwnd, it->msg.message, filter, min, max)) continue;
      *out = it->msg;
      // Copied out now because the erase below destroys the entry.
      bool mouse = it->mouseInput;
      if (remove) {
        const UINT m = out->message;
        // The key table changes only when a message is removed, so peeking at a key leaves
        // GetKeyState as it was. The bound on wParam keeps the index inside the 256 entries, since
        // a posted message can carry any value.
        if ((m == WM_KEYDOWN || m == WM_KEYUP || m == WM_SYSKEYDOWN || m == WM_SYSKEYUP) &&
            out->wParam < 256)
          q.keysDown[out->wParam] = m == WM_KEYDOWN || m == WM_SYSKEYDOWN;
        q.posted.erase(it);
        // WM_QUIT posted as a message (PostThreadMessage) ends a GetMessage
        // loop as PostQuitMessage's does.
        if (out->message == WM_QUIT) return Got::Quit;
        // Only input posted by moveCursor and mouseButton carries this flag; a mouse message sent
        // through PostMessageW triggers no WM_SETCURSOR. The window handles it before the caller
        // receives the mouse message.
        if (mouse)
          sendLocked(d, lk, hv(out->hwnd), WM_SETCURSOR, WPARAM(out->hwnd),
                     MAKELPARAM(HTCLIENT, out->message));
      }
      return Got::Message;
    }
    // The quit flag is looked at after the posted messages, so matching ones still come out first.
    // The filter is not applied to it, and a peek without removal leaves it set.
    if (q.quit) {
      *out = makeMsg(d, nullptr, WM_QUIT, WPARAM(q.quitCode), 0);
      if (remove) q.quit = false;
      return Got::Quit;
    }
    if (Window* w = paintable(d, tid, filter, min, max)) {
      *out = makeMsg(d, toHandle<HWND>(w->handle), WM_PAINT, 0, 0);
      return Got::Message;
    }
    if (Timer* t = dueTimer(d, tid, filter, min, max)) {
      *out =
          makeMsg(d, toHandle<HWND>(t->hwnd), WM_TIMER, t->id, reinterpret_cast<LPARAM>(t->proc));
      // Moves the due time to the first period boundary after now, which folds missed periods into
      // one message. With period 10, due 100 and now 135, 35 / 10 + 1 = 4 periods are added,
      // giving 140; at exactly 100 the result is 110. SetTimer's lower limit keeps the divisor
      // from being zero.
      if (remove) {
        uint64_t now = d.now();
        t->due += uint64_t(t->period) * ((now - t->due) / t->period + 1);
      }
      return Got::Message;
    }
    return Got::None;
  }
}

// Real time of the thread's next timer, for waits in real-time mode.
bool nextTimerDeadline(Desktop& d, uint32_t tid, std::chrono::steady_clock::time_point* when) {
  bool any = false;
  uint64_t due = 0;
  for (const auto& t : d.timers) {
    if (t.tid != tid) continue;
    if (!any || t.due < due) due = t.due;
    any = true;
  }
  if (!any) return false;
  // Signed, because a timer may have been due before the real-time base. With the base at 4000, a
  // timer due at 5000 gives realBase + 1000 ms, while one due at 3000 gives -1000, which is raised
  // to 0 so that the wait ends at once.
  int64_t delta = int64_t(due) - int64_t(d.virtualAtRealBase);
  *when = d.realBase + std::chrono::milliseconds(std::max<int64_t>(0, delta));
  return true;
}

bool validFilter(Desktop& d, HWND filter) {
  return !filter || filter == reinterpret_cast<HWND>(-1) || findWindow(d, filter);
}

// A thread without a queue gets nothing and the message is dropped silently, so a caller posting
// to its own thread calls ensureQueue first.
void post(Desktop& d, uint32_t tid, const MSG& m, bool mouse) {
  auto q = d.queues.find(tid);
  if (q == d.queues.end()) return;
  auto& posted = q->second.posted;
  // Mouse moves are merged: only the newest one waits in the queue.
  if (mouse && m.message == WM_MOUSEMOVE && !posted.empty() && posted.back().mouseInput &&
      posted.back().msg.message == WM_MOUSEMOVE && posted.back().msg.hwnd == m.hwnd) {
    // Replaces the whole message, time and position included. Only the last entry is considered:
    // with move, button down, move, both moves survive, so the button press keeps its place
    // between them.
    posted.back().msg = m;
  } else {
    posted.push_back({m, mouse});
  }
  d.changed.notify_all();
}

// Letters come out in lower case whatever the modifier keys, so 'A' (0x41) gives 'a' (0x61). Zero
// means the key has no character, and TranslateMessage then posts none.
WCHAR charForKey(WPARAM vk) {
  if (vk >= 'A' && vk <= 'Z') return WCHAR(vk - 'A' + 'a');
  if (vk >= '0' && vk <= '9') return WCHAR(vk);
  switch (vk) {
    case VK_ESCAPE:
      return 0x1B;
    case VK_RETURN:
      return 0x0D;
    case VK_SPACE:
      return 0x20;
    case VK_BACK:
      return 0x08;
    case VK_TAB:
      return 0x09;
  }
  return 0;
}

}  // namespace
}  // namespace win32sim

using namespace win32sim;

extern "C" {

// Returns -1 on failure, which is also nonzero, so a loop that only tests for nonzero would keep
// running. Otherwise it alternates between retrieve and a wait until a message or a quit turns up.
BOOL WINAPI GetMessageW(LPMSG msg, HWND filter, UINT min, UINT max) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "GetMessageW", {argHandle("hwnd", filter), arg("min", min), arg("max", max)}))
    return -1;
  if (!msg) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return -1;
  }
  if (!validFilter(d, filter)) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return -1;
  }
  ensureQueue(d);
  uint32_t tid = currentThreadId();
  for (;;) {
    Got got = retrieve(d, lk, tid, msg, filter, min, max, true);
    if (got == Got::Message) return TRUE;
    if (got == Got::Quit) return FALSE;
    Queue& q = d.queues[tid];
    // The filter is stored along with the flag so that peekable can judge this thread while it
    // sleeps. The notification lets waitIdle test again now that one more thread is waiting.
    q.waiting = true;
    q.filterHwnd = filter;
    q.filterMin = min;
    q.filterMax = max;
    d.changed.notify_all();
    std::chrono::steady_clock::time_point when;
    // In real-time mode a timer falls due without anyone signalling, so the wait needs a deadline.
    // On the virtual clock advanceTime does the signalling. Waking for any other reason is
    // harmless, as the loop simply retrieves again.
    if (d.realTime && nextTimerDeadline(d, tid, &when))
      d.changed.wait_until(lk, when);
    else
      d.changed.wait(lk);
    d.queues[tid].waiting = false;
  }
}

// Does not wait for a message to arrive. Without PM_REMOVE, posted messages, the quit flag and
// timer due times stay untouched, but pending sent messages and hook calls are still run by
// retrieve.
BOOL WINAPI PeekMessageW(LPMSG msg, HWND filter, UINT min, UINT max, UINT removeFlags) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "PeekMessageW",
            {argHandle("hwnd", filter), arg("min", min), arg("max", max),
             arg("remove", removeFlags)}))
    return FALSE;
  if (!msg) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  ensureQueue(d);
  Got got = retrieve(d, lk, currentThreadId(), msg, filter, min, max, removeFlags & PM_REMOVE);
  return got == Got::None ? FALSE : TRUE;
}

BOOL WINAPI TranslateMessage(const MSG* msg) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "TranslateMessage", {arg("msg", msg ? msg->message : 0)})) return FALSE;
  if (!msg) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_KEYUP && msg->message != WM_SYSKEYDOWN &&
      msg->message != WM_SYSKEYUP)
    return FALSE;
  // Key-up and system key messages still return TRUE but produce no character. WM_CHAR goes to the
  // back of the queue of the thread that owns the window, behind anything already posted there.
  if (msg->message == WM_KEYDOWN) {
    WCHAR c = charForKey(msg->wParam);
    Window* w = findWindow(d, msg->hwnd);
    if (c && w && !w->foreign)
      post(d, w->tid, makeMsg(d, msg->hwnd, WM_CHAR, c, msg->lParam), false);
  }
  return TRUE;
}

LRESULT WINAPI DispatchMessageW(const MSG* msg) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "DispatchMessageW",
            {argHandle("hwnd", msg ? msg->hwnd : nullptr), arg("msg", msg ? msg->message : 0),
             arg("wParam", msg ? int64_t(msg->wParam) : 0)}))
    return 0;
  if (!msg) return 0;
  if (msg->message == WM_TIMER && msg->lParam) {
    TIMERPROC proc = reinterpret_cast<TIMERPROC>(msg->lParam);
    DWORD time = static_cast<DWORD>(d.now());
    // The mutex is not recursive, and a timer callback may well call functions here that lock it,
    // such as KillTimer. Holding it across the call would deadlock, so the time is read
    // beforehand.
    lk.unlock();
    proc(msg->hwnd, WM_TIMER, msg->wParam, time);
    return 0;
  }
  if (!msg->hwnd) return 0;
  // The window may have been destroyed between retrieval and dispatch.
  if (!findWindow(d, msg->hwnd)) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  return sendLocked(d, lk, hv(msg->hwnd), msg->message, msg->wParam, msg->lParam);
}

BOOL WINAPI PostMessageW(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "PostMessageW",
            {argHandle("hwnd", hwnd), arg("msg", message), arg("wParam", int64_t(wp)),
             arg("lParam", lp)}))
    return FALSE;
  // Without a window the message goes to the calling thread itself, and it is later matched by a
  // null or -1 filter.
  if (!hwnd) {
    ensureQueue(d);
    post(d, currentThreadId(), makeMsg(d, nullptr, message, wp, lp), false);
    return TRUE;
  }
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // For a foreign window nothing is queued, yet the call reports success.
  if (!w->foreign) post(d, w->tid, makeMsg(d, hwnd, message, wp, lp), false);
  return TRUE;
}

LRESULT WINAPI SendMessageW(HWND hwnd, UINT message, WPARAM wp, LPARAM lp) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (enter(d, "SendMessageW",
            {argHandle("hwnd", hwnd), arg("msg", message), arg("wParam", int64_t(wp)),
             arg("lParam", lp)}))
    return 0;
  Window* w = findWindow(d, hwnd);
  if (!w) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  if (w->foreign) return 0;
  // A thread's own window is called directly; queuing the message and waiting would block the only
  // thread able to deliver it.
  if (w->tid == currentThreadId()) return sendLocked(d, lk, hv(hwnd), message, wp, lp);
  // Another thread's window: its thread runs the procedure inside its next
  // message retrieval while this one waits.
  auto q = d.queues.find(w->tid);
  if (q == d.queues.end()) return 0;
  auto s = std::make_shared<SentMessage>(SentMessage{hwnd, message, wp, lp});
  q->second.sent.push_back(s);
  d.changed.notify_all();
  // d.changed is shared by all kinds of state changes, so most wakeups may have nothing to do with
  // this message; the predicate goes back to sleep until retrieve sets done.
  d.changed.wait(lk, [&] { return s->done; });
  return s->result;
}

VOID WINAPI PostQuitMessage(int code) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "PostQuitMessage", {arg("code", code)});
  ensureQueue(d);
  Queue& q = d.queues[currentThreadId()];
  // Kept as a flag and not as a queue entry, so a second call before retrieval yields one WM_QUIT
  // carrying the later code.
  q.quit = true;
  q.quitCode = code;
  d.changed.notify_all();
}

UINT_PTR WINAPI SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetTimer",
            {argHandle("hwnd", hwnd), arg("id", int64_t(id)), arg("elapse", elapse),
             arg("proc", proc ? 1 : 0)}))
    return 0;
  uint32_t tid = currentThreadId();
  if (hwnd) {
    Window* w = findWindow(d, hwnd);
    if (!w) {
      setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
      return 0;
    }
    if (w->foreign || w->tid != tid) {
      setLastErrorValue(ERROR_ACCESS_DENIED);
      return 0;
    }
  }
  ensureQueue(d);
  elapse = std::clamp<UINT>(elapse, 10, 0x7FFFFFFF);  // USER_TIMER_MINIMUM .. MAXIMUM
  // A window timer is identified by window and id, a windowless one by id and calling thread. A
  // match is reused, which replaces its period and callback and restarts it from now.
  Timer* existing = nullptr;
  for (auto& t : d.timers)
    if (t.hwnd == hv(hwnd) && t.id == id && (hwnd || t.tid == tid)) existing = &t;
  // A windowless timer that matches nothing gets a fresh id, and the one passed in is ignored.
  // Callers must keep the returned value for KillTimer.
  if (!hwnd && !existing) id = d.nextThreadTimerId++;
  if (!existing) {
    d.timers.push_back(Timer{});
    existing = &d.timers.back();
  }
  existing->hwnd = hv(hwnd);
  existing->id = id;
  existing->tid = tid;
  existing->period = elapse;
  existing->due = d.now() + elapse;
  existing->proc = proc;
  d.changed.notify_all();
  // Id 0 is allowed for a window timer, but returning 0 would read as failure, so 1 is returned
  // while the stored id stays 0.
  return hwnd && id == 0 ? 1 : id;
}

BOOL WINAPI KillTimer(HWND hwnd, UINT_PTR id) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "KillTimer", {argHandle("hwnd", hwnd), arg("id", int64_t(id))})) return FALSE;
  if (hwnd && !findWindow(d, hwnd)) {
    setLastErrorValue(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  uint32_t tid = currentThreadId();
  // Uses the same identity rule as SetTimer. Since retrieve builds WM_TIMER on demand from this
  // list, erasing the entry leaves no queued message behind.
  auto it = std::find_if(d.timers.begin(), d.timers.end(), [&](const Timer& t) {
    return t.hwnd == hv(hwnd) && t.id == id && (hwnd || t.tid == tid);
  });
  if (it == d.timers.end()) {
    setLastErrorValue(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  d.timers.erase(it);
  return TRUE;
}

}  // extern "C"

// ---- control surface ---------------------------------------------------------

namespace win32sim {

namespace {

// The position is taken from the cursor at the time of the call, so moveCursor updates it before
// logging.
void recordInput(Desktop& d, const char* type, uintptr_t hwnd, const std::string& button,
                 uint32_t vk, bool blocked = false) {
  InputRecord r;
  r.type = type;
  r.hwnd = hwnd;
  r.x = d.cursorPos.x;
  r.y = d.cursorPos.y;
  r.button = button;
  r.vk = vk;
  r.blocked = blocked;
  d.inputLog.push_back(r);
}

// The low-level mouse hooks' view of one mouse input at `pt`.
bool mouseSwallowed(Desktop& d, std::unique_lock<std::mutex>& lk, UINT message, POINT pt) {
  MSLLHOOKSTRUCT info{};
  info.pt = pt;
  info.time = static_cast<DWORD>(d.now());
  info.flags = LLMHF_INJECTED;
  return inputSwallowed(d, lk, WH_MOUSE_LL, message, &info, nullptr);
}

// The casts through short keep points left of or above the client area. With the origin at (100,
// 50), screen point (90, 70) becomes (-10, 20), whose low word is 0xFFF6; the receiver has to
// sign-extend it.
LPARAM clientPoint(const Window& w, POINT screen) {
  POINT o = clientOrigin(w);
  return MAKELPARAM(WORD(short(screen.x - o.x)), WORD(short(screen.y - o.y)));
}

}  // namespace

namespace {

// The cursor at a physical point: WM_MOUSEMOVE to the module window under it,
// or an input record when none is there. Under lock.
void moveCursor(Desktop& d, LONG x, LONG y) {
  // Set first, because the log record, the message position and the client point below are all
  // read from it.
  d.cursorPos = {x, y};
  uintptr_t h = inputTarget(d, x, y);
  Window* w = h ? &d.windows[h] : nullptr;
  if (!w || w->foreign) {
    recordInput(d, "mouseMove", h, "", 0);
    return;
  }
  post(d, w->tid,
       makeMsg(d, toHandle<HWND>(h), WM_MOUSEMOVE, d.buttons, clientPoint(*w, d.cursorPos)), true);
}

}  // namespace

void mouseMove(int32_t x, int32_t y) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  // The hooks see the move before the cursor is there.
  if (mouseSwallowed(d, lk, WM_MOUSEMOVE, POINT{x, y})) {
    recordInput(d, "mouseMove", 0, "", 0, true);
    return;
  }
  moveCursor(d, x, y);
}

// False means only that the button name is unknown; a press swallowed by a hook or merely logged
// still returns true.
bool mouseButton(const std::string& button, bool down) {
  UINT flag, msg;
  if (button == "left") {
    flag = MK_LBUTTON;
    msg = down ? WM_LBUTTONDOWN : WM_LBUTTONUP;
  } else if (button == "right") {
    flag = MK_RBUTTON;
    msg = down ? WM_RBUTTONDOWN : WM_RBUTTONUP;
  } else if (button == "middle") {
    flag = MK_MBUTTON;
    msg = down ? WM_MBUTTONDOWN : WM_MBUTTONUP;
  } else {
    return false;
  }
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  if (mouseSwallowed(d, lk, msg, d.cursorPos)) {
    recordInput(d, down ? "buttonDown" : "buttonUp", 0, button, 0, true);
    return true;
  }
  // Updated before the message is built, so wParam includes a button being pressed and leaves out
  // one being released. With left held, pressing right gives 1 | 2 = 3, and releasing left then
  // gives 2. A swallowed input never gets here.
  if (down)
    d.buttons |= flag;
  else
    d.buttons &= ~flag;
  uintptr_t h = inputTarget(d, d.cursorPos.x, d.cursorPos.y);
  // Activation happens on the press only, and before the message is posted, so the window can
  // already be active when it reads the click.
  if (h && down) clickActivate(d, h);
  Window* w = h ? &d.windows[h] : nullptr;
  if (!w || w->foreign) {
    recordInput(d, down ? "buttonDown" : "buttonUp", h, button, 0);
    return true;
  }
  post(d, w->tid, makeMsg(d, toHandle<HWND>(h), msg, d.buttons, clientPoint(*w, d.cursorPos)),
       true);
  return true;
}

void key(uint32_t vk, bool down) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  KBDLLHOOKSTRUCT info{};
  info.vkCode = vk;
  info.time = static_cast<DWORD>(d.now());
  info.flags = LLKHF_INJECTED | (down ? 0 : LLKHF_UP);
  if (inputSwallowed(d, lk, WH_KEYBOARD_LL, down ? WM_KEYDOWN : WM_KEYUP, nullptr, &info)) {
    recordInput(d, down ? "keyDown" : "keyUp", 0, "", vk, true);
    return;
  }
  // This table follows the input at once, while keysDown in the queue follows only when the thread
  // removes the message. That is the difference between GetAsyncKeyState and GetKeyState.
  if (vk < 256) d.asyncKeysDown[vk] = down;
  // A focus window that no longer exists is forgotten, and the key falls back to the active
  // window.
  if (d.keyboardFocus && !findWindow(d, toHandle<HWND>(d.keyboardFocus))) d.keyboardFocus = 0;
  uintptr_t h = d.keyboardFocus ? d.keyboardFocus : d.activeWindow;
  Window* w = h ? findWindow(d, toHandle<HWND>(h)) : nullptr;
  if (!w || w->foreign) {
    recordInput(d, down ? "keyDown" : "keyUp", h, "", vk);
    return;
  }
  // A press carries a repeat count of 1. A release also sets bits 30 and 31, the Win32 marks for
  // "was down before" and "is being released".
  LPARAM lp = down ? 1 : LPARAM(0xC0000001u);
  post(d, w->tid, makeMsg(d, toHandle<HWND>(h), down ? WM_KEYDOWN : WM_KEYUP, vk, lp), false);
}

void holdInputRouting(bool on) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  d.inputRoutingHeld = on;
  // Cleared in both cases, so turning the hold on twice takes a fresh snapshot. The rectangles are
  // copied in z-order, and later moves do not alter them.
  d.shownStacking.clear();
  if (!on) return;
  for (uintptr_t h : d.zorder) {
    const Window& w = d.windows[h];
    if (!w.visible || w.minimized || w.destroying) continue;
    if (w.rect.right <= w.rect.left || w.rect.bottom <= w.rect.top) continue;
    d.shownStacking.emplace_back(h, w.rect);
  }
}

bool setKeyboardFocus(uintptr_t hwnd) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Zero is accepted and clears the focus, after which keys go to the active window. The desktop
  // window is refused.
  if (hwnd != 0) {
    auto it = d.windows.find(hwnd);
    if (it == d.windows.end() || it->second.desktop) return false;
  }
  d.keyboardFocus = hwnd;
  return true;
}

uintptr_t keyboardFocus() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (d.keyboardFocus && d.windows.count(d.keyboardFocus)) return d.keyboardFocus;
  return d.activeWindow;
}

std::vector<InputRecord> inputLog(bool clear) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Copied and cleared under one lock, so no record can slip in between and be lost.
  std::vector<InputRecord> out = d.inputLog;
  if (clear) d.inputLog.clear();
  return out;
}

int32_t cursorX() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.cursorPos.x;
}

int32_t cursorY() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.cursorPos.y;
}

void advanceTime(uint64_t ms) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // In real-time mode the base is shifted instead, which brings deadlines closer: moving it from
  // 1000 to 1500 puts a timer due at 2000 only 500 ms after realBase. The notification makes
  // sleeping threads check their timers again.
  if (d.realTime)
    d.virtualAtRealBase += ms;
  else
    d.virtualNow += ms;
  d.changed.notify_all();
}

uint64_t now() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return d.now();
}

void setRealTime(bool on) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // Each switch carries the current virtual time over, so the clock does not jump, and asking for
  // the mode already in force changes nothing. The notification lets waiting threads choose again
  // between a timed and an untimed wait.
  if (on && !d.realTime) {
    d.virtualAtRealBase = d.virtualNow;
    d.realBase = std::chrono::steady_clock::now();
    d.realTime = true;
  } else if (!on && d.realTime) {
    // Read while realTime is still set, so the real time elapsed so far is included.
    d.virtualNow = d.now();
    d.realTime = false;
  }
  d.changed.notify_all();
}

bool waitIdle(uint32_t timeoutMs) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  // The timeout runs on the real clock even when the simulation's clock is virtual and standing
  // still.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return d.changed.wait_until(lk, deadline, [&] { return allIdle(d); });
}

uintptr_t waitForWindow(const std::string& className, bool mustBeVisible, uint32_t timeoutMs) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  U16 name = u16FromUtf8(className);
  uintptr_t found = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  // The condition is tested before the first wait, so an existing window is returned at once. On
  // timeout found is still 0, which is why the wait's own result is not needed.
  d.changed.wait_until(lk, deadline, [&] {
    for (const auto& [h, w] : d.windows) {
      if (w.foreign || w.destroying || !equalsIgnoreCase(w.className, name)) continue;
      if (mustBeVisible && !w.visible) continue;
      found = h;
      return true;
    }
    return false;
  });
  return found;
}

bool waitForNoQueues(uint32_t timeoutMs) {
  Desktop& d = desktop();
  std::unique_lock<std::mutex> lk(d.mu);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  return d.changed.wait_until(lk, deadline, [&] { return d.queues.empty(); });
}

std::vector<TimerInfo> listTimers() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  std::vector<TimerInfo> out;
  for (const auto& t : d.timers) out.push_back({t.hwnd, t.id, t.period, t.due, t.tid});
  return out;
}

}  // namespace win32sim

extern "C" {

// The cursor moves as the mouse would move it; the point is in the calling
// thread's coordinates.
BOOL WINAPI SetCursorPos(int x, int y) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  if (enter(d, "SetCursorPos", {arg("x", x), arg("y", y)})) return FALSE;
  // Unlike mouseMove, this path does not consult the low-level mouse hooks.
  moveCursor(d, toPhysical(d, x), toPhysical(d, y));
  return TRUE;
}

// The high bit while the key is down, as of the last key message the calling
// thread took from its queue.
SHORT WINAPI GetKeyState(int vk) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "GetKeyState", {arg("vk", vk)});
  // Uses find so that asking about a key does not create a queue; allIdle would count such a queue
  // as a busy thread.
  auto q = d.queues.find(currentThreadId());
  if (q == d.queues.end() || vk < 0 || vk >= 256) return 0;
  // 0x8000 is negative as a SHORT, so callers can test either the high bit or a value below zero.
  return q->second.keysDown[vk] ? SHORT(0x8000) : SHORT(0);
}

// The high bit while the key is down now, as input past the low-level hooks
// left it, whatever the calling thread has read of its queue. The low bit
// ("pressed since the last call") is not modelled.
SHORT WINAPI GetAsyncKeyState(int vk) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  enter(d, "GetAsyncKeyState", {arg("vk", vk)});
  if (vk < 0 || vk >= 256) return 0;
  return d.asyncKeysDown[vk] ? SHORT(0x8000) : SHORT(0);
}

}  // extern "C"
