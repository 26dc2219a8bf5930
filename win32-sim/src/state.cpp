// Desktop state, call log, failure injection and per-thread bookkeeping.
#include "state.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>

namespace win32sim {

namespace {

const char16_t kDefaultHostImage[] = u"\\Device\\HarddiskVolume3\\Program Files\\nodejs\\node.exe";
constexpr size_t kLogLimit = 200000;

// Ids run 1024, 1028, 1032 and so on. 0 is never handed out at the start, as it marks a thread
// without an id and, in a HoldRule, any thread.
std::atomic<uint32_t> nextThreadId{1024};

// Removes the thread's queue, windows and timers when the thread ends, as the
// window manager does when a GUI thread exits.
struct ThreadState {
  uint32_t tid = 0;
  uint32_t lastError = 0;
  // Set by ensureQueue; a thread that never got a queue skips the clean-up at its end.
  bool ownsQueue = false;
  ~ThreadState() {
    // Runs in the destructor's body, while `tid` can still be read. It takes the desktop lock, so
    // a thread must not end while holding it.
    if (ownsQueue) onThreadExit();
  }
};

thread_local ThreadState threadState;

}  // namespace

Desktop& desktop() {
  // Never destroyed: threads may still exit after static destruction began.
  static Desktop* instance = new Desktop();
  return *instance;
}

Desktop::Desktop() {
  hostPid = static_cast<uint32_t>(getpid());
  hostImagePath = kDefaultHostImage;
  // Must be the first handle drawn from the counter: 0x10010 splits into slot 0x0010 and
  // uniqueness 1, which the next two lines record so that windowHandleOf can resolve it.
  desktopWindow = newHandle();
  windowSlots[desktopWindow & 0xFFFF] = desktopWindow;
  slotUniqueness[desktopWindow & 0xFFFF] = uint32_t(desktopWindow >> 16);
  Window& w = windows[desktopWindow];
  w.handle = desktopWindow;
  w.className = u"#32769";
  w.visible = true;
  // `foreign` keeps the desktop window out of the thread clean-up, and `desktop` keeps it out of
  // the removal of foreign windows in resetTestState.
  w.foreign = true;
  w.desktop = true;
  w.rect = {0, 0, 1920, 1080};
  MonitorEntry m;
  m.handle = newHandle();
  m.rect = {0, 0, 1920, 1080};
  m.work = {0, 0, 1920, 1040};
  m.primary = true;
  m.device = u"\\\\.\\DISPLAY1";
  monitors.push_back(m);
}

uintptr_t Desktop::newWindowHandle() {
  uint32_t slot;
  if (!freeWindowSlots.empty()) {
    // The set is ordered, so its first element is the lowest free slot.
    slot = *freeWindowSlots.begin();
    freeWindowSlots.erase(freeWindowSlots.begin());
  } else if (nextWindowSlot <= kLastWindowSlot) {
    slot = nextWindowSlot;
    nextWindowSlot += 4;
  } else {
    return 0;
  }
  // 0 and 0xFFFF are never a handle's own count: they stand for any.
  uint32_t& uniqueness = slotUniqueness[slot];
  // The count outlives the window, so a reused slot gives a different handle: slot 0x0012 yields
  // 0x10012, then 0x20012. After 0xFFFE it starts again at 1.
  uniqueness = uniqueness >= 0xFFFE ? 1 : uniqueness + 1;
  const uintptr_t handle = (uintptr_t{uniqueness} << 16) | slot;
  windowSlots[slot] = handle;
  return handle;
}

void Desktop::releaseWindowHandle(uintptr_t handle) {
  const uint32_t slot = uint32_t(handle & 0xFFFF);
  auto it = windowSlots.find(slot);
  // The full handle must match. Releasing one twice, or releasing an old one whose slot has a new
  // window, changes nothing.
  if (it == windowSlots.end() || it->second != handle) return;
  windowSlots.erase(it);
  freeWindowSlots.insert(slot);
}

uintptr_t Desktop::windowHandleOf(uintptr_t given) const {
  const uint32_t low = uint32_t(given);
  auto it = windowSlots.find(low & 0xFFFF);
  if (it == windowSlots.end()) return 0;
  const uint32_t uniqueness = low >> 16;
  // With 0x10012 live, 0x0012 and 0xFFFF0012 both resolve to it, while 0x20012 gives 0.
  if (uniqueness == 0 || uniqueness == 0xFFFF || it->second == low) return it->second;
  return 0;
}

uint64_t Desktop::now() const {
  // Time is in milliseconds. In real time it is the virtual time at the switch plus what the
  // steady clock has counted since, so changes to the system clock do not move it.
  if (!realTime) return virtualNow;
  auto elapsed = std::chrono::steady_clock::now() - realBase;
  return virtualAtRealBase +
         static_cast<uint64_t>(
             std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count());
}

// Module threads keep their windows, classes, queues, timers and hooks. The handle counter is not
// rewound either, so handles from before the reset are not handed out again by newHandle.
void Desktop::resetTestState() {
  log.clear();
  logBase = 0;
  logDropped = 0;
  logEnabled = true;
  failures.clear();
  destroyRules.clear();
  holds.clear();
  // Calls parked in enter wait on this; with the rules gone they go on once the lock is free.
  holdsChanged.notify_all();
  processes.clear();
  hostPid = static_cast<uint32_t>(getpid());
  hostImagePath = kDefaultHostImage;

  // Foreign windows go; windows of module threads stay with their owners.
  for (auto it = windows.begin(); it != windows.end();) {
    if (it->second.foreign && !it->second.desktop) {
      uintptr_t h = it->first;
      zorder.erase(std::remove(zorder.begin(), zorder.end(), h), zorder.end());
      if (activeWindow == h) activeWindow = 0;
      releaseWindowHandle(h);
      it = windows.erase(it);
    } else {
      ++it;
    }
  }
  windowsLostAtThreadExit = 0;
  winEvents.log.clear();
  winEvents.halfGone.clear();
  inputLog.clear();
  inputRoutingHeld = false;
  shownStacking.clear();
  keyboardFocus = 0;
  drawing.clear();
  surfaces.clear();
  dpiChangedRects.clear();
  std::fill(std::begin(asyncKeysDown), std::end(asyncKeysDown), false);
  cursorPos = {0, 0};
  buttons = 0;

  if (realTime) {
    // now() must be read while realTime is still set. Virtual time then continues from the real
    // value instead of falling back to where it stood before.
    virtualNow = now();
    realTime = false;
  }
  eventWaitsHeld = false;
  lowLevelHooksTimeoutMs = 1000;
  winEventsInWindowReads = false;

  monitors.clear();
  MonitorEntry m;
  m.handle = newHandle();
  m.rect = {0, 0, 1920, 1080};
  m.work = {0, 0, 1920, 1040};
  m.primary = true;
  m.device = u"\\\\.\\DISPLAY1";
  monitors.push_back(m);
  // The desktop window must follow the rebuilt primary monitor, as it does in setMonitors.
  windows[desktopWindow].rect = m.rect;
  screenColor = 0;
  screenLayers.clear();
  charWidth = 8;
  lineHeight = 16;
  dpi = 96;
  processAwareness = DpiUnaware;
  threadAwareness.clear();
  dpiCall = DpiCall::V2;
}

// ---- text ------------------------------------------------------------------

U16 u16FromWide(LPCWSTR text) {
  if (!text) return U16();
  const char16_t* p = reinterpret_cast<const char16_t*>(text);
  return U16(p);
}

U16 u16FromWide(LPCWSTR text, int count) {
  if (!text) return U16();
  // A negative count means NUL-terminated text. Otherwise exactly `count` units are copied,
  // embedded NULs included.
  if (count < 0) return u16FromWide(text);
  return U16(reinterpret_cast<const char16_t*>(text), static_cast<size_t>(count));
}

// Expects a code point below 0x110000 that is no surrogate; the caller sees to that. U+20AC takes
// the three-byte branch and becomes E2 82 AC.
static void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Lone surrogates become U+FFFD, or fail when strict.
bool utf16ToUtf8(const char16_t* s, size_t n, bool strict, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      // Each half carries 10 bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
      // extra ++i then skips the low half.
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      // On a strict failure `out` keeps what was converted before the bad unit.
      if (strict) return false;
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return true;
}

// Invalid sequences become U+FFFD, or fail when strict.
bool utf8ToUtf16(const unsigned char* s, size_t n, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    // `min` is the smallest value that needs the sequence's length. It rejects overlong forms such
    // as E0 80 80, which decodes to 0, below 0x800.
    uint32_t c = 0, min = 0;
    size_t extra = 0;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      // C0 and C1 are left out because they could only start overlong forms; they end in the
      // invalid branch with stray continuation bytes.
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07, extra = 3, min = 0x10000;
    } else {
      if (strict) return false;
      out += u'\uFFFD';
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) break;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      if (strict) return false;
      out += u'\uFFFD';
      // A broken sequence skips only the bytes that belonged to it: E2 82 41 gives one U+FFFD and
      // the 41 is then read as "A". A complete but forbidden one, such as ED A0 80, is skipped
      // whole.
      i += (k <= extra) ? k : extra + 1;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      // The reverse of the pairing in utf16ToUtf8: 0x1F600 less 0x10000 is 0xF600, which splits
      // into D83D and DE00.
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return true;
}

std::string utf8FromU16(const U16& s) {
  std::string out;
  utf16ToUtf8(s.data(), s.size(), false, out);
  return out;
}

U16 u16FromUtf8(const std::string& s) {
  U16 out;
  utf8ToUtf16(reinterpret_cast<const unsigned char*>(s.data()), s.size(), false, out);
  return out;
}

// Folds only a to z, so letters outside ASCII must match exactly.
bool equalsIgnoreCase(const U16& a, const U16& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = static_cast<char16_t>(x - 32);
    if (y >= u'a' && y <= u'z') y = static_cast<char16_t>(y - 32);
    if (x != y) return false;
  }
  return true;
}

std::string nameForLog(LPCWSTR name) {
  if (!name) return std::string();
  // Must be tested before the text is read, because such a value is a number and not an address.
  // The value 32512 is logged as "#32512".
  if (IS_INTRESOURCE(name)) return "#" + std::to_string(reinterpret_cast<uintptr_t>(name));
  return utf8FromU16(u16FromWide(name));
}

// ---- per-thread --------------------------------------------------------------

void setLastErrorValue(uint32_t error) { threadState.lastError = error; }

uint32_t currentThreadId() {
  // The id is drawn on first use and then kept. The atomic counter lets this run without the
  // desktop lock.
  if (threadState.tid == 0) threadState.tid = nextThreadId.fetch_add(4);
  return threadState.tid;
}

void ensureQueue(Desktop& d) {
  uint32_t tid = currentThreadId();
  if (!d.queues.count(tid)) {
    d.queues[tid].tid = tid;
    // Ties the queue to the thread's end: from here on the ThreadState destructor calls
    // onThreadExit.
    threadState.ownsQueue = true;
  }
}

void onThreadExit() {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  uint32_t tid = threadState.tid;
  for (auto it = d.windows.begin(); it != d.windows.end();) {
    Window& w = it->second;
    if (!w.foreign && w.tid == tid) {
      uintptr_t h = it->first;
      // The class's count of windows must fall with each one lost here, as the window is erased
      // without any message to its procedure.
      for (auto& c : d.classes)
        if (c.instance == w.instance && c.name == w.className) --c.windows;
      d.zorder.erase(std::remove(d.zorder.begin(), d.zorder.end(), h), d.zorder.end());
      if (d.activeWindow == h) d.activeWindow = 0;
      ++d.windowsLostAtThreadExit;
      d.releaseWindowHandle(h);
      it = d.windows.erase(it);
    } else {
      ++it;
    }
  }
  d.timers.erase(std::remove_if(d.timers.begin(), d.timers.end(),
                                [tid](const Timer& t) { return t.tid == tid; }),
                 d.timers.end());
  removeThreadHooks(d, tid);
  dropWinEventHooks(d, tid);
  auto q = d.queues.find(tid);
  if (q != d.queues.end()) {
    // Senders hold their own shared pointers, so the messages survive the erase of the queue; an
    // unanswered one keeps its result of 0.
    for (auto& s : q->second.sent) s->done = true;  // senders stop waiting
    d.queues.erase(q);
  }
  // Comes after all removals, so a woken waiter sees the thread's state already gone.
  d.changed.notify_all();
}

// ---- call log and failure injection ---------------------------------------

LogArg arg(const char* key, int64_t value) {
  LogArg a;
  a.key = key;
  a.number = value;
  return a;
}

LogArg arg(const char* key, const std::string& text) {
  LogArg a;
  a.key = key;
  a.isText = true;
  a.text = text;
  return a;
}

LogArg argHandle(const char* key, const void* handle) {
  // Handles are logged as signed numbers, so the pseudo handle of GetCurrentThread appears as -2.
  return arg(key, static_cast<int64_t>(reinterpret_cast<intptr_t>(handle)));
}

LogArg argWide(const char* key, LPCWSTR text) {
  // A null text is logged as the number 0, which keeps it distinct from an empty string.
  if (!text) return arg(key, static_cast<int64_t>(0));
  return arg(key, nameForLog(text));
}

// The steps run in a fixed order: hold, destroy, fail, log. Because a hold gives up the lock and a
// destroy rule removes a window, callers must look up windows after this returns, never before.
bool enter(Desktop& d, const char* api, std::vector<LogArg> args, const std::string& matchKey) {
  // A held call waits here, without the lock, until its rule goes.
  auto held = [&] {
    for (const HoldRule& h : d.holds)
      if (h.api == api && (!h.match || *h.match == matchKey) &&
          (h.thread == 0 || h.thread == currentThreadId()))
        return true;
    return false;
  };
  if (held()) {
    ++d.heldCalls;
    d.holdsChanged.notify_all();
    // Waits on the mutex itself, which the caller has locked through its own guard; it is locked
    // again on return, so that guard stays valid.
    d.holdsChanged.wait(d.mu, [&] { return !held(); });
    --d.heldCalls;
  }
  for (auto it = d.destroyRules.begin(); it != d.destroyRules.end(); ++it) {
    if (it->api != api) continue;
    if (it->match && *it->match != matchKey) continue;
    // A rule with skip = 2 acts on the third matching call. While it counts down, later rules are
    // still tried.
    if (it->skip > 0) {
      --it->skip;
      continue;
    }
    // Copied because the erase below ends the rule's life. At most one destroy rule fires per
    // call.
    uintptr_t hwnd = it->hwnd;
    d.destroyRules.erase(it);
    removeForeignWindow(d, hwnd);
    break;
  }
  bool fail = false;
  uint32_t error = 0;
  for (auto it = d.failures.begin(); it != d.failures.end(); ++it) {
    if (it->api != api) continue;
    if (it->match && *it->match != matchKey) continue;
    // With skip = 1 and count = 2, the first matching call passes, the next two fail and the rule
    // is removed. A rule that is still skipping ends the search, so later failure rules do not see
    // this call.
    if (it->skip > 0) {
      --it->skip;
      break;
    }
    fail = true;
    error = it->error;
    if (--it->count <= 0) d.failures.erase(it);
    break;
  }
  if (d.logEnabled) {
    CallRecord r;
    r.api = api;
    r.args = std::move(args);
    r.thread = currentThreadId();
    r.failed = fail;
    r.error = error;
    // Set by the first logged call, so atMicros counts real time from then on, even while the
    // desktop's clock is virtual.
    static const auto start = std::chrono::steady_clock::now();
    r.atMicros = uint64_t(std::chrono::duration_cast<std::chrono::microseconds>(
                              std::chrono::steady_clock::now() - start)
                              .count());
    d.log.push_back(std::move(r));
    if (d.log.size() > kLogLimit) {
      d.log.pop_front();
      // Moves with the dropped record so that logBase remains the sequence number of log.front().
      ++d.logBase;
      ++d.logDropped;
    }
  }
  // A call that passes leaves the thread's last error as it was.
  if (fail) setLastErrorValue(error);
  return fail;
}

// The lock is free again on return, so the caller must take it anew before touching desktop state.
bool enterUnlocked(const char* api, std::vector<LogArg> args, const std::string& matchKey) {
  Desktop& d = desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  return enter(d, api, std::move(args), matchKey);
}

}  // namespace win32sim

extern "C" {

DWORD WINAPI GetLastError(void) { return win32sim::threadState.lastError; }

VOID WINAPI SetLastError(DWORD error) { win32sim::threadState.lastError = error; }

DWORD WINAPI GetCurrentThreadId(void) { return win32sim::currentThreadId(); }

HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(intptr_t{-2}); }

BOOL WINAPI SetThreadPriority(HANDLE thread, int priority) {
  if (win32sim::enterUnlocked("SetThreadPriority", {win32sim::argHandle("thread", thread),
                                                    win32sim::arg("priority", priority)}))
    return FALSE;
  // Only the pseudo handle is accepted. The priority is logged and has no other effect.
  if (thread != GetCurrentThread()) {
    win32sim::setLastErrorValue(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

DWORD WINAPI GetCurrentProcessId(void) {
  auto& d = win32sim::desktop();
  // The lock is needed because resetTestState can write hostPid.
  std::lock_guard<std::mutex> lk(d.mu);
  return d.hostPid;
}

DWORD WINAPI GetTickCount(void) {
  auto& d = win32sim::desktop();
  std::lock_guard<std::mutex> lk(d.mu);
  // The 64-bit time is cut to 32 bits, so the count wraps to 0 after 4294967296 ms, about 49.7
  // days.
  return static_cast<DWORD>(d.now());
}

}  // extern "C"
