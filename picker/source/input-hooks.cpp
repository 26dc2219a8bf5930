// Input outside the pick's windows, taken by low-level hooks on a thread of
// their own (the hook thread).

#include <windows.h>

#include <exception>
#include <mutex>
#include <utility>

#include "pick.h"
#include "picker-ui.h"

namespace tintaro {

namespace {

// The pick whose low-level hooks are installed. The system calls them on the
// thread that installed them, the pick's hook thread, and one pick exists at
// a time.
Tintaro* hookedPick = nullptr;

}  // namespace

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
  // A region pick's first overlay is set as it is made.
  if (mode == PickMode::color) hookMask = maskWindow;
  try {
    MessageThread::Work work;
    work.setUp = [this, module]() -> DWORD {
      SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
      hookedPick = this;
      hookMouse = SetWindowsHookExW(WH_MOUSE_LL, mouseHookProc, module, 0);
      hookKeyboard = SetWindowsHookExW(WH_KEYBOARD_LL, keyboardHookProc, module, 0);
      return 0;
    };
    work.tearDown = [this] {
      if (hookMouse != nullptr) UnhookWindowsHookEx(hookMouse);
      if (hookKeyboard != nullptr) UnhookWindowsHookEx(hookKeyboard);
      hookMouse = hookKeyboard = nullptr;
      hookedPick = nullptr;
    };
    hookThread.start(std::move(work));
  } catch (const std::exception&) {
  }
}

void Tintaro::stopHookThread() noexcept { hookThread.stop(); }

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

// True when the input is the pick's and goes no further. In a region pick
// every button and wheel is. In a color pick moves go on to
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
  if (message == WM_MOUSEMOVE) return false;
  if (mode == PickMode::region) return takeRegionButton(message, at);
  const HWND mask = hookMask;
  if (mask == nullptr) return false;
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

// A region pick's overlays cover every monitor: each button and wheel is
// the pick's, wherever it comes (a monitor attached during the pick has
// none), from the moment startRegionPick returns; the left and right buttons
// go to the UI thread with their points, to the first overlay or, before it
// exists, into earlyButtons. A release whose press came before the pick
// goes on to the window that had the press.
bool Tintaro::takeRegionButton(UINT message, POINT at) {
  const int slot = buttonSlot(message);
  if (slot < 0) return true;
  if (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN) {
    hookedPress[slot] = true;
  } else if (!hookedPress[slot].exchange(false)) {
    return false;
  }
  std::lock_guard<std::mutex> guard(earlyInputLock);
  const HWND overlay = hookMask;
  if (overlay != nullptr) {
    PostMessageW(overlay, regionButtonMessage, static_cast<WPARAM>(message), packPoint(at));
  } else {
    try {
      earlyButtons.push_back({message, at});
    } catch (const std::exception&) {
    }
  }
  return true;
}

// Escape ends the pick wherever the keyboard is: the hook closes the mask,
// and the key, its release too, goes no further. The foreground window does
// not tell where the key goes: under Wine the mask can be the foreground
// window while the display server's keyboard focus is on another process's
// window, which then gets the key.
bool Tintaro::takeKey(UINT message, DWORD key) {
  if (mode == PickMode::region && (key == VK_MENU || key == VK_LMENU || key == VK_RMENU)) {
    // Alt turns a region pick's snapping off: the hook keeps its state, as
    // the key goes no further (alone, it would open the menu of whatever
    // window has the keyboard).
    if (message == WM_KEYDOWN || message == WM_SYSKEYDOWN) altHeld = true;
    if (message == WM_KEYUP || message == WM_SYSKEYUP) altHeld = false;
    return true;
  }
  if (key != VK_ESCAPE) return false;
  const HWND mask = hookMask;
  if (mask == nullptr) {
    if (mode != PickMode::region) return false;
    // Before the first overlay exists: it is closed as it is made.
    if (message == WM_KEYUP || message == WM_SYSKEYUP) return escapeTaken;
    if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
    escapeTaken = true;
    requestCancel();
    return true;
  }
  if (message == WM_KEYUP || message == WM_SYSKEYUP) return escapeTaken;
  if (message != WM_KEYDOWN && message != WM_SYSKEYDOWN) return false;
  escapeTaken = true;
  PostMessageW(mask, WM_CLOSE, 0, 0);
  return true;
}

}  // namespace tintaro
