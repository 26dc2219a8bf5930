// The region pick's input on its UI thread: moves, buttons and keys, the
// press and its release, what they select, and the scene the overlays show
// after each (only the rectangles that change are repainted).

#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <utility>

#include "pick.h"
#include "picker-ui.h"
#include "rect_util.h"
#include "region-selection.h"

namespace tintaro {

namespace {

bool isEmpty(const RECT& r) { return r.right <= r.left || r.bottom <= r.top; }

RECT intersection(const RECT& a, const RECT& b) {
  RECT r = {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
            std::min(a.bottom, b.bottom)};
  if (isEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}

RECT inflated(const RECT& r, int by) {
  return makeRect(int64_t{r.left} - by, int64_t{r.top} - by, int64_t{r.right} + by,
                  int64_t{r.bottom} + by);
}

int64_t overlap(const RECT& a, const RECT& b) {
  const RECT r = intersection(a, b);
  return rectWidth(r) * rectHeight(r);
}

WideText wideOf(const std::string& text) {
  WideText out;
  if (text.empty()) return out;
  const int units =
      MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  if (units <= 0) return out;
  out.resize(static_cast<size_t>(units));
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), units);
  return out;
}

void append(WideText& text, const std::string& ascii) {
  for (char c : ascii) text.push_back(static_cast<WCHAR>(c));
}

// "W × H" (U+00D7), physical pixels.
WideText sizeText(const RECT& r) {
  WideText out;
  append(out, std::to_string(rectWidth(r)));
  append(out, " ");
  out.push_back(static_cast<WCHAR>(0x00D7));
  append(out, " ");
  append(out, std::to_string(rectHeight(r)));
  return out;
}

}  // namespace

int Tintaro::outlineWidth(int monitor) const {
  const UINT dpi = monitor >= 0 ? region.monitors[monitor].info.dpi : 96;
  return std::max(1, clampToInt(scaleForDpi(2, dpi)));
}

// Alt held (either key): the move goes unsnapped. The keyboard hook sees it
// wherever the keyboard is (under Wine another process's window can have
// it); without the hook, the key state the input left or this thread read.
bool Tintaro::snappingOff() const {
  return altHeld || (GetAsyncKeyState(VK_MENU) & 0x8000) != 0 ||
         (GetKeyState(VK_MENU) & 0x8000) != 0;
}

POINT Tintaro::snapped(POINT at, int monitor) const {
  const OverlayMonitor& m = region.monitors[monitor];
  const double logical = std::min(region.options.snap, 1e6);
  const int threshold = static_cast<int>(std::lround(logical * m.info.dpi / 96.0));
  if (threshold <= 0 || snappingOff()) return at;
  SnapEdges edges;
  edges.frames = region.frames;
  edges.monitor = m.info.bounds;
  return snapPoint(at, edges, threshold);
}

void Tintaro::onRegionButton(UINT message, POINT at) {
  switch (message) {
    case WM_LBUTTONDOWN:
      if (!region.pressed) pressRegion(at);
      break;
    case WM_LBUTTONUP:
      if (region.pressed) releaseRegion(at);
      break;
    case WM_RBUTTONUP:
      // On the release, which would otherwise reach the window below (and
      // open its context menu there).
      endRegionPick();
      break;
    default:
      break;
  }
}

void Tintaro::onRegionKey(WPARAM key) {
  if (key == VK_ESCAPE) {
    endRegionPick();
    return;
  }
  if (!keyboard) return;
  switch (key) {
    case VK_LEFT:
    case VK_RIGHT:
    case VK_UP:
    case VK_DOWN:
      moveCursorByKey(key);
      break;
    case VK_RETURN:
    case VK_SPACE: {
      POINT at;
      if (!GetCursorPos(&at)) break;
      if (region.pressed) {
        releaseRegion(at);
      } else {
        pressRegion(at);
      }
      break;
    }
    default:
      break;
  }
}

// A press on a monitor that is gone, or was never copied, selects nothing.
void Tintaro::pressRegion(POINT at) {
  const int monitor = liveMonitorAt(at);
  if (monitor < 0) return;
  region.pressed = true;
  region.dragging = false;
  region.pressMonitor = monitor;
  region.pressedAt = at;
  region.anchor = snapped(at, monitor);
  onRegionMove(at);
}

void Tintaro::onRegionMove(POINT at) {
  region.cursor = at;
  if (region.pressed) {
    const OverlayMonitor& m = region.monitors[region.pressMonitor];
    if (!region.dragging && beyondDragDistance(region.pressedAt, at, m.dragDistance))
      region.dragging = true;
    if (region.dragging)
      region.dragRect = dragRectangle(region.anchor, snapped(at, region.pressMonitor),
                                      m.info.bounds, region.options.aspectRatio);
  }
  if (!region.dragging) region.hovered = frameAt(at, region.frames);
  updateScene();
}

// Within the drag distance a click: the window under the press, else its
// monitor. Beyond it the drag's rectangle on the press monitor.
void Tintaro::releaseRegion(POINT at) {
  onRegionMove(at);
  region.pressed = false;
  const int monitor = region.pressMonitor;
  if (monitor < 0 || region.monitors[monitor].gone) {
    region.dragging = false;
    updateScene();
    return;
  }
  RegionSelection selection;
  if (region.dragging) {
    selection = selectionOf(region.dragRect, monitor);
    selection.kind = "region";
  } else {
    const int index = frameAt(region.pressedAt, region.frames);
    if (index >= 0) {
      const addon_common::RecordableWindow& window = region.windows[index];
      // The monitor with the largest share of the frame.
      int best = monitor;
      int64_t largest = 0;
      for (size_t i = 0; i < region.monitors.size(); ++i) {
        const int64_t share = overlap(window.frame, region.monitors[i].info.bounds);
        if (!region.monitors[i].gone && share > largest) {
          largest = share;
          best = static_cast<int>(i);
        }
      }
      selection = selectionOf(window.frame, best);
      selection.kind = "window";
      selection.hasWindow = true;
      selection.window = window;
    } else {
      selection = selectionOf(region.monitors[monitor].info.bounds, monitor);
      selection.kind = "monitor";
    }
  }
  region.dragging = false;
  handOverSelection(std::move(selection));
  endRegionPick();
}

RegionSelection Tintaro::selectionOf(const RECT& bounds, int monitor) const {
  RegionSelection selection;
  selection.bounds = bounds;
  selection.monitor = region.monitors[monitor].info;
  return selection;
}

// The scene after a move, a press or a layout change; what changed of it is
// repainted.
void Tintaro::updateScene() {
  OverlayScene next;
  const int cursorMonitor = liveMonitorAt(region.cursor);
  if (region.pressed && region.dragging) {
    next.highlight = region.dragRect;
    composeLabel(next, region.dragRect, region.pressMonitor, sizeText(region.dragRect));
  } else if (region.hovered >= 0) {
    const addon_common::RecordableWindow& window = region.windows[region.hovered];
    next.highlight = window.frame;
    WideText text = wideOf(window.title);
    append(text, "  ");
    const WideText size = sizeText(window.frame);
    text.insert(text.end(), size.begin(), size.end());
    composeLabel(next, window.frame, cursorMonitor, std::move(text));
  }
  if (cursorMonitor >= 0) {
    const OverlayMonitor& m = region.monitors[cursorMonitor];
    const UINT dpi = m.info.dpi;
    const int64_t side = magnifierCells * scaleForDpi(magnifierZoom, dpi) +
                         2 * std::max<int64_t>(1, scaleForDpi(1, dpi));
    bool onLeft = false, above = false;
    previewSides(region.cursor, m.info.bounds, dpi, &onLeft, &above);
    const POINT corner = previewCorner(region.cursor, side, side, onLeft, above, dpi);
    next.magnifier =
        makeRect(corner.x, corner.y, int64_t{corner.x} + side, int64_t{corner.y} + side);
    next.magnified = region.cursor;
    next.magnifierMonitor = cursorMonitor;
  }

  // The parts that change are painted one after another with the new
  // scene: each paint covers one rectangle, not the bounding box of all.
  const OverlayScene last = std::move(region.scene);
  region.scene = std::move(next);
  const OverlayScene& now = region.scene;
  if (!sameRect(last.highlight, now.highlight)) {
    int outline = 1;
    for (size_t i = 0; i < region.monitors.size(); ++i)
      outline = std::max(outline, outlineWidth(static_cast<int>(i)));
    const RECT a = isEmpty(last.highlight) ? RECT{} : inflated(last.highlight, outline);
    const RECT b = isEmpty(now.highlight) ? RECT{} : inflated(now.highlight, outline);
    const RECT kept = intersection(last.highlight, now.highlight);
    if (isEmpty(kept)) {
      if (!isEmpty(a)) invalidateScreen(a);
      if (!isEmpty(b)) invalidateScreen(b);
    } else {
      // Both show the copy where they overlap: the strips around it change.
      const RECT all = {std::min(a.left, b.left), std::min(a.top, b.top),
                        std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
      invalidateScreen(RECT{all.left, all.top, all.right, kept.top});
      invalidateScreen(RECT{all.left, kept.bottom, all.right, all.bottom});
      invalidateScreen(RECT{all.left, kept.top, kept.left, kept.bottom});
      invalidateScreen(RECT{kept.right, kept.top, all.right, kept.bottom});
    }
  }
  if (!sameRect(last.label, now.label) || last.labelText != now.labelText) {
    invalidateScreen(last.label);
    invalidateScreen(now.label);
  }
  if (!sameRect(last.magnifier, now.magnifier) || last.magnified.x != now.magnified.x ||
      last.magnified.y != now.magnified.y) {
    invalidateScreen(last.magnifier);
    invalidateScreen(now.magnifier);
  }
}

// Repaints the part of a screen rectangle on each overlay, at once.
void Tintaro::invalidateScreen(const RECT& area) {
  if (isEmpty(area)) return;
  for (const OverlayMonitor& m : region.monitors) {
    const RECT part = intersection(area, m.info.bounds);
    if (m.gone || isEmpty(part)) continue;
    const RECT client = {part.left - m.info.bounds.left, part.top - m.info.bounds.top,
                         part.right - m.info.bounds.left, part.bottom - m.info.bounds.top};
    InvalidateRect(m.window, &client, FALSE);
    UpdateWindow(m.window);
  }
}

// The label's text and place: below the rectangle's bottom-left corner when
// there is room on the monitor, else above its top-left corner, else inside
// that corner; sized by the monitor's DPI.
void Tintaro::composeLabel(OverlayScene& scene, const RECT& around, int monitor, WideText text) {
  if (monitor < 0 || text.empty()) return;
  const OverlayMonitor& m = region.monitors[monitor];
  const UINT dpi = m.info.dpi;
  RECT measure = {0, 0, 0, 0};
  {
    WindowDC dc(m.window);
    if (dc.get() == nullptr) return;
    SelectedFont font(dc.get(), previewFont.forDpi(dpiCalls, dpi));
    DrawTextW(dc.get(), text.data(), static_cast<int>(text.size()), &measure,
              DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
  }
  const int64_t padding = scaleForDpi(labelPadding, dpi);
  const int64_t width = rectWidth(measure) + 2 * padding;
  const int64_t height = rectHeight(measure) + 2 * padding;
  const int64_t gap = outlineWidth(monitor) + scaleForDpi(labelGap, dpi);
  const RECT& b = m.info.bounds;
  int64_t x = std::max<int64_t>(around.left, b.left);
  int64_t y = int64_t{around.bottom} + gap;
  if (y + height > b.bottom) {
    y = int64_t{around.top} - gap - height;
    if (y < b.top) {
      x = std::max<int64_t>(around.left, b.left) + gap;
      y = std::max<int64_t>(around.top, b.top) + gap;
    }
  }
  x = std::max<int64_t>(b.left, std::min<int64_t>(x, int64_t{b.right} - width));
  scene.label = makeRect(x, y, x + width, y + height);
  scene.labelText = std::move(text);
  scene.labelMonitor = monitor;
}

}  // namespace tintaro
