// tintaro: interactive screen color picker for Node-API hosts on Windows.
//
// One pick, of a color (startTintaro) or of a region, window or monitor
// (startRegionPick), runs on four threads (a region pick five) that meet in
// the Tintaro object (pick.h):
//   - the script thread (this file): startTintaro, stopTintaro, the listener
//     calls (OnProgress), the completion callback, and the pick's end (the
//     thread-safe function's finalizer, or the environment's cleanup hook at
//     teardown);
//   - the worker thread (Execute, this file), which the module owns: starts
//     the picker UI thread, sleeps on an auto-reset event and forwards each
//     handed-over record to the script thread through a thread-safe function;
//   - the picker UI thread (runPickerLoop), working from the screen copy
//     (screen-copy.cpp). A color pick: the mask and preview windows, their
//     procedures and the message loop (picker-windows.cpp), the 100 ms tick
//     that samples and fits the mask (sampling.cpp), the preview's size and
//     place (preview-placement.cpp), painting (painting.cpp,
//     preview-drawing.cpp). A region pick: an overlay over each monitor, the
//     windows on offer, the loop and the layout followed (region-overlay.cpp),
//     moves, buttons and keys and what they select (region-input.cpp, by the
//     rules of region-selection.cpp), painting (region-painting.cpp, with the
//     magnifier of preview-drawing.cpp). Both: the UI side of the hand-over
//     to the worker (handover.cpp); the selection becomes a script object on
//     the script thread (region-result.cpp);
//   - a region pick's copy thread (RegionCopier, region-overlay.cpp), which
//     takes the screen copy and each monitor's dimmed copy while the UI
//     thread makes the overlays, and is joined before they are shown;
//   - the hook thread (input-hooks.cpp), a message thread of its own
//     (addon-common/message_thread.h) for the low-level hooks that take the
//     pick's input outside its windows (a region pick's every button) and
//     post it to the mask or the first overlay.
//
// The UI thread runs per-monitor DPI aware where the platform lets it, so that
// it works in physical pixels, and copies the screen before the mask goes up:
// the mask shows that copy (the screen stays frozen for the pick) and every
// sample reads it.
//
// The worker is not a libuv pool thread on purpose: at process.exit() or a
// fatal exception libuv joins its pool threads before any cleanup runs, and a
// terminating worker_threads Worker waits for its pool work before its cleanup
// hooks, so a pick waiting on a pool thread would hold either up until the
// user clicks. A thread of the module's own ends with the process; when only
// the environment goes away (a Worker ends), its cleanup hook closes the mask
// and joins the threads.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <exception>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../addon-common/napi_static_module.h"
#include "../../addon-common/script_errors.h"
#include "pick.h"
#include "picker-ui.h"
#include "report_uncaught.h"

namespace tintaro {

namespace {

// One pick per process, whatever the thread or environment that asks.
// startTintaro claims it with a compare-and-swap before it reads any argument;
// only its owner releases it: the pick (after its completion callback, or when
// its environment goes away), or the call that claimed it and then failed.
// The process-wide state below is used by one pick at a time under it: the
// next pick can claim the mark only after the last one's UI thread was joined.
std::atomic<bool> pickerBusy{false};

// Progress lines come from the script thread and the worker thread: each is
// one write of its text and line end under a lock, then a flush, so lines
// never mix. A line that cannot be written is dropped.
void logLine(const char* text) noexcept {
  // Never destroyed: a thread may still log while the process exits.
  static std::mutex* const lock = new std::mutex;
  try {
    std::string line(text);
    line += '\n';
    std::lock_guard<std::mutex> guard(*lock);
    std::cout.write(line.data(), static_cast<std::streamsize>(line.size()));
    std::cout.flush();
  } catch (...) {
  }
}

// Claims the busy mark for the call that constructs it; gives it back when
// the call leaves early (refused options, an exception) unless handed over.
class BusyClaim {
 public:
  BusyClaim() {
    bool expected = false;
    held_ = pickerBusy.compare_exchange_strong(expected, true, std::memory_order_acquire);
  }
  ~BusyClaim() {
    if (held_) pickerBusy.store(false, std::memory_order_release);
  }
  BusyClaim(const BusyClaim&) = delete;
  BusyClaim& operator=(const BusyClaim&) = delete;
  bool held() const { return held_; }
  void handOver() { held_ = false; }

 private:
  bool held_ = false;
};

// The pick that stopTintaro can end, with the environment that started it.
// Script threads of several environments (Workers) read it, hence the lock;
// only the owning environment's thread sets, clears or uses the pick.
std::mutex stoppableLock;
Tintaro* stoppablePick = nullptr;
napi_env stoppableEnv = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// Worker (script thread and worker thread)

Tintaro* Tintaro::create(Napi::Env env, const Napi::Function& onDone,
                         const Napi::Function& listener, const PickOptions& options) {
  std::unique_ptr<Tintaro> pick(new Tintaro(listener, options));
  pick->receiver = Napi::Persistent(Napi::Object::New(env));
  Napi::Object resource = Napi::Object::New(env);
  Napi::String resourceName = Napi::String::New(env, "generic");
  // Unlimited queue, one thread (the worker). The completion callback is the
  // function's own callback, so Node-API checks that it is a function.
  napi_status status =
      napi_create_threadsafe_function(env, onDone, resource, resourceName, 0, 1, pick.get(),
                                      finalize, pick.get(), deliver, &pick->deliveries);
  if (status != napi_ok) throw Napi::Error::New(env);
  return pick.release();
}

void Tintaro::start(Napi::Env env) {
  ownsBusyMark = true;
  // Added after the thread-safe function, so that it runs before that
  // function's own teardown: the worker still has a function to post to
  // while it is being joined.
  teardownHookAdded = napi_add_env_cleanup_hook(env, onEnvironmentTeardown, this) == napi_ok;
  try {
    if (!teardownHookAdded) throw Napi::Error::New(env);
    // A region pick takes every button from the moment its start returns:
    // its hooks are in place by then (a thread start and two hooks, about a
    // millisecond), before the screen is copied and the overlays are made.
    if (mode == PickMode::region) startHookThread(pickerModule());
    workerThread = std::thread([this] { Execute(); });
    makeStoppable(env);
  } catch (const Napi::Error&) {
    abandon();
    throw;
  } catch (const std::exception& e) {
    abandon();
    throw Napi::Error::New(env, std::string("Tintaro::Execute: ") + e.what());
  }
}

// For a pick whose worker never started: the busy mark goes at once, and the
// worker's share of the function is given back for it, so that the finalizer
// deletes the object. No callback runs.
void Tintaro::abandon() noexcept {
  stopHookThread();
  releaseBusyMark();
  napi_release_threadsafe_function(deliveries, napi_tsfn_release);
}

void Tintaro::Execute() noexcept {
  // The progress lines are the color pick's.
  const bool progressLines = mode == PickMode::color;
  if (progressLines) logLine("Tintaro::Execute");
  std::string forwardFailure;
  bool uiStarted = false;
  try {
    uiThread = std::thread(runPickerLoop, this);
    uiStarted = true;
  } catch (const std::exception& e) {
    try {
      completionError = e.what();
    } catch (...) {
    }
  }

  // The UI thread uses this object until its end signal, so nothing may leave
  // this loop early: a record that cannot be forwarded is dropped and the
  // failure reported once the UI thread has been joined.
  //
  // The record is taken before the end flag decides: the UI thread may have
  // handed over a click and ended before this thread first looks, and that
  // click must still be forwarded.
  while (uiStarted) {
    bool done = false;
    try {
      ColorInfo taken;
      bool fresh;
      {
        std::lock_guard<std::mutex> guard(handoverLock);
        done = finished;
        fresh = recordFresh;
        if (fresh) taken = pendingInfo;
        recordFresh = false;
      }
      if (fresh && taken.eventName != eventNone) forward(taken);
    } catch (const std::exception& e) {
      try {
        if (forwardFailure.empty()) forwardFailure = e.what();
      } catch (...) {
      }
      std::lock_guard<std::mutex> guard(handoverLock);
      done = finished;
    }
    if (done) break;
    WaitForSingleObject(wakeEvent, INFINITE);
  }

  if (uiStarted) uiThread.join();
  // A region pick's hooks, started with it, go however far its UI thread got.
  stopHookThread();
  if (uiStarted) {
    if (progressLines) logLine("Tintaro::Execute finished");
    // The UI thread has been joined: its writes are visible without the lock.
    try {
      if (!uiFailure.empty()) {
        completionError = uiFailure;
      } else if (!forwardFailure.empty()) {
        completionError =
            "Tintaro::Execute: a picker event could not be forwarded (" + forwardFailure + ")";
      }
    } catch (...) {
      completionError.clear();
    }
  }

  // The completion comes after every event in the function's queue. While the
  // environment goes away the post fails and nothing more is called.
  napi_call_threadsafe_function(deliveries, nullptr, napi_tsfn_nonblocking);
  napi_release_threadsafe_function(deliveries, napi_tsfn_release);
}

// Posts one record to the script thread; throws std::bad_alloc. A post refused
// because the environment is going away drops the record.
void Tintaro::forward(const ColorInfo& record) {
  std::unique_ptr<ColorInfo[]> batch(new ColorInfo[1]);
  batch[0] = record;
  if (napi_call_threadsafe_function(deliveries, batch.get(), napi_tsfn_nonblocking) == napi_ok)
    batch.release();
}

// Runs for each post: a record (data) or the completion (no data). With no
// environment (the function is being taken down) it only frees the record.
void Tintaro::deliver(napi_env env, napi_value onDone, void* context, void* data) noexcept {
  auto* self = static_cast<Tintaro*>(context);
  std::unique_ptr<ColorInfo[]> batch(static_cast<ColorInfo*>(data));
  if (env == nullptr || onDone == nullptr || self->environmentGone) return;
  try {
    try {
      if (batch) {
        self->OnProgress(batch.get(), 1);
      } else {
        self->endStoppable();
        self->OnComplete(Napi::Env(env), Napi::Function(env, onDone));
      }
    } catch (const Napi::Error& e) {
      // The pick is over for the completion's failure too: an
      // 'uncaughtException' listener may start the next one.
      if (!batch) self->releaseBusyMark();
      reportUncaught(env, e);
    }
  } catch (...) {
  }
  // From here on startTintaro accepts a new pick.
  if (!batch) self->releaseBusyMark();
}

// The event's keys are its own data properties, whatever setters or
// read-only values a script has put on Object.prototype.
void Tintaro::OnProgress(const ColorInfo* data, size_t count) {
  if (eventListener.IsEmpty() || data == nullptr || count == 0) return;
  Napi::Env env = eventListener.Env();
  if (data[0].eventName == eventRegionSelected) {
    eventListener.Call(receiver.Value(), {selectionObject(env, data[0].selection)});
    return;
  }
  Napi::Object event = Napi::Object::New(env);
  event.DefineProperties({
      Napi::PropertyDescriptor::Value("event", Napi::String::New(env, data[0].eventName.c_str()),
                                      napi_default_jsproperty),
      Napi::PropertyDescriptor::Value("hex", Napi::String::New(env, data[0].hexColor.c_str()),
                                      napi_default_jsproperty),
  });
  eventListener.Call(receiver.Value(), {event});
}

// No argument for a normal end, one Error if the picker could not run.
void Tintaro::OnComplete(Napi::Env env, Napi::Function onDone) {
  if (completionError.empty()) {
    onDone.Call(receiver.Value(), {});
  } else {
    onDone.Call(
        receiver.Value(),
        {addon_common::errorOfFailureText(env, "ERR_TINTARO_PLATFORM", completionError).Value()});
  }
}

// The last use of the object: the function is closed, every post has been
// delivered or dropped, the worker has given its share back (or is being
// stopped because the environment goes away).
void Tintaro::finalize(napi_env env, void* data, void* /*hint*/) noexcept {
  auto* self = static_cast<Tintaro*>(data);
  self->endStoppable();
  self->endWorker();
  if (self->teardownHookAdded) napi_remove_env_cleanup_hook(env, onEnvironmentTeardown, self);
  self->releaseBusyMark();
  delete self;
}

// The environment goes away with the pick running (a worker ending, the main
// environment's normal teardown): the mask closes at once, both threads end,
// and nothing reaches the script any more. (process.exit() and a fatal
// exception run no cleanup hooks; the threads then end with the process.)
void Tintaro::onEnvironmentTeardown(void* data) noexcept {
  auto* self = static_cast<Tintaro*>(data);
  self->teardownHookAdded = false;
  self->environmentGone = true;
  self->endStoppable();
  self->endWorker();
  self->releaseBusyMark();
}

void Tintaro::endWorker() noexcept {
  requestCancel();
  if (workerThread.joinable() && workerThread.get_id() != std::this_thread::get_id()) {
    try {
      workerThread.join();
    } catch (...) {
    }
  }
}

void Tintaro::releaseBusyMark() noexcept {
  if (!ownsBusyMark) return;
  ownsBusyMark = false;
  pickerBusy.store(false, std::memory_order_release);
}

void Tintaro::makeStoppable(napi_env env) noexcept {
  std::lock_guard<std::mutex> guard(stoppableLock);
  stoppablePick = this;
  stoppableEnv = env;
}

void Tintaro::endStoppable() noexcept {
  std::lock_guard<std::mutex> guard(stoppableLock);
  if (stoppablePick != this) return;
  stoppablePick = nullptr;
  stoppableEnv = nullptr;
}

// A second stop of the same pick finds it still stoppable and asks again,
// which changes nothing: the mask closes once.
bool Tintaro::stopFrom(napi_env env) noexcept {
  std::lock_guard<std::mutex> guard(stoppableLock);
  if (stoppablePick == nullptr || stoppableEnv != env) return false;
  stoppablePick->requestCancel();
  return true;
}

// UI thread: the window a cancel closes, from its WM_NCCREATE; a cancel that
// came before it (the environment went away) closes it at once.
void Tintaro::takeCancelTarget(HWND window) {
  std::lock_guard<std::mutex> guard(cancelLock);
  cancelTarget = window;
  if (cancelRequested) PostMessageW(window, WM_CLOSE, 0, 0);
}

void Tintaro::dropCancelTarget(HWND window) {
  std::lock_guard<std::mutex> guard(cancelLock);
  if (cancelTarget == window) cancelTarget = nullptr;
}

void Tintaro::requestCancel() noexcept {
  std::lock_guard<std::mutex> guard(cancelLock);
  cancelRequested = true;
  if (cancelTarget != nullptr) PostMessageW(cancelTarget, WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------------------
// Module surface (script thread)

namespace {

// The value of a switch option; anything but a boolean is refused.
bool booleanOption(Napi::Env env, const Napi::Value& value, const char* key) {
  if (!value.IsBoolean())
    throw addon_common::argTypeError(env, std::string(key) + " must be a boolean");
  return value.As<Napi::Boolean>().Value();
}

// The magnifier's zoom: a number, 0 or a whole number from 2 to 16.
int magnifierOption(Napi::Env env, const Napi::Value& value) {
  if (!value.IsNumber()) throw addon_common::argTypeError(env, "magnifier must be a number");
  const double zoom = value.As<Napi::Number>().DoubleValue();
  if (zoom != 0 &&
      !(zoom >= minMagnifier && zoom <= maxMagnifier && zoom == static_cast<int>(zoom)))
    throw addon_common::outOfRangeError(env, "magnifier must be 0 or a whole number from 2 to 16");
  return static_cast<int>(zoom);
}

// The value of a number option as a 32-bit integer (JavaScript's ToInt32);
// anything but a number is refused.
int32_t int32Option(Napi::Env env, const Napi::Value& value, const char* key) {
  if (!value.IsNumber())
    throw addon_common::argTypeError(env, std::string(key) + " must be a number");
  return value.As<Napi::Number>().Int32Value();
}

// A region pick's snapping distance: a finite number of logical pixels, at
// least 0.
double snapOption(Napi::Env env, const Napi::Value& value) {
  if (!value.IsNumber()) throw addon_common::argTypeError(env, "snap must be a number");
  const double snap = value.As<Napi::Number>().DoubleValue();
  if (!(snap >= 0 && std::isfinite(snap)))
    throw addon_common::outOfRangeError(env, "snap must be a finite number of at least 0");
  return snap;
}

// width / height: a finite number above 0, or undefined for none.
double aspectRatioOption(Napi::Env env, const Napi::Value& value) {
  if (value.IsUndefined()) return 0;
  if (!value.IsNumber()) throw addon_common::argTypeError(env, "aspectRatio must be a number");
  const double ratio = value.As<Napi::Number>().DoubleValue();
  if (!(ratio > 0 && std::isfinite(ratio)))
    throw addon_common::outOfRangeError(env, "aspectRatio must be a finite number above 0");
  return ratio;
}

// The window handle of a source id as velquist reads it: three fields split
// at ':', the middle one read as the Windows C runtime's atoi reads it
// (white space, a sign, digits; saturated at the int range), compared as
// the platform compares handles, by their low 32 bits. False for another
// form.
bool sourceIdHandle(const std::string& id, uint32_t* handle) {
  const size_t first = id.find(':');
  if (first == std::string::npos) return false;
  const size_t second = id.find(':', first + 1);
  if (second == std::string::npos || id.find(':', second + 1) != std::string::npos) return false;
  size_t i = first + 1;
  while (i < second && (id[i] == ' ' || (id[i] >= '\t' && id[i] <= '\r'))) ++i;
  bool negative = false;
  if (i < second && (id[i] == '+' || id[i] == '-')) negative = id[i++] == '-';
  int64_t value = 0;
  for (; i < second && id[i] >= '0' && id[i] <= '9'; ++i) {
    value = value * 10 + (id[i] - '0');
    if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
  }
  if (negative) value = -value;
  value = std::max<int64_t>(INT32_MIN, std::min<int64_t>(INT32_MAX, value));
  *handle = static_cast<uint32_t>(static_cast<int32_t>(value));
  return true;
}

// Source ids of windows not to offer: an array of strings, each with three
// ':'-separated fields ("window:<handle>:0").
std::vector<uint32_t> excludeOption(Napi::Env env, const Napi::Value& value) {
  if (!value.IsArray())
    throw addon_common::argTypeError(env, "exclude must be an array of source ids");
  Napi::Array ids = value.As<Napi::Array>();
  std::vector<uint32_t> handles;
  for (uint32_t i = 0; i < ids.Length(); ++i) {
    const Napi::Value id = ids.Get(i);
    uint32_t handle = 0;
    if (!id.IsString() || !sourceIdHandle(id.As<Napi::String>().Utf8Value(), &handle))
      throw addon_common::argTypeError(
          env, "exclude[" + std::to_string(i) + "] must be a source id (\"window:<handle>:0\")");
    handles.push_back(handle);
  }
  return handles;
}

// The options startTintaro reads: its key, and how its value is stored.
// Other keys are passed over unread.
struct OptionReader {
  const char* key;
  void (*read)(Napi::Env env, const Napi::Value& value, PickOptions& options);
};

const OptionReader optionReaders[] = {
    {"onMouseMoveEnabled",
     [](Napi::Env env, const Napi::Value& v, PickOptions& o) {
       o.onMouseMoveEnabled = booleanOption(env, v, "onMouseMoveEnabled");
     }},
    {"showPreview", [](Napi::Env env, const Napi::Value& v,
                       PickOptions& o) { o.showPreview = booleanOption(env, v, "showPreview"); }},
    {"showText", [](Napi::Env env, const Napi::Value& v,
                    PickOptions& o) { o.showText = booleanOption(env, v, "showText"); }},
    {"previewSize", [](Napi::Env env, const Napi::Value& v,
                       PickOptions& o) { o.previewSize = int32Option(env, v, "previewSize"); }},
    {"keyboard", [](Napi::Env env, const Napi::Value& v,
                    PickOptions& o) { o.keyboard = booleanOption(env, v, "keyboard"); }},
    {"magnifier", [](Napi::Env env, const Napi::Value& v,
                     PickOptions& o) { o.magnifier = magnifierOption(env, v); }},
};

// A region pick's options: its key, and how its value is stored. Other keys
// are passed over unread.
const OptionReader regionOptionReaders[] = {
    {"snap", [](Napi::Env env, const Napi::Value& v,
                PickOptions& o) { o.region.snap = snapOption(env, v); }},
    {"aspectRatio", [](Napi::Env env, const Napi::Value& v,
                       PickOptions& o) { o.region.aspectRatio = aspectRatioOption(env, v); }},
    {"keyboard", [](Napi::Env env, const Napi::Value& v,
                    PickOptions& o) { o.keyboard = booleanOption(env, v, "keyboard"); }},
    {"exclude", [](Napi::Env env, const Napi::Value& v,
                   PickOptions& o) { o.region.excluded = excludeOption(env, v); }},
};

// Reads the options object (or nothing, for any other value) through a
// table of readers; with the color pick's progress lines when asked.
template <size_t n>
void readOptions(Napi::Env env, const Napi::Value& optionsValue, const OptionReader (&readers)[n],
                 PickOptions& picked, bool progressLines) {
  napi_valuetype optionsType = optionsValue.Type();
  if (optionsType != napi_object && optionsType != napi_function) return;
  Napi::Object options = optionsValue.As<Napi::Object>();
  Napi::Array names = options.GetPropertyNames();
  for (uint32_t i = 0; i < names.Length(); ++i) {
    if (progressLines) {
      std::string line = "StartTintaro parsing a param " + std::to_string(i);
      logLine(line.c_str());
    }
    Napi::Value name = names.Get(i);
    std::string key = name.As<Napi::String>().Utf8Value();
    for (const OptionReader& reader : readers) {
      if (key == reader.key) {
        reader.read(env, options.Get(name), picked);
        break;
      }
    }
  }
}

Napi::Value StartTintaro(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  logLine("StartTintaro called");
  // Claimed before any argument is read, so that a getter or Proxy trap of
  // the options that calls startTintaro again is refused like any other call.
  BusyClaim claim;
  if (!claim.held()) return env.Undefined();
  logLine("StartTintaro not busy");

  PickOptions picked;

  Napi::Function listener = info[0].As<Napi::Function>();
  Napi::Function onDone = info[1].As<Napi::Function>();

  logLine("StartTintaro before parsing params");
  readOptions(env, info[2], optionReaders, picked, true);

  logLine("StartTintaro create worker");
  Tintaro* pick = Tintaro::create(env, onDone, listener, picked);
  claim.handOver();
  logLine("StartTintaro return worker");
  pick->start(env);
  return Napi::External<Tintaro>::New(env, pick);
}

// startRegionPick(listener, onDone, options): as startTintaro, for a region
// pick. The listener is called once with the selection; onDone after it, or
// without one when the pick was cancelled. The keyboard is on unless
// options.keyboard is false. No progress lines: they belong to the color
// pick's native surface.
Napi::Value StartRegionPick(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  BusyClaim claim;
  if (!claim.held()) return env.Undefined();
  if (!info[0].IsFunction())
    throw addon_common::argTypeError(env, "startRegionPick: listener must be a function");
  if (!info[1].IsFunction())
    throw addon_common::argTypeError(env, "startRegionPick: onDone must be a function");
  PickOptions picked;
  picked.mode = PickMode::region;
  picked.keyboard = true;
  picked.showPreview = false;
  readOptions(env, info[2], regionOptionReaders, picked, false);
  Tintaro* pick =
      Tintaro::create(env, info[1].As<Napi::Function>(), info[0].As<Napi::Function>(), picked);
  claim.handOver();
  pick->start(env);
  return Napi::External<Tintaro>::New(env, pick);
}

// Ends the calling environment's pick as Escape does: true, or false when it
// has none (never started, over, or in its completion callback).
Napi::Value StopTintaro(const Napi::CallbackInfo& info) {
  return Napi::Boolean::New(info.Env(), Tintaro::stopFrom(info.Env()));
}

// A process's first monitor query reads the display configuration, which
// under Wine takes 20 to 40 ms (measured on both beds). Asked once as the
// module loads, it is no part of the first pick's start, whose mask can go
// up only once the screen has been copied.
void readDisplayConfigurationOnce() noexcept {
  static std::atomic<bool> done{false};
  if (!done.exchange(true)) MonitorFromPoint(POINT{0, 0}, MONITOR_DEFAULTTOPRIMARY);
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  logLine("StartTintaro Init");
  readDisplayConfigurationOnce();
  exports.Set("startTintaro", Napi::Function::New<StartTintaro>(env));
  exports.Set("stopTintaro", Napi::Function::New<StopTintaro>(env));
  exports.Set("startRegionPick", Napi::Function::New<StartRegionPick>(env));
  return exports;
}

}  // namespace

}  // namespace tintaro

NAPI_STATIC_MODULE(tintaro, tintaro::Init)
