// The picker's windows on its UI thread: the mask that shows the screen copy,
// the preview beside the cursor, the message loop, sampling and painting.

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <exception>
#include <future>
#include <mutex>
#include <string>

#include "pick.h"
#include "resource.h"
#include "screen-copy.h"

namespace tintaro {

namespace {

constexpr UINT_PTR pickerTimerId = 1001;
constexpr UINT pickerTimerPeriodMs = 100;
constexpr WORD pickerCursorResourceId = IDC_PICKER_CURSOR;
// Lengths of the preview below are logical pixels, drawn at the DPI of the
// preview's monitor.
//
// The preview flips to the other side when the cursor is closer than this to
// the monitor's right or bottom edge.
constexpr int previewFlipDistance = 100;
// From the cursor to the preview's nearer edge: the pipette reaches to the
// right of and above its hot spot, so those sides keep more distance.
constexpr int previewGapRight = 15;
constexpr int previewGapLeft = 5;
constexpr int previewGapBelow = 5;
constexpr int previewGapAbove = 15;
// Text mode: the window is this much wider and taller than its widest text.
constexpr int previewTextExtraWidth = 10;
constexpr int previewTextExtraHeight = 27;
// Swatch layout in client coordinates: a black frame `frameWidth` wide from
// `frameInset` to `frameFarInset` before the far edges, filled (or magnified)
// inside it; in text mode the swatch ends at `textLineTop`, where the text
// line begins. The magnifier's outline is `frameWidth` wide too.
constexpr int frameInset = 2;
constexpr int frameFarInset = 4;
constexpr int frameWidth = 1;
constexpr int textLineTop = 24;
constexpr WCHAR hexDigits[] = L"0123456789ABCDEF";

constexpr WCHAR maskClassName[] = L"picker_mask_win_cls";
constexpr WCHAR previewClassName[] = L"picker_color_win_cls";

// Module of the host executable; classes and windows are registered under it.
HINSTANCE hostInstance = nullptr;

// Outer size of the preview window; kept across picks (UI thread only).
int previewWidth = 75;
int previewHeight = 45;

// The pick whose low-level hooks are installed. The system calls them on the
// thread that installed them, the pick's hook thread, and one pick exists at
// a time.
Tintaro* hookedPick = nullptr;

// From the hook thread to the mask: a click outside the pick's windows at
// (wParam, lParam), screen coordinates.
constexpr UINT pickerPickAtMessage = WM_APP + 1;
// From the hook thread to the mask: the release (wParam: WM_LBUTTONUP or
// WM_RBUTTONUP) of a press made on the mask, which the hook took; the mask
// handles it as its own.
constexpr UINT pickerReleaseMessage = WM_APP + 2;

// The slot of `pressed` for a button message; -1 for other buttons.
int buttonSlot(UINT message) {
  switch (message) {
    case WM_LBUTTONDOWN:
    case WM_LBUTTONUP:
      return 0;
    case WM_RBUTTONDOWN:
    case WM_RBUTTONUP:
      return 1;
    default:
      return -1;
  }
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

RECT makeRect(int64_t left, int64_t top, int64_t right, int64_t bottom) {
  RECT r;
  r.left = clampToInt(left);
  r.top = clampToInt(top);
  r.right = clampToInt(right);
  r.bottom = clampToInt(bottom);
  return r;
}

}  // namespace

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
  self->dpiCalls.load();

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
    // The mask is made over the cursor's monitor, topmost, so that it covers
    // it as soon as it is shown; without a monitor there it has no size
    // until a tick finds one.
    RECT area = {0, 0, 0, 0};
    if (GetCursorPos(&self->cursorPos) && self->findCursorMonitor()) area = self->monitorInfo.rcMonitor;
    self->maskWindow = CreateWindowExW(
        WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, maskClassName, L"", WS_POPUP,
        area.left, area.top, clampToInt(int64_t{area.right} - area.left),
        clampToInt(int64_t{area.bottom} - area.top), nullptr, nullptr, hostInstance, self);
    if (self->maskWindow == nullptr) {
      self->recordUiFailure("CreateWindowExW");
    } else {
      if (self->monitorKnown) self->updatePreviewDpi();
      // From here on no click of the pick reaches another window.
      self->startHookThread(ownModule);
      UpdateWindow(self->maskWindow);
      ShowWindow(self->maskWindow, SW_SHOW);
      SetTimer(self->maskWindow, pickerTimerId, pickerTimerPeriodMs, nullptr);

      RegisterClassExW(&previewClass);
      self->previewWindow = CreateWindowExW(
          WS_EX_TOPMOST | WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE, previewClassName, L"",
          WS_POPUP | WS_BORDER, 0, 0, previewWidth, previewHeight, nullptr,
          nullptr, hostInstance, self);
      UpdateWindow(self->previewWindow);
      self->hookPreview = self->previewWindow;

      MSG msg;
      while (GetMessageW(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
      }

      self->stopHookThread();
      KillTimer(self->maskWindow, pickerTimerId);
      DestroyWindow(self->maskWindow);
      DestroyWindow(self->previewWindow);
    }
    // The preview class stays registered; the next pick removes it first.
    UnregisterClassW(maskClassName, hostInstance);
  }

  DestroyCursor(self->pickerCursor);
  self->magnified.release();
  self->previewFont.release();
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
    case WM_ERASEBKGND:
      // The paint covers the whole client area with the copy.
      return 1;
    case WM_PAINT:
      paintMask(window);
      return 0;
    case WM_TIMER:
      if (wParam == pickerTimerId) onPickerTimer();
      break;
    case WM_MOUSEMOVE:
      // The message's client coordinates are not used; placement works in
      // screen coordinates. The preview shows with the first sample: a move
      // before the first tick places it at that tick.
      if (!ticked) {
        movedBeforeTick = true;
        break;
      }
      GetCursorPos(&cursorPos);
      movePreview();
      break;
    case WM_DISPLAYCHANGE:
      onDisplayChange();
      break;
    case pickerPickAtMessage: {
      const POINT at = {static_cast<LONG>(wParam), static_cast<LONG>(lParam)};
      pickAt(&at);
      break;
    }
    case pickerReleaseMessage:
      if (wParam == WM_LBUTTONUP || wParam == WM_RBUTTONUP) handlePickInput(static_cast<UINT>(wParam), 0);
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
      paintPreview(window);
      return 0;
    case WM_ERASEBKGND:
      // After a show or a new size: default processing fills the client area
      // with the class brush, before the paint that follows draws on it.
      shownValid = false;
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
      if (wParam == VK_ESCAPE) {
        DestroyWindow(maskWindow);
      } else if (keyboard) {
        switch (wParam) {
          case VK_LEFT:
          case VK_RIGHT:
          case VK_UP:
          case VK_DOWN:
            moveCursorByKey(wParam);
            break;
          case VK_RETURN:
          case VK_SPACE: {
            POINT at;
            pickAt(GetCursorPos(&at) ? &at : nullptr);
            break;
          }
          default:
            break;
        }
      }
      break;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
      pressed[buttonSlot(message)] = true;
      break;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
      pressed[buttonSlot(message)] = false;
      // The last sample; before the first there is none, and the click
      // carries the pixel under the cursor.
      if (!sampled) {
        POINT at;
        pickAt(GetCursorPos(&at) ? &at : nullptr);
        break;
      }
      handOverClick();
      DestroyWindow(maskWindow);
      break;
    }
    default:
      break;
  }
}

// An arrow key moves the cursor by one physical pixel, ten with Shift, and
// never off the virtual screen copied at the start. The preview follows at
// once, the sample at the next tick, as after a mouse move.
void Tintaro::moveCursorByKey(WPARAM key) {
  const int step = (GetKeyState(VK_SHIFT) & 0x8000) != 0 ? 10 : 1;
  POINT at;
  if (!GetCursorPos(&at)) return;
  const RECT screen = capture.bounds();
  int64_t x = at.x;
  int64_t y = at.y;
  if (key == VK_LEFT) x -= step;
  if (key == VK_RIGHT) x += step;
  if (key == VK_UP) y -= step;
  if (key == VK_DOWN) y += step;
  if (x < screen.left) x = screen.left;
  if (x > int64_t{screen.right} - 1) x = int64_t{screen.right} - 1;
  if (y < screen.top) y = screen.top;
  if (y > int64_t{screen.bottom} - 1) y = int64_t{screen.bottom} - 1;
  if (!SetCursorPos(clampToInt(x), clampToInt(y))) return;
  cursorPos.x = clampToInt(x);
  cursorPos.y = clampToInt(y);
  movePreview();
}

// A click that did not come through the mask: Enter or Space, or a button
// released outside the pick's windows (onto another monitor before the tick
// moved the mask there, before the first tick). It carries the pixel at
// `at`, not the last tick's sample, which may lie elsewhere: an arrow or a
// crossing may have moved the cursor since. Without a point (the cursor
// could not be read) it carries the last sample.
void Tintaro::pickAt(const POINT* at) {
  COLORREF pixel;
  if (at != nullptr && capture.pixelAt(*at, &pixel)) {
    std::string text = formatHexColor(pixel);
    std::lock_guard<std::mutex> guard(handoverLock);
    pendingInfo.hexColor = std::move(text);
    pendingInfo.pixelColor = pixel;
  }
  handOverClick();
  DestroyWindow(maskWindow);
}

// ---------------------------------------------------------------------------
// Input outside the pick's windows (hook thread)
//
// Until a tick fits the mask over the cursor's monitor (right after the
// cursor crossed to another monitor) the screen there is the real desktop: a
// click would reach the window under it, activate it and give it the
// keyboard. For a few milliseconds after the tick moved the mask the display
// server may still show that window there (WindowFromPoint answers the mask
// already): input goes by what it shows. Low-level hooks take such input
// first, and every button on the mask too. The system waits for
// a low-level hook before the input goes on, and passes it on unhooked when
// the hook is late (LowLevelHooksTimeout; Windows then removes the hook): so
// the hooks run on a thread of their own, at a high priority, that only
// pumps messages and hands what it takes to the UI thread as messages to the
// mask. A hook that cannot be had leaves the pick as it was without it.

void Tintaro::startHookThread(HMODULE module) {
  hookMask = maskWindow;
  std::promise<DWORD> started;
  std::future<DWORD> threadId = started.get_future();
  hookThreadEnd = std::promise<void>();
  hookThreadEnded = hookThreadEnd.get_future();
  try {
    hookThread = std::thread(runHookThread, this, module, &started);
  } catch (const std::exception&) {
    return;
  }
  hookThreadId = threadId.get();
}

void Tintaro::stopHookThread() {
  if (!hookThread.joinable()) return;
  // The thread's queue exists before it reports its start. WM_QUIT is
  // posted again until the thread has ended: under Wine a pick was seen to
  // end only once later input reached the hook thread.
  do {
    PostThreadMessageW(hookThreadId, WM_QUIT, 0, 0);
  } while (hookThreadEnded.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready);
  hookThread.join();
}

void Tintaro::runHookThread(Tintaro* self, HMODULE module, std::promise<DWORD>* started) {
  // Points in physical pixels, as the UI thread's windows have them.
  PerMonitorDpiScope dpiScope;
  MSG msg;
  PeekMessageW(&msg, nullptr, WM_USER, WM_USER, PM_NOREMOVE);
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  hookedPick = self;
  HHOOK mouse = SetWindowsHookExW(WH_MOUSE_LL, mouseHookProc, module, 0);
  HHOOK keyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHookProc, module, 0);
  started->set_value(GetCurrentThreadId());
  while (GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  if (mouse != nullptr) UnhookWindowsHookEx(mouse);
  if (keyboard != nullptr) UnhookWindowsHookEx(keyboard);
  hookedPick = nullptr;
  self->hookThreadEnd.set_value();
}

LRESULT CALLBACK Tintaro::mouseHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && hookedPick != nullptr) {
    const auto* input = reinterpret_cast<const MSLLHOOKSTRUCT*>(lParam);
    if (hookedPick->takeMouseInput(static_cast<UINT>(wParam), input->pt)) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

LRESULT CALLBACK Tintaro::keyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
  if (code == HC_ACTION && hookedPick != nullptr) {
    const auto* input = reinterpret_cast<const KBDLLHOOKSTRUCT*>(lParam);
    if (hookedPick->takeKey(static_cast<UINT>(wParam), input->vkCode)) return 1;
  }
  return CallNextHookEx(nullptr, code, wParam, lParam);
}

// True when the input is the pick's and goes no further. Moves go on to
// whatever is under the cursor; so does input over the preview, whose own
// handler takes it. No other button or wheel goes on to a window, whatever
// WindowFromPoint answers: the display server may still show another window
// where the mask has just moved. A press on the mask is the mask's, and its
// release there is handed to the mask as its own (the last sample); the
// release of a button pressed during the pick elsewhere, or released off the
// mask, picks where it comes (on the UI thread). The release of a press the
// hook took off the mask is the hook's too, wherever it comes: a tick may
// have moved the mask under the cursor since. A release whose press came
// before the pick goes on to the window that had the press.
bool Tintaro::takeMouseInput(UINT message, POINT at) {
  const HWND mask = hookMask;
  if (message == WM_MOUSEMOVE || mask == nullptr) return false;
  const bool press = message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN;
  const bool release = message == WM_LBUTTONUP || message == WM_RBUTTONUP;
  const int slot = buttonSlot(message);
  const auto pickHere = [&] {
    PostMessageW(mask, pickerPickAtMessage, static_cast<WPARAM>(at.x), static_cast<LPARAM>(at.y));
    return true;
  };
  if (release && hookedPress[slot].exchange(false)) return pickHere();
  const HWND under = WindowFromPoint(at);
  const HWND preview = hookPreview;
  if (under != nullptr && under == preview) return false;
  if (under == mask) {
    if (press) {
      // As the mask's own WM_xBUTTONDOWN would.
      pressed[slot] = true;
    } else if (release) {
      if (!pressed[slot].exchange(false)) return false;
      PostMessageW(mask, pickerReleaseMessage, static_cast<WPARAM>(message), 0);
    }
    return true;
  }
  if (press) {
    hookedPress[slot] = true;
  } else if (release) {
    // Pressed on the mask or the preview, released off them.
    if (!pressed[slot].exchange(false)) return false;
    return pickHere();
  }
  return true;
}

// Escape ends the pick wherever the keyboard is: the hook closes the mask,
// and the key, its release too, goes no further. The foreground window does
// not tell where the key goes: under Wine the mask can be the foreground
// window while the display server's keyboard focus is on another process's
// window, which then gets the key.
bool Tintaro::takeKey(UINT message, DWORD key) {
  if (key != VK_ESCAPE) return false;
  const HWND mask = hookMask;
  if (mask == nullptr) return false;
  if (message == WM_KEYUP || message == WM_SYSKEYUP) return escapeTaken;
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
  escapeTaken = true;
  PostMessageW(mask, WM_CLOSE, 0, 0);
  return true;
}

// Monitors came or went, or moved: the copy is kept only for the monitors
// that are where they were, and the mask is fitted again at the next tick.
void Tintaro::onDisplayChange() {
  if (capture.followLayout()) layoutChanged = true;
}

// ---------------------------------------------------------------------------
// Sampling and preview (UI thread)

void Tintaro::onPickerTimer() {
  ticked = true;
  GetCursorPos(&cursorPos);
  // Monitors switched off, attached or moved: the platform need not tell
  // this window (Wine sends no WM_DISPLAYCHANGE for a change made from the
  // X side).
  if (capture.followLayout()) layoutChanged = true;
  sampleColor();
  choosePreviewSide();
  // A jump of the cursor (a flick, SetCursorPos, an arrow key) may bring no
  // further move: a preview that is up goes beside the cursor now, on the
  // side just decided and at the DPI of the monitor under it. Not while a
  // button is down, nor with the cursor on the preview, whose press may be
  // on its way: moving the window between a press and its release could
  // lose the release (Wine 8 drops it).
  const bool buttonDown = pressed[0] || pressed[1] || hookedPress[0] || hookedPress[1];
  if (movedBeforeTick) {
    movedBeforeTick = false;
    movePreview();
  } else if (placedValid && !buttonDown && underCursor != previewWindow) {
    if (sizedDpi != previewDpi) sizePreview();
    placePreview();
  }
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
  sampledAt = cursorPos;
  sampled = true;

  // Repainted only for a new color, or with the magnifier a new place.
  // RedrawWindow(NULL, ...) would invalidate the whole desktop.
  const bool moved = magnifier != 0 && (shownAt.x != cursorPos.x || shownAt.y != cursorPos.y);
  if (previewWindow != nullptr && (!shownValid || shownPixel != pixel || moved))
    RedrawWindow(previewWindow, nullptr, nullptr, RDW_INVALIDATE);
}

// The monitor under cursorPos into monitorInfo; false when there is none.
bool Tintaro::findCursorMonitor() {
  HMONITOR monitor = MonitorFromPoint(cursorPos, MONITOR_DEFAULTTONULL);
  if (monitor == nullptr) return false;
  monitorInfo = MONITORINFO{};
  monitorInfo.cbSize = sizeof(MONITORINFO);
  GetMonitorInfoW(monitor, &monitorInfo);
  monitorKnown = true;
  return true;
}

void Tintaro::choosePreviewSide() {
  underCursor = WindowFromPoint(cursorPos);
  const bool offMask = underCursor != maskWindow;
  if (offMask || layoutChanged) {
    if (findCursorMonitor()) {
      layoutChanged = false;
      const RECT& area = monitorInfo.rcMonitor;
      SetWindowPos(maskWindow, HWND_TOPMOST, area.left, area.top,
                   clampToInt(int64_t{area.right} - area.left),
                   clampToInt(int64_t{area.bottom} - area.top),
                   SWP_SHOWWINDOW);
      // A move keeps the old content where the size stays: the new
      // monitor's part of the copy must be painted.
      RedrawWindow(maskWindow, nullptr, nullptr, RDW_INVALIDATE);
      updatePreviewDpi();
    }
  }
  // Before any monitor has been seen the sides stay as they are.
  if (!monitorKnown) return;
  const RECT& area = monitorInfo.rcMonitor;
  previewOnLeft = int64_t{cursorPos.x} + scaled(previewFlipDistance) > area.right;
  previewAbove = int64_t{cursorPos.y} + scaled(previewFlipDistance) > area.bottom;
}

// The preview lies beside the cursor, on the monitor the mask covers: its
// DPI is the mask's (the system's, where the per-window call is missing; 96
// for a thread that stayed unaware). A change of DPI repaints the preview.
void Tintaro::updatePreviewDpi() {
  UINT dpi = dpiCalls.dpiForWindow(maskWindow);
  if (dpi == 0) {
    WindowDC screen(nullptr, GetDesktopWindow());
    if (screen.get() != nullptr) dpi = static_cast<UINT>(GetDeviceCaps(screen.get(), LOGPIXELSX));
  }
  if (dpi == 0) dpi = 96;
  if (dpi == previewDpi) return;
  previewDpi = dpi;
  shownValid = false;
}

// The extent of the widest text the line shows, "0x" and eight of the widest
// hex digit and the trailing space, in the DC's current font (the preview's
// font of its DPI). The widest digit is found once per DPI.
void Tintaro::measureTextLine(HDC dc, RECT* measure) {
  if (widestDigitDpi != previewDpi) {
    LONG widest = -1;
    for (int i = 0; hexDigits[i] != L'\0'; ++i) {
      WCHAR digit[2] = {hexDigits[i], L'\0'};
      RECT r = {0, 0, 1000, 1000};
      DrawTextW(dc, digit, -1, &r, DT_CALCRECT | DT_SINGLELINE);
      if (r.right > widest) {
        widest = r.right;
        widestDigit = hexDigits[i];
      }
    }
    widestDigitDpi = previewDpi;
  }
  WCHAR text[12] = {L'0', L'x'};
  for (int i = 2; i < 10; ++i) text[i] = widestDigit;
  text[10] = L' ';
  text[11] = L'\0';
  *measure = RECT{0, 0, 1000, 1000};
  DrawTextW(dc, text, -1, measure, DT_CALCRECT);
}

void Tintaro::movePreview() {
  updatePreviewDpi();
  sizePreview();
  placePreview();
}

// The preview's outer size at its DPI: the text line's measure and the
// extras in text mode, previewSize otherwise.
void Tintaro::sizePreview() {
  sizedDpi = previewDpi;
  if (showText) {
    // GetDC(NULL) would measure on the screen; without a preview the size
    // keeps its last value.
    if (previewWindow != nullptr) {
      WindowDC dc(previewWindow);
      if (dc.get() != nullptr) {
        SelectedFont font(dc.get(), previewFont.forDpi(dpiCalls, previewDpi));
        RECT measure;
        measureTextLine(dc.get(), &measure);
        previewWidth = clampToInt(int64_t{measure.right} + scaled(previewTextExtraWidth));
        previewHeight = clampToInt(int64_t{measure.bottom} + scaled(previewTextExtraHeight));
      }
    }
  } else {
    previewWidth = clampToInt(scaleForDpi(previewSize, previewDpi));
    previewHeight = previewWidth;
  }
}

// Shows the preview beside the cursor, on the side decided at the last
// tick; a preview already there is left alone.
void Tintaro::placePreview() {
  if (!showPreview || previewWindow == nullptr) return;

  const int64_t width = previewWidth;
  const int64_t height = previewHeight;
  const int64_t x = previewOnLeft ? int64_t{cursorPos.x} - width - scaled(previewGapLeft)
                                  : int64_t{cursorPos.x} + scaled(previewGapRight);
  const int64_t y = previewAbove ? int64_t{cursorPos.y} - height - scaled(previewGapAbove)
                                 : int64_t{cursorPos.y} + scaled(previewGapBelow);
  const RECT place = {clampToInt(x), clampToInt(y), previewWidth, previewHeight};
  if (placedValid && place.left == placed.left && place.top == placed.top &&
      place.right == placed.right && place.bottom == placed.bottom)
    return;
  const bool resized = !placedValid || place.right != placed.right || place.bottom != placed.bottom;
  placed = place;
  placedValid = true;
  // SWP_NOACTIVATE: an activated preview would take the keyboard from the
  // mask, and Escape would no longer end the pick. A move keeps what the
  // preview shows; a new size repaints it.
  SetWindowPos(previewWindow, HWND_TOP, place.left, place.top, previewWidth,
               previewHeight, SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (resized) RedrawWindow(previewWindow, nullptr, nullptr, RDW_INVALIDATE);
}

void Tintaro::paintPreview(HWND window) {
  WindowPaint dc(window);
  if (dc.get() == nullptr) return;

  const int64_t width = previewWidth;
  const int64_t height = previewHeight;
  // Written by this thread only, so no lock is needed to read it.
  const COLORREF pixel = pendingInfo.pixelColor;
  shownValid = true;
  shownPixel = pixel;
  shownAt = sampledAt;

  // A frame of `line` nested one-pixel frames, the swatch inside it.
  const int line = std::max(1, scaled(frameWidth));
  const int64_t inset = scaled(frameInset);
  const int64_t farInset = scaled(frameFarInset);
  const int64_t lineTop = scaled(textLineTop);
  const int64_t frameBottom = showText ? lineTop : height - farInset;
  {
    SolidBrush black(0);
    for (int i = 0; i < line; ++i) {
      RECT frame = makeRect(inset + i, inset + i, width - farInset - i, frameBottom - i);
      FrameRect(dc.get(), &frame, black.get());
    }
  }
  {
    RECT fill = makeRect(inset + line, inset + line, width - farInset - line, frameBottom - line);
    const bool magnified = magnifier != 0 && sampled &&
                           this->magnified.paint(dc.get(), fill, capture, sampledAt,
                                                 magnifier, line);
    if (!magnified) {
      SolidBrush color(pixel);
      FillRect(dc.get(), &fill, color.get());
    }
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
      // Centred in the client area, the line cleared first: a narrower text
      // leaves nothing of the last one beside it.
      RECT client = {0, 0, 0, 0};
      GetClientRect(window, &client);
      RECT textArea = makeRect(0, lineTop, client.right, client.bottom);
      FillRect(dc.get(), &textArea, reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1));
      SelectedFont font(dc.get(), previewFont.forDpi(dpiCalls, previewDpi));
      DrawTextW(dc.get(), wide, -1, &textArea, DT_CENTER | DT_BOTTOM);
    }
  }
}

// The mask shows the copy of the monitor it covers. Made where no monitor
// was, it has no size and nothing to show until a tick fits it.
void Tintaro::paintMask(HWND window) {
  WindowPaint dc(window);
  if (dc.get() == nullptr || !monitorKnown) return;
  capture.paint(dc.get(), monitorInfo.rcMonitor);
}

}  // namespace tintaro
