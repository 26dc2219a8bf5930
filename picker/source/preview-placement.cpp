// The preview's size at the DPI of its monitor and its place beside the
// cursor (UI thread).

#include <windows.h>

#include <cstdint>

#include "pick.h"
#include "picker-ui.h"
#include "rect_util.h"

namespace tintaro {

namespace {

constexpr WCHAR hexDigits[] = L"0123456789ABCDEF";

}  // namespace

void previewSides(POINT cursor, const RECT& monitor, UINT dpi, bool* onLeft, bool* above) {
  *onLeft = int64_t{cursor.x} + scaleForDpi(previewFlipDistance, dpi) > monitor.right;
  *above = int64_t{cursor.y} + scaleForDpi(previewFlipDistance, dpi) > monitor.bottom;
}

POINT previewCorner(POINT cursor, int64_t width, int64_t height, bool onLeft, bool above,
                    UINT dpi) {
  const int64_t x = onLeft ? int64_t{cursor.x} - width - scaleForDpi(previewGapLeft, dpi)
                           : int64_t{cursor.x} + scaleForDpi(previewGapRight, dpi);
  const int64_t y = above ? int64_t{cursor.y} - height - scaleForDpi(previewGapAbove, dpi)
                          : int64_t{cursor.y} + scaleForDpi(previewGapBelow, dpi);
  return POINT{clampToInt(x), clampToInt(y)};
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

  const POINT corner = previewCorner(cursorPos, previewWidth, previewHeight, previewOnLeft,
                                     previewAbove, previewDpi);
  const RECT place = {corner.x, corner.y, previewWidth, previewHeight};
  if (placedValid && sameRect(place, placed)) return;
  const bool resized = !placedValid || place.right != placed.right || place.bottom != placed.bottom;
  placed = place;
  placedValid = true;
  // SWP_NOACTIVATE: an activated preview would take the keyboard from the
  // mask, and Escape would no longer end the pick. A move keeps what the
  // preview shows; a new size repaints it.
  SetWindowPos(previewWindow, HWND_TOP, place.left, place.top, previewWidth, previewHeight,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (resized) RedrawWindow(previewWindow, nullptr, nullptr, RDW_INVALIDATE);
}

}  // namespace tintaro
