// The picker's windows on its UI thread: the mask that shows the screen copy,
// the preview beside the cursor, their window procedures, the message loop,
// and the keys and buttons that end a pick on them.

#include <windows.h>

#include <cstdint>
#include <mutex>
#include <string>

#include "pick.h"
#include "picker-ui.h"
#include "rect_util.h"
#include "resource.h"
#include "screen-copy.h"

namespace tintaro {

namespace {

constexpr UINT_PTR pickerTimerId = 1001;
constexpr UINT pickerTimerPeriodMs = 100;
constexpr WORD pickerCursorResourceId = IDC_PICKER_CURSOR;

constexpr WCHAR maskClassName[] = L"picker_mask_win_cls";
constexpr WCHAR previewClassName[] = L"picker_color_win_cls";

// Module of the host executable; classes and windows are registered under it.
HINSTANCE hostInstance = nullptr;

}  // namespace

// ---------------------------------------------------------------------------
// Picker windows and message loop (UI thread)

void Tintaro::runPickerLoop(Tintaro* self) {
  // Physical pixels for the cursor, the monitors, the copy and the windows.
  PerMonitorDpiScope dpiScope;

  hostInstance = GetModuleHandleW(nullptr);
  self->dpiCalls.load();

  // The hooks and the cursor live in this module, not in the host.
  const HMODULE ownModule = pickerModule();
  if (self->mode == PickMode::region) {
    // It takes the copy itself, beside making its windows.
    self->runRegionOverlays();
  } else if (const char* failed = self->capture.take()) {
    // The copy of the screen is taken before any window of the pick exists.
    // Without it the pick cannot show or sample the screen: it ends at once.
    self->recordUiFailure(failed);
  } else {
    self->runColorMask(ownModule);
  }
  self->capture.release();
  self->sendEndSignal();
}

HINSTANCE pickerHostInstance() { return hostInstance; }

HMODULE pickerModule() {
  HMODULE module = nullptr;
  GetModuleHandleExW(
      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
      reinterpret_cast<LPCWSTR>(&Tintaro::runPickerLoop), &module);
  return module;
}

// The mask over the cursor's monitor and the preview beside the cursor, up
// to the end of their message loop.
void Tintaro::runColorMask(HMODULE ownModule) {
  Tintaro* const self = this;
  self->pickerCursor = LoadCursorW(ownModule, MAKEINTRESOURCEW(pickerCursorResourceId));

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
    if (GetCursorPos(&self->cursorPos) && self->findCursorMonitor())
      area = self->monitorInfo.rcMonitor;
    self->maskWindow =
        CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST, maskClassName, L"",
                        WS_POPUP, area.left, area.top, clampToInt(rectWidth(area)),
                        clampToInt(rectHeight(area)), nullptr, nullptr, hostInstance, self);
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
      self->previewWindow =
          CreateWindowExW(WS_EX_TOPMOST | WS_EX_WINDOWEDGE | WS_EX_NOACTIVATE, previewClassName,
                          L"", WS_POPUP | WS_BORDER, 0, 0, previewWidth, previewHeight, nullptr,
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
}

// The window procedure of both classes: finds the object from the creation
// parameter (kept in the window's user data) and calls the class's handler.
template <LRESULT (Tintaro::*handle)(HWND, UINT, WPARAM, LPARAM)>
LRESULT CALLBACK Tintaro::windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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

// The region pick's overlays (region-overlay.cpp) share the procedure.
template LRESULT CALLBACK Tintaro::windowProc<&Tintaro::handleOverlayMessage>(HWND, UINT, WPARAM,
                                                                              LPARAM);

LRESULT Tintaro::handleMaskMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_NCCREATE:
      maskWindow = window;
      takeCancelTarget(window);
      break;
    case WM_NCDESTROY:
      dropCancelTarget(window);
      break;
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
      if (wParam == WM_LBUTTONUP || wParam == WM_RBUTTONUP)
        handlePickInput(static_cast<UINT>(wParam), 0);
      break;
    default:
      handlePickInput(message, wParam);
      break;
  }
  return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT Tintaro::handlePreviewMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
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
// once, the sample at the next tick, as after a mouse move; a region pick's
// scene follows at once.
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
  if (mode == PickMode::region) {
    onRegionMove(cursorPos);
  } else {
    movePreview();
  }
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

}  // namespace tintaro
