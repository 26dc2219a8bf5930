// Painting the mask and the preview, for WM_PAINT (UI thread).

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "pick.h"
#include "picker-ui.h"

namespace tintaro {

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
    const bool magnified =
        magnifier != 0 && sampled &&
        this->magnified.paint(dc.get(), fill, capture, sampledAt, magnifier, line);
    if (!magnified) {
      SolidBrush color(pixel);
      FillRect(dc.get(), &fill, color.get());
    }
  }
  if (showText) {
    // Red, green, blue, as in the events' color text ("0x00123456 ").
    char number[32];
    std::snprintf(
        number, sizeof number, "0x%08X ",
        (unsigned{GetRValue(pixel)} << 16) | (unsigned{GetGValue(pixel)} << 8) | GetBValue(pixel));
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
