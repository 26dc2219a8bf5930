// The 100 ms tick on the UI thread: the sample under the cursor, the mask
// fitted over the cursor's monitor, the side and DPI of the preview.

#include <windows.h>

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "pick.h"
#include "picker-ui.h"
#include "rect_util.h"

namespace tintaro {

std::string formatHexColor(COLORREF pixel) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", static_cast<unsigned>(pixel & 0xFF),
                static_cast<unsigned>((pixel >> 8) & 0xFF),
                static_cast<unsigned>((pixel >> 16) & 0xFF));
  return std::string(text);
}

// Monitors came or went, or moved: the copy is kept only for the monitors
// that are where they were, and the mask is fitted again at the next tick.
void Tintaro::onDisplayChange() {
  if (capture.followLayout()) layoutChanged = true;
}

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
      SetWindowPos(maskWindow, HWND_TOPMOST, area.left, area.top, clampToInt(rectWidth(area)),
                   clampToInt(rectHeight(area)), SWP_SHOWWINDOW);
      // A move keeps the old content where the size stays: the new
      // monitor's part of the copy must be painted.
      RedrawWindow(maskWindow, nullptr, nullptr, RDW_INVALIDATE);
      updatePreviewDpi();
    }
  }
  // Before any monitor has been seen the sides stay as they are.
  if (!monitorKnown) return;
  previewSides(cursorPos, monitorInfo.rcMonitor, previewDpi, &previewOnLeft, &previewAbove);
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

}  // namespace tintaro
