// tintaro: interactive screen color picker for Node-API hosts on Windows.
//
// One pick runs on three threads that meet in the Tintaro object:
//   - the script thread: startTintaro, the listener calls (OnProgress), the
//     completion callback, and the pick's end (the thread-safe function's
//     finalizer, or the environment's cleanup hook at teardown);
//   - the worker thread (Execute), which the module owns: starts the picker UI
//     thread, sleeps on an auto-reset event and forwards each handed-over
//     record to the script thread through a thread-safe function;
//   - the picker UI thread (runPickerLoop): the mask and preview windows, the
//     100 ms sampling timer and the message loop.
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

// An Error that cannot be thrown because the environment is going away is
// dropped instead of becoming a C++ exception out of a Node-API callback.
#define NODE_API_SWALLOW_UNTHROWABLE_EXCEPTIONS
#include <napi.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../addon-common/napi_static_module.h"
#include "resource.h"

namespace {

constexpr UINT_PTR pickerTimerId = 1001;
constexpr UINT pickerTimerPeriodMs = 100;
constexpr WORD pickerCursorResourceId = IDC_PICKER_CURSOR;
constexpr int minPreviewSize = 10;
// The preview flips to the other side when the cursor is closer than this to
// the monitor's right or bottom edge.
constexpr int previewFlipDistance = 100;
// From the cursor to the preview's nearer edge: the pipette reaches to the
// right of and above its hot spot, so those sides keep more distance.
constexpr int previewGapRight = 15;
constexpr int previewGapLeft = 5;
constexpr int previewGapBelow = 5;
constexpr int previewGapAbove = 15;
// Text mode: the window is this much wider and taller than "0xFFFFFFFF".
constexpr int previewTextExtraWidth = 10;
constexpr int previewTextExtraHeight = 27;
// Swatch layout in client coordinates: a black frame from `frameInset` to
// `frameFarInset` before the far edges, filled inside it; in text mode the
// swatch ends at `textLineTop`, where the text line begins.
constexpr int frameInset = 2;
constexpr int frameFarInset = 4;
constexpr int fillInset = frameInset + 1;
constexpr int fillFarInset = frameFarInset + 1;
constexpr int textLineTop = 24;

// DPI awareness contexts (pseudo handles) for SetThreadDpiAwarenessContext,
// which Windows 10 1607 and later export from user32.
using DpiContext = HANDLE;
using SetThreadDpiContextFn = DpiContext(WINAPI*)(DpiContext);
const DpiContext dpiPerMonitorAware = reinterpret_cast<DpiContext>(intptr_t{-3});
const DpiContext dpiPerMonitorAwareV2 = reinterpret_cast<DpiContext>(intptr_t{-4});

constexpr WCHAR maskClassName[] = L"picker_mask_win_cls";
constexpr WCHAR previewClassName[] = L"picker_color_win_cls";

// The kinds of event a ColorInfo record carries; the first two are the texts
// the listener sees, the last marks a record with nothing to report.
constexpr char eventMouseMove[] = "mouseMove";
constexpr char eventMouseClick[] = "mouseClick";
constexpr char eventNone[] = "nonEvent";

// One pick per process, whatever the thread or environment that asks.
// startTintaro claims it with a compare-and-swap before it reads any argument;
// only its owner releases it: the pick (after its completion callback, or when
// its environment goes away), or the call that claimed it and then failed.
// The process-wide state below is used by one pick at a time under it: the
// next pick can claim the mark only after the last one's UI thread was joined.
std::atomic<bool> pickerBusy{false};

// Module of the host executable; classes and windows are registered under it.
HINSTANCE hostInstance = nullptr;

// Outer size of the preview window; kept across picks (UI thread only).
int previewWidth = 75;
int previewHeight = 45;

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
    held_ = pickerBusy.compare_exchange_strong(expected, true,
                                               std::memory_order_acquire);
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

int clampToInt(int64_t value) {
  if (value > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
  if (value < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
  return static_cast<int>(value);
}

// Six lowercase hex digits: red, green, blue.
std::string formatHexColor(COLORREF pixel) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x",
                static_cast<unsigned>(pixel & 0xFF),
                static_cast<unsigned>((pixel >> 8) & 0xFF),
                static_cast<unsigned>((pixel >> 16) & 0xFF));
  return std::string(text);
}

// Device context of a window (or of the screen for nullptr), released on
// every path out of the scope.
class WindowDC {
 public:
  explicit WindowDC(HWND window) : window_(window), dc_(GetDC(window)) {}
  WindowDC(HWND window, HWND releaseOwner)
      : window_(releaseOwner), dc_(GetDC(window)) {}
  ~WindowDC() {
    if (dc_ != nullptr) ReleaseDC(window_, dc_);
  }
  WindowDC(const WindowDC&) = delete;
  WindowDC& operator=(const WindowDC&) = delete;
  HDC get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A one-use solid brush.
class SolidBrush {
 public:
  explicit SolidBrush(COLORREF color) : brush_(CreateSolidBrush(color)) {}
  ~SolidBrush() {
    if (brush_ != nullptr) DeleteObject(brush_);
  }
  SolidBrush(const SolidBrush&) = delete;
  SolidBrush& operator=(const SolidBrush&) = delete;
  HBRUSH get() const { return brush_; }

 private:
  HBRUSH brush_;
};

// The calling thread's DPI awareness for a scope: per-monitor (v2, else the
// first per-monitor context, which is all Wine 8 accepts) where the platform
// has the per-thread call; unchanged where it has not. Restored at the end.
class PerMonitorDpiScope {
 public:
  PerMonitorDpiScope() {
    HMODULE user32 = GetModuleHandleW(L"user32.dll");
    FARPROC proc = user32 ? GetProcAddress(user32, "SetThreadDpiAwarenessContext") : nullptr;
    set_ = reinterpret_cast<SetThreadDpiContextFn>(reinterpret_cast<void*>(proc));
    if (set_ == nullptr) return;
    previous_ = set_(dpiPerMonitorAwareV2);
    if (previous_ == nullptr) previous_ = set_(dpiPerMonitorAware);
  }
  ~PerMonitorDpiScope() {
    if (previous_ != nullptr) set_(previous_);
  }
  PerMonitorDpiScope(const PerMonitorDpiScope&) = delete;
  PerMonitorDpiScope& operator=(const PerMonitorDpiScope&) = delete;

 private:
  SetThreadDpiContextFn set_ = nullptr;
  DpiContext previous_ = nullptr;
};

// A copy of the screen taken when the pick starts, in a top-down 32-bit DIB
// section selected into a memory DC: the mask paints from it, and samples
// read its bits. UI thread only.
class ScreenCapture {
 public:
  ScreenCapture() = default;
  ~ScreenCapture() { release(); }
  ScreenCapture(const ScreenCapture&) = delete;
  ScreenCapture& operator=(const ScreenCapture&) = delete;

  // Copies every monitor. On failure returns the name of the call that
  // failed, with its last error still set; nothing is kept.
  const char* take() {
    release();
    try {
      monitors_.reserve(4);
    } catch (const std::exception&) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return "EnumDisplayMonitors";
    }
    if (!EnumDisplayMonitors(nullptr, nullptr, addMonitor,
                             reinterpret_cast<LPARAM>(this)) ||
        enumFailed_ || monitors_.empty()) {
      if (enumFailed_) SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      release();
      return "EnumDisplayMonitors";
    }
    bounds_ = monitors_[0];
    for (const RECT& m : monitors_) {
      if (m.left < bounds_.left) bounds_.left = m.left;
      if (m.top < bounds_.top) bounds_.top = m.top;
      if (m.right > bounds_.right) bounds_.right = m.right;
      if (m.bottom > bounds_.bottom) bounds_.bottom = m.bottom;
    }
    const int64_t width = int64_t{bounds_.right} - bounds_.left;
    const int64_t height = int64_t{bounds_.bottom} - bounds_.top;
    const char* failed = nullptr;
    {
      WindowDC screen(nullptr, GetDesktopWindow());
      if (screen.get() == nullptr) {
        failed = "GetDC";
      } else if ((dc_ = CreateCompatibleDC(screen.get())) == nullptr) {
        failed = "CreateCompatibleDC";
      } else {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
        info.bmiHeader.biWidth = clampToInt(width);
        info.bmiHeader.biHeight = -clampToInt(height);  // top-down rows
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(screen.get(), &info, DIB_RGB_COLORS, &bits,
                                   nullptr, 0);
        if (bitmap_ == nullptr || bits == nullptr) {
          failed = "CreateDIBSection";
        } else if ((previous_ = SelectObject(dc_, bitmap_)) == nullptr) {
          failed = "SelectObject";
        } else if (!BitBlt(dc_, 0, 0, clampToInt(width), clampToInt(height),
                           screen.get(), bounds_.left, bounds_.top,
                           SRCCOPY | CAPTUREBLT)) {
          failed = "BitBlt";
        } else {
          GdiFlush();  // the copy is in the bits before they are read
          bits_ = static_cast<const uint32_t*>(bits);
          width_ = clampToInt(width);
        }
      }
      if (failed != nullptr) {
        // release() below must not overwrite the failing call's last error.
        const DWORD code = GetLastError();
        release();
        SetLastError(code);
      }
    }
    return failed;
  }

  void release() {
    if (dc_ != nullptr) {
      if (previous_ != nullptr) SelectObject(dc_, previous_);
      DeleteDC(dc_);
    }
    if (bitmap_ != nullptr) DeleteObject(bitmap_);
    dc_ = nullptr;
    bitmap_ = nullptr;
    previous_ = nullptr;
    bits_ = nullptr;
    width_ = 0;
    bounds_ = RECT{};
    monitors_.clear();
    enumFailed_ = false;
  }

  // The pixel copied at a screen point; false for a point on no monitor that
  // was copied (a monitor attached during the pick, say).
  bool pixelAt(POINT at, COLORREF* pixel) const {
    if (bits_ == nullptr) return false;
    bool copied = false;
    for (const RECT& m : monitors_) {
      if (at.x >= m.left && at.x < m.right && at.y >= m.top && at.y < m.bottom) {
        copied = true;
        break;
      }
    }
    if (!copied) return false;
    const size_t row = static_cast<size_t>(int64_t{at.y} - bounds_.top);
    const size_t column = static_cast<size_t>(int64_t{at.x} - bounds_.left);
    // 0x00RRGGBB in a 32-bit DIB; a COLORREF has red in the low byte.
    const uint32_t value = bits_[row * static_cast<size_t>(width_) + column];
    *pixel = RGB((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    return true;
  }

  // Paints the copy of the screen rectangle `area` into a DC whose origin
  // lies at area's top-left corner.
  void paint(HDC target, const RECT& area) const {
    if (dc_ == nullptr || bits_ == nullptr) return;
    BitBlt(target, 0, 0, clampToInt(int64_t{area.right} - area.left),
           clampToInt(int64_t{area.bottom} - area.top), dc_,
           clampToInt(int64_t{area.left} - bounds_.left),
           clampToInt(int64_t{area.top} - bounds_.top), SRCCOPY);
  }

 private:
  static BOOL CALLBACK addMonitor(HMONITOR, HDC, LPRECT rect, LPARAM data) {
    auto* self = reinterpret_cast<ScreenCapture*>(data);
    try {
      self->monitors_.push_back(*rect);
    } catch (const std::exception&) {
      self->enumFailed_ = true;
      return FALSE;
    }
    return TRUE;
  }

  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  const uint32_t* bits_ = nullptr;
  int width_ = 0;
  RECT bounds_ = {};
  std::vector<RECT> monitors_;
  bool enumFailed_ = false;
};

RECT makeRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  RECT r;
  r.left = clampToInt(left);
  r.top = clampToInt(top);
  r.right = clampToInt(right);
  r.bottom = clampToInt(bottom);
  return r;
}

}  // namespace

// One event on its way from the picker UI thread to the listener.
struct ColorInfo {
  std::string eventName;  // "mouseMove", "mouseClick" or "nonEvent"
  std::string hexColor;   // color text of the last sample
  COLORREF pixelColor = 0;  // black until the first successful sample
};

// The state of one pick that its threads share: the options, the hand-over
// between the UI thread and the worker thread, and the UI thread's own
// fields. Tintaro adds the script side.
class PickerState {
 protected:
  PickerState(const Napi::Function& listener, bool showPreview, bool showText,
              bool onMouseMoveEnabled, int32_t previewSize)
      : showPreview(showPreview),
        showText(showText),
        onMouseMoveEnabled(onMouseMoveEnabled),
        previewSize(previewSize),
        eventListener(Napi::Persistent(listener)) {
    // Auto-reset, not signalled, unnamed.
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wakeEvent == nullptr) {
      DWORD code = GetLastError();
      throw Napi::Error::New(listener.Env(),
                             "CreateEventW failed (GetLastError " +
                                 std::to_string(code) + ")");
    }
  }

  ~PickerState() {
    if (wakeEvent != nullptr) CloseHandle(wakeEvent);
  }

  // Options: written before the pick's threads run, read-only afterwards.
  bool showPreview;
  bool showText;
  bool onMouseMoveEnabled;
  int32_t previewSize;

  std::thread uiThread;
  Napi::FunctionReference eventListener;  // script thread only

  // Hand-over between the UI thread and the worker thread, guarded by
  // handoverLock. The lock is held only for the few writes or the copy,
  // never across a wait, a Node-API call or a window call.
  std::mutex handoverLock;
  ColorInfo pendingInfo;
  // Set by a hand-over that signals, cleared when the worker copies the record:
  // one signalled record is forwarded once, however many wakes follow it.
  bool recordFresh = false;
  bool finished = false;
  // Why the pick could not run ("<call> failed (GetLastError N)"), written by
  // the UI thread before its end signal; empty for a normal end.
  std::string uiFailure;
  HANDLE wakeEvent = nullptr;

  // UI thread only.
  POINT cursorPos = {0, 0};
  MONITORINFO monitorInfo = {};
  bool monitorKnown = false;  // monitorInfo has been filled at least once
  bool previewOnLeft = false;
  bool previewAbove = false;
  HCURSOR pickerCursor = nullptr;
  HWND maskWindow = nullptr;
  HWND previewWindow = nullptr;
  ScreenCapture capture;  // taken at the start of the pick, released at its end
};

class Tintaro : public PickerState {
 public:
  // Makes a pick on the script thread: the references, the receiver and the
  // thread-safe function that carries its events and its completion. Throws
  // Napi::Error (nothing is left then). From here on only the thread-safe
  // function's finalizer deletes the object.
  static Tintaro* create(Napi::Env env, const Napi::Function& onDone,
                         const Napi::Function& listener, bool showPreview,
                         bool showText, bool onMouseMoveEnabled,
                         int32_t previewSize);

  // Takes over the busy mark from startTintaro, ties the pick to its
  // environment's teardown and starts the worker thread. Throws Napi::Error
  // if the thread cannot be started; the pick is then given up at once (the
  // busy mark released) and no callback runs.
  void start(Napi::Env env);

  static void runPickerLoop(Tintaro* self);

 private:
  Tintaro(const Napi::Function& listener, bool showPreview, bool showText,
          bool onMouseMoveEnabled, int32_t previewSize)
      : PickerState(listener, showPreview, showText, onMouseMoveEnabled,
                    previewSize) {
    if (this->previewSize < minPreviewSize) this->previewSize = minPreviewSize;
  }

  // Worker thread.
  void Execute() noexcept;
  void forward(const ColorInfo& record);

  // Script thread, from the thread-safe function and the cleanup hooks. None
  // of them lets a C++ exception out.
  static void deliver(napi_env env, napi_value onDone, void* context,
                      void* data) noexcept;
  static void finalize(napi_env env, void* data, void* hint) noexcept;
  static void onEnvironmentTeardown(void* data) noexcept;
  void OnProgress(const ColorInfo* data, size_t count);
  void OnComplete(Napi::Env env, Napi::Function onDone);
  void abandon() noexcept;
  void endWorker() noexcept;
  void releaseBusyMark() noexcept;

  // Any thread: makes the UI thread close the mask, which ends the pick.
  void requestCancel() noexcept;

  template <LRESULT (Tintaro::*handle)(HWND, UINT, WPARAM, LPARAM)>
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam);
  LRESULT handleMaskMessage(HWND window, UINT message, WPARAM wParam,
                            LPARAM lParam);
  LRESULT handlePreviewMessage(HWND window, UINT message, WPARAM wParam,
                               LPARAM lParam);
  void handlePickInput(UINT message, WPARAM wParam);

  void onPickerTimer();
  void sampleColor();
  void choosePreviewSide();
  void movePreview();
  void paintPreview();
  void paintMask();

  void handOverClick();
  void recordUiFailure(const char* call);
  void sendEndSignal();

  // Script thread only.
  Napi::ObjectReference receiver;  // the `this` of the listener and onDone
  napi_threadsafe_function deliveries = nullptr;
  bool ownsBusyMark = false;
  bool teardownHookAdded = false;
  bool environmentGone = false;  // its teardown hook has run: no more calls

  // Started by start() on the script thread, joined there by endWorker().
  std::thread workerThread;
  // Why the pick failed, written by the worker thread before it posts the
  // completion (the thread-safe function's queue orders the two).
  std::string completionError;

  // The mask while it exists, for requestCancel; a cancel that comes before
  // the mask is made is carried out when it is created.
  std::mutex cancelLock;
  bool cancelRequested = false;
  HWND cancelTarget = nullptr;
};

// ---------------------------------------------------------------------------
// Worker (script thread and worker thread)

Tintaro* Tintaro::create(Napi::Env env, const Napi::Function& onDone,
                         const Napi::Function& listener, bool showPreview,
                         bool showText, bool onMouseMoveEnabled,
                         int32_t previewSize) {
  std::unique_ptr<Tintaro> pick(new Tintaro(listener, showPreview, showText,
                                            onMouseMoveEnabled, previewSize));
  pick->receiver = Napi::Persistent(Napi::Object::New(env));
  Napi::Object resource = Napi::Object::New(env);
  Napi::String resourceName = Napi::String::New(env, "generic");
  // Unlimited queue, one thread (the worker). The completion callback is the
  // function's own callback, so Node-API checks that it is a function.
  napi_status status = napi_create_threadsafe_function(
      env, onDone, resource, resourceName, 0, 1, pick.get(), finalize,
      pick.get(), deliver, &pick->deliveries);
  if (status != napi_ok) throw Napi::Error::New(env);
  return pick.release();
}

void Tintaro::start(Napi::Env env) {
  ownsBusyMark = true;
  // Added after the thread-safe function, so that it runs before that
  // function's own teardown: the worker still has a function to post to
  // while it is being joined.
  teardownHookAdded =
      napi_add_env_cleanup_hook(env, onEnvironmentTeardown, this) == napi_ok;
  try {
    if (!teardownHookAdded) throw Napi::Error::New(env);
    workerThread = std::thread([this] { Execute(); });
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
  releaseBusyMark();
  napi_release_threadsafe_function(deliveries, napi_tsfn_release);
}

void Tintaro::Execute() noexcept {
  logLine("Tintaro::Execute");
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

  if (uiStarted) {
    uiThread.join();
    logLine("Tintaro::Execute finished");
    // The UI thread has been joined: its writes are visible without the lock.
    try {
      if (!uiFailure.empty()) {
        completionError = uiFailure;
      } else if (!forwardFailure.empty()) {
        completionError =
            "Tintaro::Execute: a picker event could not be forwarded (" +
            forwardFailure + ")";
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
  if (napi_call_threadsafe_function(deliveries, batch.get(),
                                    napi_tsfn_nonblocking) == napi_ok)
    batch.release();
}

// Hands an Error to the environment as its pending exception, which the host
// reports as uncaught once the callback returns. Nothing more can be done if
// that fails too (the environment is going away).
void passToScript(const Napi::Error& error) noexcept {
  try {
    error.ThrowAsJavaScriptException();
  } catch (...) {
  }
}

// Runs for each post: a record (data) or the completion (no data). With no
// environment (the function is being taken down) it only frees the record.
void Tintaro::deliver(napi_env env, napi_value onDone, void* context,
                      void* data) noexcept {
  auto* self = static_cast<Tintaro*>(context);
  std::unique_ptr<ColorInfo[]> batch(static_cast<ColorInfo*>(data));
  if (env == nullptr || onDone == nullptr || self->environmentGone) return;
  try {
    if (batch) {
      self->OnProgress(batch.get(), 1);
    } else {
      self->OnComplete(Napi::Env(env), Napi::Function(env, onDone));
    }
  } catch (const Napi::Error& e) {
    passToScript(e);
  } catch (...) {
  }
  // From here on startTintaro accepts a new pick.
  if (!batch) self->releaseBusyMark();
}

void Tintaro::OnProgress(const ColorInfo* data, size_t count) {
  if (eventListener.IsEmpty() || data == nullptr || count == 0) return;
  Napi::Env env = eventListener.Env();
  Napi::Object event = Napi::Object::New(env);
  event.Set("event", Napi::String::New(env, data[0].eventName.c_str()));
  event.Set("hex", Napi::String::New(env, data[0].hexColor.c_str()));
  eventListener.Call(receiver.Value(), {event});
}

// No argument for a normal end, one Error if the picker could not run.
void Tintaro::OnComplete(Napi::Env env, Napi::Function onDone) {
  if (completionError.empty()) {
    onDone.Call(receiver.Value(), {});
  } else {
    onDone.Call(receiver.Value(),
                {Napi::Error::New(env, completionError).Value()});
  }
}

// The last use of the object: the function is closed, every post has been
// delivered or dropped, the worker has given its share back (or is being
// stopped because the environment goes away).
void Tintaro::finalize(napi_env env, void* data, void* /*hint*/) noexcept {
  auto* self = static_cast<Tintaro*>(data);
  self->endWorker();
  if (self->teardownHookAdded)
    napi_remove_env_cleanup_hook(env, onEnvironmentTeardown, self);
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
  self->endWorker();
  self->releaseBusyMark();
}

void Tintaro::endWorker() noexcept {
  requestCancel();
  if (workerThread.joinable() &&
      workerThread.get_id() != std::this_thread::get_id()) {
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

void Tintaro::requestCancel() noexcept {
  std::lock_guard<std::mutex> guard(cancelLock);
  cancelRequested = true;
  if (cancelTarget != nullptr) PostMessageW(cancelTarget, WM_CLOSE, 0, 0);
}

// ---------------------------------------------------------------------------
// Hand-over (UI thread side)

void Tintaro::handOverClick() {
  {
    std::lock_guard<std::mutex> guard(handoverLock);
    pendingInfo.eventName = eventMouseClick;
    recordFresh = true;
  }
  SetEvent(wakeEvent);
}

// Called right after the failing Win32 call, so GetLastError is still its own.
void Tintaro::recordUiFailure(const char* call) {
  const DWORD code = GetLastError();
  std::string text = std::string(call) + " failed (GetLastError " +
                     std::to_string(code) + ")";
  std::lock_guard<std::mutex> guard(handoverLock);
  if (uiFailure.empty()) uiFailure = std::move(text);
}

// Last act of the UI thread on every way out. A click the worker has not yet
// copied stays in the record; the worker forwards it and then sees finished.
// An untaken sample is replaced.
void Tintaro::sendEndSignal() {
  {
    std::lock_guard<std::mutex> guard(handoverLock);
    if (!recordFresh || pendingInfo.eventName != eventMouseClick) {
      pendingInfo.eventName = eventNone;
      recordFresh = false;
    }
    finished = true;
  }
  SetEvent(wakeEvent);
}

// ---------------------------------------------------------------------------
// Picker windows and message loop (UI thread)

void Tintaro::runPickerLoop(Tintaro* self) {
  // Physical pixels for the cursor, the monitors, the copy and the windows.
  PerMonitorDpiScope dpiScope;

  // The copy of the screen is taken before any window of the pick exists.
  // Without it the pick cannot show or sample the screen: it ends at once.
  if (const char* failed = self->capture.take()) {
    self->recordUiFailure(failed);
    self->sendEndSignal();
    return;
  }

  hostInstance = GetModuleHandleW(nullptr);

  // The cursor lives in this module's resources, not in the host's.
  HMODULE ownModule = nullptr;
  GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS |
                         GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                     reinterpret_cast<LPCWSTR>(&Tintaro::runPickerLoop),
                     &ownModule);
  self->pickerCursor =
      LoadCursorW(ownModule, MAKEINTRESOURCEW(pickerCursorResourceId));

  WNDCLASSEXW maskClass = {};
  maskClass.cbSize = sizeof(WNDCLASSEXW);
  maskClass.style = 0;
  maskClass.lpfnWndProc = windowProc<&Tintaro::handleMaskMessage>;
  maskClass.hInstance = hostInstance;
  maskClass.hCursor = self->pickerCursor;
  maskClass.hbrBackground = nullptr;
  maskClass.lpszClassName = maskClassName;

  WNDCLASSEXW previewClass = {};
  previewClass.cbSize = sizeof(WNDCLASSEXW);
  previewClass.style = CS_HREDRAW | CS_VREDRAW;
  previewClass.lpfnWndProc = windowProc<&Tintaro::handlePreviewMessage>;
  previewClass.hInstance = hostInstance;
  previewClass.hCursor = self->pickerCursor;
  previewClass.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
  previewClass.lpszClassName = previewClassName;

  // A class left behind by an earlier pick (the preview class always is).
  UnregisterClassW(maskClassName, hostInstance);
  UnregisterClassW(previewClassName, hostInstance);

  if (RegisterClassExW(&maskClass) == 0) {
    self->recordUiFailure("RegisterClassExW");
  } else {
    self->maskWindow = CreateWindowExW(
        WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT, maskClassName, L"", WS_POPUP, 0,
        0, 0, 0, nullptr, nullptr, hostInstance, self);
    if (self->maskWindow == nullptr) {
      self->recordUiFailure("CreateWindowExW");
    } else {
      UpdateWindow(self->maskWindow);
      ShowWindow(self->maskWindow, SW_SHOW);
      SetTimer(self->maskWindow, pickerTimerId, pickerTimerPeriodMs, nullptr);

      RegisterClassExW(&previewClass);
      self->previewWindow = CreateWindowExW(
          WS_EX_TOPMOST | WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE, previewClassName, L"",
          WS_POPUP | WS_BORDER, 0, 0, previewWidth, previewHeight, nullptr,
          nullptr, hostInstance, self);
      UpdateWindow(self->previewWindow);

      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }

      KillTimer(self->maskWindow, pickerTimerId);
      DestroyWindow(self->maskWindow);
      DestroyWindow(self->previewWindow);
    }
    // The preview class stays registered; the next pick removes it first.
    UnregisterClassW(maskClassName, hostInstance);
  }

  DestroyCursor(self->pickerCursor);
  self->capture.release();
  self->sendEndSignal();
}

// The window procedure of both classes: finds the object from the creation
// parameter (kept in the window's user data) and calls the class's handler.
template <LRESULT (Tintaro::*handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK Tintaro::windowProc(HWND window, UINT message, WPARAM wParam,
                                     LPARAM lParam) {
  Tintaro* self;
  if (message == WM_NCCREATE) {
    auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
    self = static_cast<Tintaro*>(create->lpCreateParams);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  } else {
    self = reinterpret_cast<Tintaro*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  }
  // A message that comes before WM_NCCREATE gets 0, without default processing.
  if (self == nullptr) return 0;
  return (self->*handle)(window, message, wParam, lParam);
}

LRESULT Tintaro::handleMaskMessage(HWND window, UINT message, WPARAM wParam,
                                   LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE: {
      maskWindow = window;
      std::lock_guard<std::mutex> guard(cancelLock);
      cancelTarget = window;
      // The environment went away before the mask existed.
      if (cancelRequested) PostMessageW(window, WM_CLOSE, 0, 0);
      break;
    }
    case WM_NCDESTROY: {
      std::lock_guard<std::mutex> guard(cancelLock);
      cancelTarget = nullptr;
      break;
    }
    case WM_DESTROY:
      PostQuitMessage(0);
      break;
    case WM_SETCURSOR:
      SetCursor(pickerCursor);
      break;
    case WM_PAINT:
      // Drawn through GetDC; default processing then validates.
      paintMask();
      break;
    case WM_TIMER:
      if (wParam == pickerTimerId) onPickerTimer();
      break;
    case WM_MOUSEMOVE:
      // The message's client coordinates are not used; placement works in
      // screen coordinates.
      GetCursorPos(&cursorPos);
      movePreview();
      break;
    default:
      handlePickInput(message, wParam);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Tintaro::handlePreviewMessage(HWND window, UINT message, WPARAM wParam,
                                      LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      previewWindow = window;
      break;
    case WM_MOUSEACTIVATE:
      // A press on the preview leaves the mask active, with the keyboard.
      return MA_NOACTIVATE;
    case WM_PAINT:
      // paintPreview draws through GetDC; default processing then validates.
      paintPreview();
      break;
    default:
      handlePickInput(message, wParam);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

// The keys and buttons that end a pick, over the mask or over the preview:
// the cursor can land on the preview (a jump, a fast move), and a click or
// Escape there acts as over the mask. Mouse moves over the preview leave it
// where it is: moving it between a press and its release could lose the
// release (Wine then drops it as outside the window that had the press).
void Tintaro::handlePickInput(UINT message, WPARAM wParam) {
  switch (message) {
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) DestroyWindow(maskWindow);
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
      handOverClick();
      DestroyWindow(maskWindow);
      break;
    default:
      break;
  }
}

// ---------------------------------------------------------------------------
// Sampling and preview (UI thread)

void Tintaro::onPickerTimer() {
  GetCursorPos(&cursorPos);
  sampleColor();
  choosePreviewSide();
}

// Reads the copy of the screen, not the screen: the mask lies over it.
void Tintaro::sampleColor() {
  COLORREF pixel;
  if (!capture.pixelAt(cursorPos, &pixel)) return;

  std::string text = formatHexColor(pixel);
  {
    std::lock_guard<std::mutex> guard(handoverLock);
    pendingInfo.eventName = eventMouseMove;
    pendingInfo.hexColor = text;
    pendingInfo.pixelColor = pixel;
    if (onMouseMoveEnabled) recordFresh = true;
  }
  if (onMouseMoveEnabled) SetEvent(wakeEvent);

  // RedrawWindow(NULL, ...) would invalidate the whole desktop.
  if (previewWindow != nullptr)
    RedrawWindow(previewWindow, nullptr, nullptr, RDW_INVALIDATE);
}

void Tintaro::choosePreviewSide() {
  if (WindowFromPoint(cursorPos) != maskWindow) {
    HMONITOR monitor = MonitorFromPoint(cursorPos, MONITOR_DEFAULTTONULL);
    if (monitor != nullptr) {
      monitorInfo = MONITORINFO{};
      monitorInfo.cbSize = sizeof(MONITORINFO);
      GetMonitorInfoW(monitor, &monitorInfo);
      monitorKnown = true;
      const RECT& area = monitorInfo.rcMonitor;
      SetWindowPos(maskWindow, HWND_TOPMOST, area.left, area.top,
                   clampToInt(int64_t{area.right} - area.left),
                   clampToInt(int64_t{area.bottom} - area.top),
                   SWP_SHOWWINDOW);
      // A move keeps the old content where the size stays: the new
      // monitor's part of the copy must be painted.
      RedrawWindow(maskWindow, nullptr, nullptr, RDW_INVALIDATE);
    }
  }
  // Before any monitor has been seen the sides stay as they are.
  if (!monitorKnown) return;
  const RECT& area = monitorInfo.rcMonitor;
  previewOnLeft = int64_t{cursorPos.x} + previewFlipDistance > area.right;
  previewAbove = int64_t{cursorPos.y} + previewFlipDistance > area.bottom;
}

void Tintaro::movePreview() {
  if (showText) {
    // GetDC(NULL) would measure on the screen; without a preview the size
    // keeps its last value.
    if (previewWindow != nullptr) {
      WindowDC dc(previewWindow);
      if (dc.get() != nullptr) {
        RECT measure = {0, 0, 1000, 1000};
        DrawTextW(dc.get(), L"0xFFFFFFFF", -1, &measure, DT_CALCRECT);
        previewWidth = clampToInt(int64_t{measure.right} + previewTextExtraWidth);
        previewHeight = clampToInt(int64_t{measure.bottom} + previewTextExtraHeight);
      }
    }
  } else {
    previewWidth = previewSize;
    previewHeight = previewSize;
  }

  if (!showPreview || previewWindow == nullptr) return;

  const int64_t width = previewWidth;
  const int64_t height = previewHeight;
  const int64_t x = previewOnLeft ? int64_t{cursorPos.x} - width - previewGapLeft
                                  : int64_t{cursorPos.x} + previewGapRight;
  const int64_t y = previewAbove ? int64_t{cursorPos.y} - height - previewGapAbove
                                 : int64_t{cursorPos.y} + previewGapBelow;
  // SWP_NOACTIVATE: an activated preview would take the keyboard from the
  // mask, and Escape would no longer end the pick.
  SetWindowPos(previewWindow, HWND_TOP, clampToInt(x), clampToInt(y),
               previewWidth, previewHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  RedrawWindow(previewWindow, nullptr, nullptr, RDW_INVALIDATE);
}

void Tintaro::paintPreview() {
  if (previewWindow == nullptr) return;
  WindowDC dc(previewWindow);
  if (dc.get() == nullptr) return;

  const int64_t width = previewWidth;
  const int64_t height = previewHeight;
  // Written by this thread only, so no lock is needed to read it.
  const COLORREF pixel = pendingInfo.pixelColor;

  const int64_t frameBottom = showText ? textLineTop : height - frameFarInset;
  const int64_t fillBottom = showText ? textLineTop - 1 : height - fillFarInset;
  {
    RECT frame = makeRect(frameInset, frameInset, width - frameFarInset, frameBottom);
    SolidBrush black(0);
    FrameRect(dc.get(), &frame, black.get());
  }
  {
    RECT fill = makeRect(fillInset, fillInset, width - fillFarInset, fillBottom);
    SolidBrush color(pixel);
    FillRect(dc.get(), &fill, color.get());
  }
  if (showText) {
    // Red, green, blue, as in the events' color text ("0x00123456 ").
    char number[32];
    std::snprintf(number, sizeof number, "0x%08X ",
                  (unsigned{GetRValue(pixel)} << 16) |
                      (unsigned{GetGValue(pixel)} << 8) | GetBValue(pixel));
    WCHAR wide[32];
    int length = 0;
    while (number[length] != '\0') ++length;
    if (MultiByteToWideChar(CP_OEMCP, 0, number, -1, wide, length + 1) > 0) {
      RECT textArea = makeRect(0, textLineTop, width, height);
      DrawTextW(dc.get(), wide, -1, &textArea, DT_CENTER | DT_BOTTOM);
    }
  }
}

// The mask shows the copy of the monitor it covers. Before the first tick
// has fitted it, it has no size and nothing to show.
void Tintaro::paintMask() {
  if (!monitorKnown || maskWindow == nullptr) return;
  WindowDC dc(maskWindow);
  if (dc.get() == nullptr) return;
  capture.paint(dc.get(), monitorInfo.rcMonitor);
}

// ---------------------------------------------------------------------------
// Module surface (script thread)

namespace {

// The value of a switch option; anything but a boolean is refused.
bool booleanOption(Napi::Env env, const Napi::Value& value, const char* key) {
  if (!value.IsBoolean())
    throw Napi::TypeError::New(env, std::string(key) + " must be a boolean");
  return value.As<Napi::Boolean>().Value();
}

Napi::Value StartTintaro(const Napi::CallbackInfo& info) {
  Napi::Env env = info.Env();
  logLine("StartTintaro called");
  // Claimed before any argument is read, so that a getter or Proxy trap of
  // the options that calls startTintaro again is refused like any other call.
  BusyClaim claim;
  if (!claim.held()) return env.Undefined();
  logLine("StartTintaro not busy");

  bool showPreview = true;
  bool showText = false;
  bool onMouseMoveEnabled = false;
  int32_t previewSize = 50;

  Napi::Function listener = info[0].As<Napi::Function>();
  Napi::Function onDone = info[1].As<Napi::Function>();

  logLine("StartTintaro before parsing params");
  Napi::Value optionsValue = info[2];
  napi_valuetype optionsType = optionsValue.Type();
  if (optionsType == napi_object || optionsType == napi_function) {
    Napi::Object options = optionsValue.As<Napi::Object>();
    Napi::Array names = options.GetPropertyNames();
    for (uint32_t i = 0; i < names.Length(); ++i) {
      std::string line = "StartTintaro parsing a param " + std::to_string(i);
      logLine(line.c_str());
      Napi::Value name = names.Get(i);
      std::string key = name.As<Napi::String>().Utf8Value();
      if (key == "onMouseMoveEnabled") {
        onMouseMoveEnabled = booleanOption(env, options.Get(name), "onMouseMoveEnabled");
      } else if (key == "showPreview") {
        showPreview = booleanOption(env, options.Get(name), "showPreview");
      } else if (key == "showText") {
        showText = booleanOption(env, options.Get(name), "showText");
      } else if (key == "previewSize") {
        Napi::Value value = options.Get(name);
        if (!value.IsNumber())
          throw Napi::TypeError::New(env, "previewSize must be a number");
        previewSize = value.As<Napi::Number>().Int32Value();
      }
    }
  }

  logLine("StartTintaro create worker");
  Tintaro* pick = Tintaro::create(env, onDone, listener, showPreview, showText,
                                  onMouseMoveEnabled, previewSize);
  claim.handOver();
  logLine("StartTintaro return worker");
  pick->start(env);
  return Napi::External<Tintaro>::New(env, pick);
}

Napi::Object Init(Napi::Env env, Napi::Object exports) {
  logLine("StartTintaro Init");
  exports.Set("startTintaro", Napi::Function::New<StartTintaro>(env));
  return exports;
}

}  // namespace

NAPI_STATIC_MODULE(tintaro, Init)
