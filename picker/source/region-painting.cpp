// Painting a region pick's overlay, for WM_PAINT (UI thread): the monitor's
// dimmed copy, the highlighted rectangle undimmed with its outline outside
// it, the magnifier, composed in the back buffer and blitted once; then the
// label.

#include <windows.h>

#include <algorithm>
#include <cstdint>

#include "pick.h"
#include "picker-ui.h"
#include "rect_util.h"

namespace tintaro {

namespace {

constexpr COLORREF outlineColor = RGB(0x1E, 0x90, 0xFF);
constexpr COLORREF labelBackground = RGB(0x20, 0x20, 0x20);
constexpr COLORREF labelText = RGB(0xFF, 0xFF, 0xFF);
// Inverted rectangles count as empty too, so a strip or overlap whose sides have crossed is never
// filled.
bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

// The edges are half-open, so rectangles that only touch do not meet: columns 0 to 10 and 10 to 20
// share none. An empty rectangle lying inside the other still passes, which is why the highlight
// is tested with isEmpty first.
bool meets(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Rectangles that do not overlap give crossed sides, which are turned into the zero rectangle so
// that callers need only isEmpty.
RECT intersection(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (isEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

// A screen rectangle in the client coordinates of the overlay at `origin`.
RECT toClient(const RECT& r, const RECT& origin) {
  // Subtracted in 64 bits, since a monitor left of the primary has a negative origin: with the
  // origin at -1920, screen column -1900 becomes client column 20.
  return makeRect(int64_t{r.left} - origin.left, int64_t{r.top} - origin.top,
                  int64_t{r.right} - origin.left, int64_t{r.bottom} - origin.top);
}

}  // namespace

void Tintaro::paintOverlay(HWND window, int monitor) {
  WindowPaint dc(window);
  // The index is -1 while CreateWindowExW has not yet returned, because the window is stored in
  // its monitor only afterwards.
  if (dc.get() == nullptr || monitor < 0) return;
  const OverlayMonitor& m = region.monitors[monitor];
  const RECT& bounds = m.info.bounds;
  const RECT client = {0, 0, clampToInt(rectWidth(bounds)), clampToInt(rectHeight(bounds))};
  const RECT area = intersection(dc.area(), client);
  if (isEmpty(area)) return;
  const int width = clampToInt(rectWidth(area));
  const int height = clampToInt(rectHeight(area));
  // WM_ERASEBKGND reports the background as done without drawing, so even a monitor without a
  // usable copy has to be covered here.
  if (m.gone || !capture.holds(bounds) || m.dimmed.dc() == nullptr) {
    SolidBrush black(RGB(0, 0, 0));
    FillRect(dc.get(), &area, black.get());
    return;
  }
  const OverlayScene& scene = region.scene;
  // The scene is kept in screen coordinates and the paint area in client ones; the tests below
  // need both in the same system.
  const RECT screenArea =
      makeRect(int64_t{area.left} + bounds.left, int64_t{area.top} + bounds.top,
               int64_t{area.right} + bounds.left, int64_t{area.bottom} + bounds.top);
  const int outline = outlineWidth(monitor);
  // Grown by the outline, so that a paint touching only the outline is composed too. Emptiness is
  // tested before growing: a zero rectangle with an outline of 2 would become 4 by 4 pixels at the
  // screen's origin.
  const bool highlighted =
      !isEmpty(scene.highlight) &&
      meets(screenArea, RECT{scene.highlight.left - outline, scene.highlight.top - outline,
                             scene.highlight.right + outline, scene.highlight.bottom + outline});
  const bool magnifying = scene.magnifierMonitor == monitor && meets(screenArea, scene.magnifier);
  HDC back = region.backBuffer.dc();
  if ((!highlighted && !magnifying) || back == nullptr) {
    // Only the dimmed copy here: straight to the window.
    BitBlt(dc.get(), area.left, area.top, width, height, m.dimmed.dc(), area.left, area.top,
           SRCCOPY);
  } else {
    // All overlays share the back buffer and it still holds an earlier paint, so the dimmed copy
    // goes in first, at the same client coordinates as in the window.
    BitBlt(back, area.left, area.top, width, height, m.dimmed.dc(), area.left, area.top, SRCCOPY);
    if (highlighted) {
      const RECT shown = intersection(intersection(scene.highlight, screenArea), bounds);
      if (!isEmpty(shown))
        capture.paintPart(back, shown.left - bounds.left, shown.top - bounds.top, shown);
      // The outline lies outside the rectangle, every pixel inside it is
      // the copy's.
      const RECT h = toClient(scene.highlight, bounds);
      // The top and bottom strips include the corners, the side strips only the rows between. For
      // a highlight at client 100,100 to 200,150 and an outline of 2, the top strip is 98,98 to
      // 202,100 and the left one 98,100 to 100,150.
      const RECT strips[] = {
          makeRect(int64_t{h.left} - outline, int64_t{h.top} - outline, int64_t{h.right} + outline,
                   h.top),
          makeRect(int64_t{h.left} - outline, h.bottom, int64_t{h.right} + outline,
                   int64_t{h.bottom} + outline),
          makeRect(int64_t{h.left} - outline, h.top, h.left, h.bottom),
          makeRect(h.right, h.top, int64_t{h.right} + outline, h.bottom),
      };
      SolidBrush blue(outlineColor);
      for (const RECT& strip : strips) {
        const RECT drawn = intersection(strip, area);
        if (!isEmpty(drawn)) FillRect(back, &drawn, blue.get());
      }
    }
    if (magnifying) {
      const UINT dpi = m.info.dpi;
      const int line = std::max(1, clampToInt(scaleForDpi(1, dpi)));
      // Physical pixels for each magnified one, never below 2, as the frame line is never below 1.
      const int zoom = std::max(2, clampToInt(scaleForDpi(magnifierZoom, dpi)));
      const RECT frame = toClient(scene.magnifier, bounds);
      SolidBrush black(RGB(0, 0, 0));
      // The whole frame is filled black and its inside painted over, which leaves a border `line`
      // pixels wide.
      FillRect(back, &frame, black.get());
      const RECT inside = makeRect(int64_t{frame.left} + line, int64_t{frame.top} + line,
                                   int64_t{frame.right} - line, int64_t{frame.bottom} - line);
      magnified.paint(back, inside, capture, scene.magnified, zoom, line);
    }
    BitBlt(dc.get(), area.left, area.top, width, height, back, area.left, area.top, SRCCOPY);
  }

  // Drawn after either branch, straight to the window, so it lies on top of the highlight and the
  // magnifier. The test is overlap, not labelMonitor: a label reaching onto a neighbouring monitor
  // is drawn by both overlays, at the one DPI, so that its parts fit together.
  if (!scene.labelText.empty() && meets(screenArea, scene.label)) {
    const UINT dpi = scene.labelMonitor >= 0 ? region.monitors[scene.labelMonitor].info.dpi : 96;
    const RECT box = toClient(scene.label, bounds);
    SolidBrush background(labelBackground);
    FillRect(dc.get(), &box, background.get());
    const int64_t padding = scaleForDpi(labelPadding, dpi);
    RECT text = makeRect(int64_t{box.left} + padding, int64_t{box.top} + padding,
                         int64_t{box.right} - padding, int64_t{box.bottom} - padding);
    SetBkMode(dc.get(), TRANSPARENT);
    SetTextColor(dc.get(), labelText);
    SelectedFont font(dc.get(), previewFont.forDpi(dpiCalls, dpi));
    // The length is passed because the text has no terminator.
    DrawTextW(dc.get(), scene.labelText.data(), static_cast<int>(scene.labelText.size()), &text,
              DT_SINGLELINE | DT_NOPREFIX);
  }
}

}  // namespace tintaro
