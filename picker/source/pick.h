// One pick: the state its threads share and the object that ties them to the
// script. The thread map is at the top of script-bridge.cpp, which holds the
// script and worker side.
#pragma once

#include <windows.h>

#include <napi.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "../../addon-common/script_errors.h"
#include "message_thread.h"
#include "preview-drawing.h"
#include "region-pick.h"
#include "screen-copy.h"

namespace tintaro {

constexpr int minPreviewSize = 10;
// The magnifier's zoom factors; 0 is the plain swatch.
constexpr int minMagnifier = 2;
constexpr int maxMagnifier = 16;

// The kinds of event a ColorInfo record carries; the first two are the texts
// the listener sees, the last marks a record with nothing to report.
constexpr char eventMouseMove[] = "mouseMove";
constexpr char eventMouseClick[] = "mouseClick";
constexpr char eventNone[] = "nonEvent";
// A region pick's selection, handed to the listener as the selection itself.
constexpr char eventRegionSelected[] = "regionSelected";

// What a pick lets the person choose: a pixel's color, or a region, window
// or monitor.
enum class PickMode { color, region };

// The options of startTintaro, with the values a pick has when they are not
// given. Read by the option table in script-bridge.cpp.
struct PickOptions {
  bool showPreview = true;
  bool showText = false;
  bool onMouseMoveEnabled = false;
  int32_t previewSize = 50;
  // Arrows move the cursor by a pixel (Shift: ten), Enter and Space pick.
  bool keyboard = false;
  // The magnifier's zoom factor; 0 is the plain swatch.
  int magnifier = 0;
  PickMode mode = PickMode::color;
  RegionOptions region;  // for PickMode::region
};

// One event on its way from the picker UI thread to the listener.
struct ColorInfo {
  std::string eventName;      // "mouseMove", "mouseClick" or "nonEvent"
  std::string hexColor;       // color text of the last sample
  COLORREF pixelColor = 0;    // black until the first successful sample
  RegionSelection selection;  // with eventRegionSelected
};

// The state of one pick that its threads share: the options, the hand-over
// between the UI thread and the worker thread, and the UI thread's own
// fields. Tintaro adds the script side.
class PickerState {
 protected:
  PickerState(const Napi::Function& listener, const PickOptions& options)
      : showPreview(options.showPreview),
        showText(options.showText),
        onMouseMoveEnabled(options.onMouseMoveEnabled),
        previewSize(options.previewSize),
        keyboard(options.keyboard),
        magnifier(options.magnifier),
        mode(options.mode),
        eventListener(Napi::Persistent(listener)) {
    region.options = options.region;
    // Auto-reset, not signalled, unnamed.
    wakeEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    if (wakeEvent == nullptr) {
      DWORD code = GetLastError();
      throw addon_common::platformError(listener.Env(), "ERR_TINTARO_PLATFORM", "CreateEventW",
                                        code);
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
  bool keyboard;
  int magnifier;  // zoom factor, or 0 for the plain swatch
  PickMode mode;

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

  // The last successful sample's place, the centre of the magnifier.
  POINT sampledAt = {0, 0};
  bool sampled = false;
  // What the preview shows and where it lies, so that a tick or a move
  // repaints or places it only when that changes.
  bool shownValid = false;
  COLORREF shownPixel = 0;
  POINT shownAt = {0, 0};
  bool placedValid = false;
  RECT placed = {};
  // The DPI the preview's size was last worked out at (0: not yet).
  UINT sizedDpi = 0;
  // The thread of the low-level hooks that make input outside the pick's
  // windows the pick's too, and the windows it knows (written before it
  // starts and as they are made, read by it).
  MessageThread hookThread;
  HHOOK hookMouse = nullptr;     // hook thread only
  HHOOK hookKeyboard = nullptr;  // hook thread only
  std::atomic<HWND> hookMask{nullptr};
  std::atomic<HWND> hookPreview{nullptr};
  // A left or right button pressed during the pick, not yet released: on the
  // mask or the preview (`pressed`, set by the UI thread), or elsewhere and
  // taken by the hook (`hookedPress`). Its release picks wherever it comes,
  // and meanwhile the preview stays where it is.
  std::atomic<bool> pressed[2] = {};
  std::atomic<bool> hookedPress[2] = {};
  // A region pick's buttons the hook took before its first overlay existed
  // (hookMask null), in order; the first overlay takes them over.
  std::mutex earlyInputLock;
  std::vector<RegionButton> earlyButtons;
  // A region pick: Alt is down, as the keyboard hook saw it (the hook takes
  // the key, so the key state does not show it).
  std::atomic<bool> altHeld{false};
  // The hook took an Escape key-down: its release is taken too.
  bool escapeTaken = false;  // hook thread only
  // The layout changed: the next tick fits the mask again.
  bool layoutChanged = false;
  // The first tick has come (mouse moves place the preview from then on),
  // and a mouse move came before it (the first tick places the preview).
  bool ticked = false;
  bool movedBeforeTick = false;
  // The window under the cursor at the last tick.
  HWND underCursor = nullptr;
  // The DPI of the preview's monitor: its sizes are logical pixels at it.
  UINT previewDpi = 96;
  DpiCalls dpiCalls;
  PreviewFont previewFont;
  // The widest hex digit in the font of `widestDigitDpi` (0: not measured),
  // which the text line is sized for ("0x" and eight of it, then a space).
  WCHAR widestDigit = L'F';
  UINT widestDigitDpi = 0;
  Magnifier magnified;
  // A region pick's overlays, windows, press and scene (UI thread only).
  RegionState region;
};

// A region pick's selection as the listener receives it (region-result.cpp;
// script thread).
Napi::Object selectionObject(Napi::Env env, const RegionSelection& selection);

class Tintaro : public PickerState {
 public:
  // Makes a pick on the script thread: the references, the receiver and the
  // thread-safe function that carries its events and its completion. Throws
  // Napi::Error (nothing is left then). From here on only the thread-safe
  // function's finalizer deletes the object.
  static Tintaro* create(Napi::Env env, const Napi::Function& onDone,
                         const Napi::Function& listener, const PickOptions& options);

  // Takes over the busy mark from startTintaro, ties the pick to its
  // environment's teardown and starts the worker thread. Throws Napi::Error
  // if the thread cannot be started; the pick is then given up at once (the
  // busy mark released) and no callback runs.
  void start(Napi::Env env);

  // stopTintaro: ends the pick that `env` started, as Escape does, unless
  // its completion has begun. False when that environment has no such pick.
  static bool stopFrom(napi_env env) noexcept;

  static void runPickerLoop(Tintaro* self);

 private:
  Tintaro(const Napi::Function& listener, const PickOptions& options)
      : PickerState(listener, options) {
    if (this->previewSize < minPreviewSize) this->previewSize = minPreviewSize;
  }

  // Worker thread.
  void Execute() noexcept;
  void forward(const ColorInfo& record);

  // Script thread, from the thread-safe function and the cleanup hooks. None
  // of them lets a C++ exception out.
  static void deliver(napi_env env, napi_value onDone, void* context, void* data) noexcept;
  static void finalize(napi_env env, void* data, void* hint) noexcept;
  static void onEnvironmentTeardown(void* data) noexcept;
  void OnProgress(const ColorInfo* data, size_t count);
  void OnComplete(Napi::Env env, Napi::Function onDone);
  void abandon() noexcept;
  void endWorker() noexcept;
  void releaseBusyMark() noexcept;

  // Any thread: makes the UI thread close the mask (a region pick's first
  // overlay), which ends the pick.
  void requestCancel() noexcept;
  void takeCancelTarget(HWND window);
  void dropCancelTarget(HWND window);

  // Script thread: the pick is the one its environment can stop, from start()
  // until its completion begins or the environment goes away.
  void makeStoppable(napi_env env) noexcept;
  void endStoppable() noexcept;

  template <LRESULT (Tintaro::*handle)(HWND, UINT, WPARAM, LPARAM)>
  static LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handleMaskMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  LRESULT handlePreviewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  void handlePickInput(UINT message, WPARAM wParam);
  void moveCursorByKey(WPARAM key);
  void pickAt(const POINT* at);

  void startHookThread(HMODULE module);
  void stopHookThread() noexcept;
  static LRESULT CALLBACK mouseHookProc(int code, WPARAM wParam, LPARAM lParam);
  static LRESULT CALLBACK keyboardHookProc(int code, WPARAM wParam, LPARAM lParam);
  bool takeMouseInput(UINT message, POINT at);
  bool takeRegionButton(UINT message, POINT at);
  bool takeKey(UINT message, DWORD key);
  bool findCursorMonitor();
  void onDisplayChange();

  void onPickerTimer();
  void sampleColor();
  void choosePreviewSide();
  void movePreview();
  void sizePreview();
  void placePreview();
  void paintPreview(HWND window);
  void paintMask(HWND window);
  void updatePreviewDpi();
  int scaled(int64_t logical) const { return clampToInt(scaleForDpi(logical, previewDpi)); }
  void measureTextLine(HDC dc, RECT* measure);

  // The color pick's mask and preview, and the region pick's overlays, each
  // up to the end of its message loop (picker-windows.cpp, region-overlay.cpp).
  void runColorMask(HMODULE ownModule);
  void runRegionOverlays();

  // Region pick (region-overlay.cpp, region-input.cpp, region-painting.cpp).
  LRESULT handleOverlayMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
  int overlayIndex(HWND window) const;
  class RegionCopier;
  bool readOverlayMonitors();
  bool createOverlayWindows();
  bool paintSources(RegionCopier& copier);
  void showOverlays();
  void readOfferedWindows();
  void followRegionLayout();
  void endRegionPick();
  void onRegionButton(UINT message, POINT at);
  void onRegionMove(POINT at);
  void onRegionKey(WPARAM key);
  void pressRegion(POINT at);
  void releaseRegion(POINT at);
  bool snappingOff() const;
  POINT snapped(POINT at, int monitor) const;
  int liveMonitorAt(POINT at) const;
  RegionSelection selectionOf(const RECT& bounds, int monitor) const;
  void updateScene();
  void invalidateScreen(const RECT& area);
  void paintOverlay(HWND window, int monitor);
  void composeLabel(OverlayScene& scene, const RECT& around, int monitor, WideText text);
  int outlineWidth(int monitor) const;

  void handOverClick();
  void handOverSelection(RegionSelection selection);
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

}  // namespace tintaro
