// Window watches: changes of windows, and of the foreground window, pushed to
// the script as the window manager reports them (WinEvents, out of context).
//
//   watchWindowChanges(ids, listener)  a watch id; listener(index, changes,
//                                      window, last) per change of a window
//                                      named by ids[index]; last: every
//                                      window of the watch has closed, and
//                                      the watch has ended
//   watchForegroundChanges(listener)   a watch id; listener(window) per
//                                      change of the foreground window
//   closeWatch(id)                     true if the watch was open
//
// The script layer (layer.js) makes the records; it keeps the ids as the
// caller gave them, so that a record's sourceId is that very string.
//
// Windows are followed by their full handles. An id may name a window by a
// shorter form that user32 takes too: only the low 32 bits of a handle count,
// and a handle whose upper 16 of those bits are 0 or 0xFFFF names the window
// in that slot of the handle table (the lower 16 bits; the upper are the
// slot's uniqueness count). WinEvents carry the full handle, so a watch looks
// the full one up when it opens, and compares handles by their low 32 bits.
//
// Threads:
//   - one hook thread per process, shared by every watch of every environment
//     (the main one and each Worker's). It is started by the first watch and
//     stopped by the last; it sets the WinEvent hooks, pumps messages (the
//     window manager calls the hook inside GetMessageW) and reads the window
//     each event names. It runs per-monitor DPI aware, as getWindows does.
//     There is no timer: a watch costs nothing while nothing changes.
//   - each environment's script thread: the watch functions, and the
//     deliveries. The hook thread records what changed in the watch's pending
//     state and, unless a delivery is already on its way, posts one through
//     the environment's thread-safe function; the delivery takes every
//     pending record of the environment at once. So records of one window
//     merge while the script is busy: at most one is pending per window, and
//     it describes the window as last read.
//
// One lock (Registry::lock) guards every watch, entry and environment state.
// No window is read while it is held: the hook thread notes an event under
// it, reads the window without it and records the change under it again; a
// new watch registers its windows under it, reads them without it and then
// settles them under it. Reads and comparisons stay in one order through the
// lock's sequence: the hook thread numbers each event as it takes it, a
// window's entry compares only reads of events numbered after the entry was
// settled, and an entry whose window had an event while the watch read it
// (the two reads may have crossed) has the hook thread read the window once
// more after settling, so that a change after the watch opened is never
// lost and no record goes back to an older state. The only call made under
// the lock is GetForegroundWindow, a foreground watch's starting point. The
// hook thread never waits for a script thread, and no script thread waits
// for the hook thread while holding the lock.
//
// Shutdown:
//   - close() takes the watch out of the registry at once; a delivery already
//     posted finds nothing of it, and a batch being delivered checks before
//     each listener call that its watch is still open, so no record reaches
//     the listener after close() has returned, also when a listener closes
//     another watch or its own.
//   - the hook thread is stopped (a thread message, then a join) only by a
//     script thread that holds the start/stop lock and has seen that no watch
//     is open; a new watch takes the same lock first, so it either finds the
//     thread running or starts a new one. A watch reading its windows is
//     open already, so the thread stays while it reads.
//   - an environment that goes away (a Worker ending, the main environment's
//     normal teardown) closes its watches in a cleanup hook, added after its
//     thread-safe function so that it runs first: from then on the hook thread
//     posts nothing to that function, and the function is released. At
//     process.exit() no cleanup hook runs; the hook thread, which is the
//     module's own and no libuv pool thread, holds nothing up and ends with
//     the process. The registry is never destroyed, so no thread object is
//     destroyed while its thread runs.
#include <windows.h>

#include <chrono>
#include <cstdint>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

#include <napi.h>

#include "capture-sources.h"
#include "geometry.h"
#include "message_thread.h"
#include "module.h"
#include "per_monitor_dpi.h"
#include "recordable_windows.h"
#include "rect_util.h"
#include "report_uncaught.h"
#include "script_errors.h"

namespace velquist {

namespace {

// What changed since the last record of a window; listed in this order.
enum Change : uint32_t {
  kMoved = 1u << 0,
  kResized = 1u << 1,
  kMinimized = 1u << 2,
  kMaximized = 1u << 3,
  kRestored = 1u << 4,
  kShown = 1u << 5,
  kHidden = 1u << 6,
  kTitle = 1u << 7,
  kCloaked = 1u << 8,
  kUncloaked = 1u << 9,
  kClosed = 1u << 10,
};
const char* const kChangeNames[] = {"moved",    "resized",   "minimized", "maximized",
                                    "restored", "shown",     "hidden",    "title",
                                    "cloaked",  "uncloaked", "closed"};

// The events the hook thread asks for, in as few narrow ranges as cover them
// (a wide range would bring every value and selection change of every
// application to the thread). MINIMIZESTART / END and FOREGROUND say nothing
// the record does not show; they are asked for because some systems send them
// where they send no LOCATIONCHANGE.
struct EventRange {
  DWORD min, max;
};
const EventRange kEventRanges[] = {
    {EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND},
    {EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND},
    {EVENT_OBJECT_DESTROY, EVENT_OBJECT_HIDE},
    {EVENT_OBJECT_LOCATIONCHANGE, EVENT_OBJECT_NAMECHANGE},
    {EVENT_OBJECT_CLOAKED, EVENT_OBJECT_UNCLOAKED},
};
constexpr size_t kEventRangeCount = sizeof kEventRanges / sizeof kEventRanges[0];

// Tells the hook thread to unhook and end.
// Tells the hook thread to read the windows of Registry::rereads once more.
constexpr UINT kRereadMessage = WM_APP + 0x1D;

// The changes an event names by itself; the rest come from comparing records.
uint32_t changesNamedBy(DWORD event) {
  switch (event) {
    case EVENT_OBJECT_SHOW:
      return kShown;
    case EVENT_OBJECT_HIDE:
      return kHidden;
    case EVENT_OBJECT_NAMECHANGE:
      return kTitle;
    case EVENT_OBJECT_CLOAKED:
      return kCloaked;
    case EVENT_OBJECT_UNCLOAKED:
      return kUncloaked;
    default:
      return 0;
  }
}

// What differs between two reads of one window. A minimized window's
// rectangle is a placeholder (-32000, -32000 on Windows), so minimizing and
// restoring from it say "minimized" / "restored", not "moved" or "resized".
uint32_t changesBetween(const WindowRecord& before, const WindowRecord& after) {
  uint32_t changes = 0;
  if (!before.minimized && !after.minimized) {
    const RECT& a = before.bounds;
    const RECT& b = after.bounds;
    if (a.left != b.left || a.top != b.top) changes |= kMoved;
    // 64 bits: edges far apart must not overflow.
    if (rectWidth(a) != rectWidth(b) || rectHeight(a) != rectHeight(b)) {
      changes |= kResized;
    }
  }
  if (!before.minimized && after.minimized) changes |= kMinimized;
  if (!before.maximized && after.maximized) changes |= kMaximized;
  if ((before.minimized && !after.minimized) ||
      (before.maximized && !after.maximized && !after.minimized)) {
    changes |= kRestored;
  }
  if (!before.visible && after.visible) changes |= kShown;
  if (before.visible && !after.visible) changes |= kHidden;
  if (before.title != after.title) changes |= kTitle;
  if (!before.cloaked && after.cloaked) changes |= kCloaked;
  if (before.cloaked && !after.cloaked) changes |= kUncloaked;
  return changes;
}

// A window as a watch sees it: read, and still there. A destroyed window's
// handle can still answer for a moment after EVENT_OBJECT_DESTROY was raised
// (measured under Wine: process id 0, no class name); no live window has
// process id 0.
bool readLiveWindow(HWND window, WindowRecord& record, const WindowRecord* known = nullptr) {
  return window != nullptr && readWindow(window, std::string(), record, known) &&
         record.ownerPid != 0;
}

// What identifies a window among handles: the low 32 bits (a 64-bit handle
// is a 32-bit one, sign- or zero-extended).
uint32_t handleKey(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// The handle table's slot: the low 16 bits.
uint32_t handleSlot(HWND window) { return handleKey(window) & 0xFFFF; }

// A handle without its uniqueness count (0 or 0xFFFF in the high word),
// which user32 takes as the window in that slot.
bool isShortForm(HWND given) {
  const uint32_t uniqueness = handleKey(given) >> 16;
  return uniqueness == 0 || uniqueness == 0xFFFF;
}

// Whether `full`, a window's own handle, is the window that `given` names:
// the same slot, and the same uniqueness count unless `given` is a short form.
bool namesWindow(HWND given, HWND full) {
  if (handleSlot(given) != handleSlot(full)) return false;
  return isShortForm(given) || handleKey(given) == handleKey(full);
}

BOOL CALLBACK collectWindowHandle(HWND window, LPARAM data) {
  reinterpret_cast<std::vector<HWND>*>(data)->push_back(window);
  return TRUE;
}

// The full handles of the windows that ids name. A full form is its own (its
// low 32 bits); a short form is looked up among the top-level windows (one
// enumeration for all of them), else among the children of its parent. Null
// for an id that names no window. Throws std::bad_alloc.
std::vector<HWND> fullHandlesOf(const std::vector<HWND>& given) {
  std::vector<HWND> full(given.size(), nullptr);
  std::unordered_map<uint32_t, HWND> topLevel;  // slot -> handle
  bool enumerated = false;
  for (size_t i = 0; i < given.size(); ++i) {
    HWND window = given[i];
    if (window == nullptr) continue;
    if (!isShortForm(window)) {
      full[i] = reinterpret_cast<HWND>(static_cast<uintptr_t>(handleKey(window)));
      continue;
    }
    if (!enumerated) {
      for (HWND w : addon_common::topLevelWindows()) topLevel.emplace(handleSlot(w), w);
      enumerated = true;
    }
    auto found = topLevel.find(handleSlot(window));
    if (found != topLevel.end() && namesWindow(window, found->second)) {
      full[i] = found->second;
      continue;
    }
    HWND parent = GetAncestor(window, GA_PARENT);
    if (parent == nullptr || parent == GetDesktopWindow()) continue;
    std::vector<HWND> children;
    EnumChildWindows(parent, collectWindowHandle, reinterpret_cast<LPARAM>(&children));
    for (HWND child : children) {
      if (namesWindow(window, child)) {
        full[i] = child;
        break;
      }
    }
  }
  return full;
}

// No read yet compared: the entry is being settled.
constexpr uint64_t kUnsettled = UINT64_MAX;

// One window of a watchWindows watch.
struct Entry {
  HWND given = nullptr;   // the handle as the id gives it, as records show it
  HWND handle = nullptr;  // the window's full handle, read through
  uint32_t key = 0;       // handleKey(handle)
  WindowRecord seen;      // the last read, sent or pending
  uint32_t pending = 0;   // changes the script has not taken yet
  std::shared_ptr<const WindowRecord> pendingRecord;  // null once closed
  bool closed = false;                                // "closed" recorded: nothing more comes
  uint64_t settled = kUnsettled;                      // reads of events numbered above this count
};

struct EnvState;

struct Watch {
  uint64_t id = 0;
  EnvState* environment = nullptr;
  bool foreground = false;
  std::vector<Entry> entries;     // watchWindows
  HWND seenForeground = nullptr;  // watchForeground: the last one recorded
  bool foregroundPending = false;
  std::shared_ptr<const WindowRecord> foregroundRecord;  // null: no window
  // Created, called and deleted on the environment's script thread only.
  Napi::FunctionReference listener;
};

struct EnvState {
  napi_env env = nullptr;
  napi_threadsafe_function deliveries = nullptr;
  bool deliveryPosted = false;
  int openWatches = 0;
};

struct WatchedWindow {
  int entries = 0;         // open entries of this window
  uint64_t lastEvent = 0;  // the number of the last event taken for it
};

struct Registry {
  std::mutex lock;
  std::map<uint64_t, std::unique_ptr<Watch>> watches;  // the open ones
  std::map<napi_env, EnvState*> environments;
  std::unordered_map<uint32_t, WatchedWindow> watchedWindows;  // by handleKey
  int foregroundWatches = 0;
  uint64_t nextId = 1;
  uint64_t sequence = 0;      // numbers events and registrations
  std::vector<HWND> rereads;  // windows the hook thread reads once more
  bool rereadPosted = false;

  // Starting and stopping the hook thread; taken before `lock`, never by the
  // hook thread.
  std::mutex lifecycle;
  MessageThread hookThread;
  DWORD hookThreadId = 0;                              // while it runs; read under `lock` too
  HWINEVENTHOOK winEventHooks[kEventRangeCount] = {};  // the hook thread's
};

Registry& registry() {
  // Never destroyed: the hook thread may still run while the process exits.
  static Registry* const instance = new Registry;
  return *instance;
}

void forgetWindow(Registry& r, uint32_t key) {
  auto it = r.watchedWindows.find(key);
  if (it != r.watchedWindows.end() && --it->second.entries == 0) r.watchedWindows.erase(it);
}

// ---------------------------------------------------------------------------
// Hook thread

// Posts a delivery to the environment unless one is on its way. Under lock.
void postDelivery(EnvState& environment) {
  if (environment.deliveryPosted) return;
  environment.deliveryPosted = napi_call_threadsafe_function(environment.deliveries, nullptr,
                                                             napi_tsfn_nonblocking) == napi_ok;
}

// The last read of a settled entry for the window, if any. Under lock.
const WindowRecord* lastRead(Registry& r, uint32_t key) {
  for (auto& [id, watch] : r.watches) {
    for (const Entry& entry : watch->entries) {
      if (entry.key == key && !entry.closed && entry.settled != kUnsettled) return &entry.seen;
    }
  }
  return nullptr;
}

// Records what event `number` found of the window: `now` when present, else
// it has closed. Under lock.
void recordWindowChange(Registry& r, uint64_t number, DWORD event, uint32_t key, bool present,
                        const WindowRecord& now) {
  for (auto& [id, watch] : r.watches) {
    if (watch->foreground) continue;
    for (Entry& entry : watch->entries) {
      if (entry.key != key || entry.closed) continue;
      // Unsettled, or a read that may have crossed the watch's own.
      if (entry.settled == kUnsettled || number <= entry.settled) continue;
      uint32_t changes = kClosed;
      if (present) {
        changes = changesNamedBy(event) | changesBetween(entry.seen, now);
        if (changes == 0) continue;
        entry.seen = now;
        auto record = std::make_shared<WindowRecord>(now);
        record->handle = entry.given;
        entry.pendingRecord = std::move(record);
      } else {
        entry.closed = true;
        entry.pendingRecord.reset();
        forgetWindow(r, key);
      }
      entry.pending |= changes;
      postDelivery(*watch->environment);
    }
  }
}

void recordForegroundChange(Registry& r, HWND window,
                            const std::shared_ptr<const WindowRecord>& record) {
  for (auto& [id, watch] : r.watches) {
    if (!watch->foreground || watch->seenForeground == window) continue;
    watch->seenForeground = window;
    watch->foregroundPending = true;
    watch->foregroundRecord = record;
    postDelivery(*watch->environment);
  }
}

// One event (0: a read asked for by a new watch) of `window`: noted under the
// lock, the window read without it, the change recorded under it.
void handleWindowEvent(DWORD event, HWND window) {
  Registry& r = registry();
  try {
    const bool foregroundEvent = event == EVENT_SYSTEM_FOREGROUND;
    const uint32_t key = handleKey(window);
    bool foreground = false, watched = false;
    uint64_t number = 0;
    std::unique_ptr<WindowRecord> known;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      foreground = foregroundEvent && r.foregroundWatches > 0;
      auto it = window != nullptr ? r.watchedWindows.find(key) : r.watchedWindows.end();
      watched = it != r.watchedWindows.end();
      if (!foreground && !watched) return;
      number = ++r.sequence;
      if (watched) {
        it->second.lastEvent = number;
        // The owner's name comes from the last read while its process is the
        // same (opening the process for each of a drag's moves would cost
        // the most).
        if (const WindowRecord* last = lastRead(r, key))
          known = std::make_unique<WindowRecord>(*last);
      }
    }
    // Each event reads the window once for every watch that follows it.
    std::shared_ptr<const WindowRecord> foregroundRecord;
    if (foreground) {
      WindowRecord now;
      if (readLiveWindow(window, now)) {
        now.sourceId = windowSourceId(window);
        foregroundRecord = std::make_shared<const WindowRecord>(std::move(now));
      }
    }
    WindowRecord now;
    const bool present =
        watched && event != EVENT_OBJECT_DESTROY && readLiveWindow(window, now, known.get());
    std::lock_guard<std::mutex> guard(r.lock);
    if (foreground) recordForegroundChange(r, window, foregroundRecord);
    if (watched) recordWindowChange(r, number, event, key, present, now);
  } catch (const std::bad_alloc&) {
    // The event is dropped; the next one compares with the last record.
  }
}

// Out-of-context events reach the hook thread wherever it waits for the
// system, not only in GetMessageW: under Wine 10 the next event was called
// from inside IsWindowVisible of another process's window, read for the
// event before it. Such an event is kept and handled after the one in
// progress, by the same call, so that records follow the events' order.
thread_local std::vector<std::pair<DWORD, HWND>>* eventsDuringEvent = nullptr;

void handleInOrder(DWORD event, HWND window) {
  if (eventsDuringEvent != nullptr) {
    try {
      eventsDuringEvent->emplace_back(event, window);
    } catch (const std::bad_alloc&) {
      // Dropped, as above.
    }
    return;
  }
  std::vector<std::pair<DWORD, HWND>> later;
  eventsDuringEvent = &later;
  handleWindowEvent(event, window);
  // Handling one may bring more; each is copied out before it is handled.
  for (size_t i = 0; i < later.size(); ++i) {
    const std::pair<DWORD, HWND> next = later[i];
    handleWindowEvent(next.first, next.second);
  }
  eventsDuringEvent = nullptr;
}

void CALLBACK onWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG object, LONG child, DWORD,
                         DWORD) {
  // Only the window objects themselves: not their client areas, carets,
  // cursors or child elements.
  if (object != OBJID_WINDOW || child != CHILDID_SELF) return;
  if (window == nullptr && event != EVENT_SYSTEM_FOREGROUND) return;
  handleInOrder(event, window);
}

// The reads new watches asked for.
void rereadWindows() {
  Registry& r = registry();
  std::vector<HWND> windows;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    windows.swap(r.rereads);
    r.rereadPosted = false;
  }
  for (HWND window : windows) handleInOrder(0, window);
}

// The WinEvent hooks, on the hook thread: 0, or the error of the hook that
// failed (none is left then).
DWORD setWinEventHooks(HWINEVENTHOOK (&hooks)[kEventRangeCount]) {
  for (size_t i = 0; i < kEventRangeCount; ++i) {
    hooks[i] = SetWinEventHook(kEventRanges[i].min, kEventRanges[i].max, nullptr, onWinEvent, 0, 0,
                               WINEVENT_OUTOFCONTEXT);
    if (hooks[i] == nullptr) {
      DWORD error = GetLastError();
      for (size_t j = 0; j < i; ++j) UnhookWinEvent(hooks[j]);
      return error != 0 ? error : ERROR_INVALID_FUNCTION;
    }
  }
  return 0;
}

// Under r.lifecycle. Throws Napi::Error.
void ensureHookThread(Napi::Env env, Registry& r) {
  if (r.hookThread.running()) return;
  MessageThread::Work work;
  DWORD error = 0;
  try {
    work.setUp = [&r] { return setWinEventHooks(r.winEventHooks); };
    work.threadMessage = [](const MSG& msg) {
      if (msg.message == kRereadMessage) rereadWindows();
    };
    work.tearDown = [&r] {
      for (HWINEVENTHOOK hook : r.winEventHooks) UnhookWinEvent(hook);
    };
    error = r.hookThread.start(std::move(work));
  } catch (const std::system_error& failure) {
    throw Napi::Error::New(
        env, std::string("watch: the hook thread could not start (") + failure.what() + ")");
  }
  if (error != 0) {
    throw addon_common::platformError(env, "ERR_VELQUIST_PLATFORM", "SetWinEventHook", error);
  }
  std::lock_guard<std::mutex> guard(r.lock);
  r.hookThreadId = r.hookThread.id();
}

// Stops the hook thread once no watch is open. Script threads only.
void releaseHookThreadIfIdle() noexcept {
  Registry& r = registry();
  std::lock_guard<std::mutex> lifecycle(r.lifecycle);
  {
    std::lock_guard<std::mutex> guard(r.lock);
    if (!r.hookThread.running() || !r.watches.empty()) return;
    r.hookThreadId = 0;
  }
  r.hookThread.stop();
}

// ---------------------------------------------------------------------------
// Script side

// Takes an open watch out of the registry; the caller deletes it on the
// watch's script thread (its listener reference). Under lock.
std::unique_ptr<Watch> takeWatch(Registry& r, uint64_t id) {
  auto it = r.watches.find(id);
  if (it == r.watches.end()) return nullptr;
  std::unique_ptr<Watch> watch = std::move(it->second);
  r.watches.erase(it);
  if (watch->foreground) --r.foregroundWatches;
  for (const Entry& entry : watch->entries) {
    if (!entry.closed) forgetWindow(r, entry.key);
  }
  --watch->environment->openWatches;
  return watch;
}

// Closes a watch of the calling environment; false if it was not open.
bool closeWatchFrom(napi_env env, uint64_t id) {
  Registry& r = registry();
  std::unique_ptr<Watch> watch;
  bool lastOfEnvironment = false;
  EnvState* environment = nullptr;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.watches.find(id);
    if (it == r.watches.end() || it->second->environment->env != env) return false;
    watch = takeWatch(r, id);
    environment = watch->environment;
    lastOfEnvironment = environment->openWatches == 0;
  }
  // An environment with no open watch does not keep its event loop alive.
  if (lastOfEnvironment) napi_unref_threadsafe_function(env, environment->deliveries);
  watch.reset();
  releaseHookThreadIfIdle();
  return true;
}

Napi::Value changesArray(Napi::Env env, uint32_t changes) {
  Napi::Array array = Napi::Array::New(env);
  uint32_t index = 0;
  for (uint32_t bit = 0; bit < sizeof kChangeNames / sizeof kChangeNames[0]; ++bit) {
    if ((changes & (1u << bit)) != 0) array.Set(index++, Napi::String::New(env, kChangeNames[bit]));
  }
  return array;
}

struct Delivery {
  uint64_t watch = 0;
  uint32_t index = 0;    // watchWindows: the entry's place among the ids
  uint32_t changes = 0;  // watchWindows; 0 for the foreground
  std::shared_ptr<const WindowRecord> record;
  bool lastOfWatch = false;  // every window of the watch has closed
};

// Runs on the script thread for each posted delivery; env is null while the
// function is taken down, and then nothing is called.
void deliver(napi_env env, napi_value, void* context, void*) noexcept {
  if (env == nullptr) return;
  auto* environment = static_cast<EnvState*>(context);
  Registry& r = registry();
  std::vector<Delivery> batch;
  try {
    std::lock_guard<std::mutex> guard(r.lock);
    environment->deliveryPosted = false;
    for (auto& [id, watch] : r.watches) {
      if (watch->environment != environment) continue;
      if (watch->foreground) {
        if (!watch->foregroundPending) continue;
        watch->foregroundPending = false;
        batch.push_back({id, 0, 0, std::move(watch->foregroundRecord), false});
        continue;
      }
      bool allClosed = true;
      for (size_t index = 0; index < watch->entries.size(); ++index) {
        Entry& entry = watch->entries[index];
        allClosed = allClosed && entry.closed;
        if (entry.pending == 0) continue;
        batch.push_back({id, static_cast<uint32_t>(index), entry.pending,
                         std::move(entry.pendingRecord), false});
        entry.pending = 0;
      }
      if (allClosed && !batch.empty() && batch.back().watch == id) batch.back().lastOfWatch = true;
    }
  } catch (const std::bad_alloc&) {
    // What was taken is delivered; the rest waits for the next change.
  }

  for (Delivery& delivery : batch) {
    Watch* watch = nullptr;
    {
      std::lock_guard<std::mutex> guard(r.lock);
      auto it = r.watches.find(delivery.watch);
      if (it != r.watches.end()) watch = it->second.get();
    }
    // Closed meanwhile (by an earlier listener call of this batch). Only this
    // thread closes the watches of this environment, so `watch` stays valid
    // until this listener call returns.
    if (watch == nullptr) continue;
    try {
      Napi::Env scriptEnv(env);
      Napi::HandleScope scope(scriptEnv);
      Napi::Value window = delivery.record ? Napi::Value(windowObject(scriptEnv, *delivery.record))
                                           : scriptEnv.Null();
      // The listener may close its own watch, which deletes the reference.
      Napi::Function listener = watch->listener.Value();
      if (watch->foreground) {
        listener.Call({window});
      } else {
        listener.Call({Napi::Number::New(scriptEnv, delivery.index),
                       changesArray(scriptEnv, delivery.changes), window,
                       Napi::Boolean::New(scriptEnv, delivery.lastOfWatch)});
      }
    } catch (const Napi::Error& error) {
      // Reported as uncaught; the watch goes on.
      reportUncaught(env, error);
    } catch (...) {
    }
    // A watch whose windows have all closed has nothing more to say.
    if (delivery.lastOfWatch) closeWatchFrom(env, delivery.watch);
  }
}

void finalizeEnvironment(napi_env, void* data, void*) noexcept {
  delete static_cast<EnvState*>(data);
}

// The environment goes away: its watches close, and its function is released
// before the function's own teardown (this hook was added after it).
void onEnvironmentTeardown(void* data) noexcept {
  auto* environment = static_cast<EnvState*>(data);
  Registry& r = registry();
  std::vector<std::unique_ptr<Watch>> closed;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<uint64_t> ids;
    for (const auto& [id, watch] : r.watches) {
      if (watch->environment == environment) ids.push_back(id);
    }
    for (uint64_t id : ids) closed.push_back(takeWatch(r, id));
    r.environments.erase(environment->env);
  }
  closed.clear();
  releaseHookThreadIfIdle();
  napi_release_threadsafe_function(environment->deliveries, napi_tsfn_abort);
}

// The calling environment's state, made with its first watch. Under lock.
EnvState* environmentOf(Napi::Env env, Registry& r) {
  auto it = r.environments.find(env);
  if (it != r.environments.end()) return it->second;
  auto environment = std::make_unique<EnvState>();
  environment->env = env;
  napi_value name;
  if (napi_create_string_utf8(env, "velquist.watch", NAPI_AUTO_LENGTH, &name) != napi_ok ||
      napi_create_threadsafe_function(env, nullptr, nullptr, name, 0, 1, environment.get(),
                                      finalizeEnvironment, environment.get(), deliver,
                                      &environment->deliveries) != napi_ok) {
    throw Napi::Error::New(env);
  }
  EnvState* state = environment.release();
  if (napi_add_env_cleanup_hook(env, onEnvironmentTeardown, state) != napi_ok) {
    napi_release_threadsafe_function(state->deliveries, napi_tsfn_abort);
    throw Napi::Error::New(env);
  }
  // Unreferenced until a watch opens.
  napi_unref_threadsafe_function(env, state->deliveries);
  r.environments[env] = state;
  return state;
}

// Registers a watch made on the script thread, its entries unsettled: the
// hook thread runs first and takes note of their windows' events from here
// on, so that no change after the reads that follow is missed. Under
// r.lifecycle. Throws Napi::Error and std::bad_alloc; on a throw nothing is
// registered.
uint64_t registerWatch(Napi::Env env, Registry& r, std::unique_ptr<Watch> watch,
                       const std::vector<HWND>& given, const std::vector<HWND>& full,
                       EnvState*& environment, bool& firstOfEnvironment, uint64_t& registered) {
  ensureHookThread(env, r);
  for (size_t i = 0; i < given.size(); ++i) {
    Entry entry;
    entry.given = given[i];
    entry.handle = full[i];
    entry.key = handleKey(full[i]);
    if (full[i] == nullptr) {
      // An id that names no window: one "closed" record, at once.
      entry.closed = true;
      entry.pending = kClosed;
    }
    watch->entries.push_back(std::move(entry));
  }
  std::lock_guard<std::mutex> guard(r.lock);
  environment = environmentOf(env, r);
  // One call, which reads no window.
  if (watch->foreground) watch->seenForeground = GetForegroundWindow();
  const uint64_t id = r.nextId;
  size_t counted = 0;
  try {
    for (const Entry& entry : watch->entries) {
      if (!entry.closed) ++r.watchedWindows[entry.key].entries;
      ++counted;
    }
    r.watches[id] = std::move(watch);
  } catch (const std::bad_alloc&) {
    for (size_t i = 0; i < counted; ++i) {
      if (!watch->entries[i].closed) forgetWindow(r, watch->entries[i].key);
    }
    throw;
  }
  Watch& added = *r.watches[id];
  ++r.nextId;
  added.id = id;
  added.environment = environment;
  if (added.foreground) ++r.foregroundWatches;
  registered = ++r.sequence;
  firstOfEnvironment = environment->openWatches++ == 0;
  return id;
}

// Reads the windows of a registered watch without the lock, then settles its
// entries under it: the reads become the baselines, a window gone meanwhile
// is "closed", and a window that had an event since the registration (whose
// read may have crossed this one) is read once more by the hook thread.
// Throws std::bad_alloc.
void settleWatch(Registry& r, uint64_t id, const std::vector<HWND>& full, uint64_t registered,
                 DWORD hookThreadId) {
  std::vector<WindowRecord> reads(full.size());
  std::vector<char> present(full.size(), 0);
  {
    PerMonitorDpiScope dpi;
    for (size_t i = 0; i < full.size(); ++i) {
      present[i] = full[i] != nullptr && readLiveWindow(full[i], reads[i]);
    }
  }
  bool post = false;
  {
    std::lock_guard<std::mutex> guard(r.lock);
    auto it = r.watches.find(id);
    if (it == r.watches.end()) return;
    Watch& watch = *it->second;
    r.rereads.reserve(r.rereads.size() + full.size());
    bool anyPending = false;
    for (size_t i = 0; i < watch.entries.size(); ++i) {
      Entry& entry = watch.entries[i];
      if (entry.closed) {
        anyPending = true;
        continue;
      }
      entry.settled = r.sequence;
      if (!present[i]) {
        entry.closed = true;
        entry.pending |= kClosed;
        entry.pendingRecord.reset();
        forgetWindow(r, entry.key);
        anyPending = true;
        continue;
      }
      entry.seen = std::move(reads[i]);
      auto watched = r.watchedWindows.find(entry.key);
      if (watched != r.watchedWindows.end() && watched->second.lastEvent > registered) {
        r.rereads.push_back(entry.handle);
      }
    }
    if (anyPending) postDelivery(*watch.environment);
    if (!r.rereads.empty() && !r.rereadPosted) post = r.rereadPosted = true;
  }
  if (!post) return;
  // The queue exists while the thread runs (this watch keeps it running); a
  // full queue refuses the post for a while.
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (PostThreadMessageW(hookThreadId, kRereadMessage, 0, 0)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::lock_guard<std::mutex> guard(r.lock);
  r.rereadPosted = false;
}

Napi::Value openWatch(Napi::Env env, std::unique_ptr<Watch> watch, const std::vector<HWND>& given) {
  Registry& r = registry();
  uint64_t id = 0;
  uint64_t registered = 0;
  EnvState* environment = nullptr;
  bool firstOfEnvironment = false;
  DWORD hookThreadId = 0;
  const bool foreground = watch->foreground;
  std::vector<HWND> full;
  try {
    full = fullHandlesOf(given);
    std::lock_guard<std::mutex> lifecycle(r.lifecycle);
    id = registerWatch(env, r, std::move(watch), given, full, environment, firstOfEnvironment,
                       registered);
    hookThreadId = r.hookThreadId;
  } catch (const std::bad_alloc&) {
    // A hook thread started for this watch alone goes again.
    releaseHookThreadIfIdle();
    throw Napi::Error::New(env, "out of memory");
  } catch (...) {
    releaseHookThreadIfIdle();
    throw;
  }
  if (firstOfEnvironment) napi_ref_threadsafe_function(env, environment->deliveries);
  if (!foreground) {
    try {
      settleWatch(r, id, full, registered, hookThreadId);
    } catch (const std::bad_alloc&) {
      closeWatchFrom(env, id);
      throw Napi::Error::New(env, "out of memory");
    }
  }
  return Napi::Number::New(env, static_cast<double>(id));
}

}  // namespace

Napi::Value watchWindowChanges(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  const char* const function = "watchWindowChanges";
  const Napi::Array ids = sourceIdArray(env, info[0], function);
  if (!info[1].IsFunction()) {
    throw addon_common::argTypeError(env, "watchWindowChanges: listener must be a function");
  }
  std::vector<HWND> handles;
  for (const std::string& id : sourceIdStrings(env, ids, function)) {
    handles.push_back(handleOfSourceId(id));
  }
  auto watch = std::make_unique<Watch>();
  watch->listener = Napi::Persistent(info[1].As<Napi::Function>());
  return openWatch(env, std::move(watch), handles);
}

Napi::Value watchForegroundChanges(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsFunction()) {
    throw addon_common::argTypeError(env, "watchForegroundChanges: listener must be a function");
  }
  auto watch = std::make_unique<Watch>();
  watch->foreground = true;
  watch->listener = Napi::Persistent(info[0].As<Napi::Function>());
  return openWatch(env, std::move(watch), {});
}

Napi::Value closeWatch(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  if (!info[0].IsNumber()) throw addon_common::argTypeError(env, "closeWatch: id must be a number");
  const double id = info[0].As<Napi::Number>().DoubleValue();
  if (!(id >= 1 && id <= 9007199254740991.0)) return Napi::Boolean::New(env, false);
  return Napi::Boolean::New(env, closeWatchFrom(env, static_cast<uint64_t>(id)));
}

}  // namespace velquist
