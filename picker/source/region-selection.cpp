// The selection rules of a region pick. Coordinates are LONGs of the virtual
// screen; differences and extents are taken in 64-bit arithmetic, and the
// aspect ratio in double, converted back only once a length is known to fit
// on the monitor.

#include "region-selection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace tintaro {

namespace {

bool hasPixels(const RECT& r) { return r.right > r.left && r.bottom > r.top; }

int64_t distance(int64_t a, int64_t b) { return a > b ? a - b : b - a; }

LONG clampWithin(LONG value, LONG first, LONG last) {
  return std::min(std::max(value, first), last);
}

// The nearest edge pixel to `at` so far, within the threshold; the first
// offered wins a tie.
struct Nearest {
  LONG at;
  int64_t threshold;
  LONG best;
  int64_t bestDistance;

  Nearest(LONG point, int64_t within)
      : at(point), threshold(within), best(point), bestDistance(-1) {}

  void offer(LONG edge) {
    const int64_t d = distance(edge, at);
    if (d > threshold) return;
    if (bestDistance < 0 || d < bestDistance) {
      best = edge;
      bestDistance = d;
    }
  }
};

// Whether `value` lies within the pixels [first, last] widened by `by`.
bool withinSpan(LONG value, LONG first, LONG last, int64_t by) {
  return int64_t{value} >= int64_t{first} - by && int64_t{value} <= int64_t{last} + by;
}

}  // namespace

POINT snapPoint(POINT p, const SnapEdges& edges, int threshold) {
  if (threshold <= 0) return p;
  const int64_t within = threshold;
  Nearest x(p.x, within);
  Nearest y(p.y, within);
  for (const RECT& frame : edges.frames) {
    if (!hasPixels(frame)) continue;
    if (withinSpan(p.y, frame.top, frame.bottom - 1, within)) {
      x.offer(frame.left);
      x.offer(frame.right - 1);
    }
    if (withinSpan(p.x, frame.left, frame.right - 1, within)) {
      y.offer(frame.top);
      y.offer(frame.bottom - 1);
    }
  }
  if (hasPixels(edges.monitor)) {
    x.offer(edges.monitor.left);
    x.offer(edges.monitor.right - 1);
    y.offer(edges.monitor.top);
    y.offer(edges.monitor.bottom - 1);
  }
  return POINT{x.best, y.best};
}

RECT dragRectangle(POINT pressed, POINT corner, const RECT& monitor, double aspectRatio) {
  if (!hasPixels(monitor)) return RECT{pressed.x, pressed.y, pressed.x, pressed.y};
  // The pressed pixel is on the monitor by the time a drag starts; it is
  // held there too, so that the rectangle never leaves it.
  const LONG px = clampWithin(pressed.x, monitor.left, monitor.right - 1);
  const LONG py = clampWithin(pressed.y, monitor.top, monitor.bottom - 1);
  const LONG cx = clampWithin(corner.x, monitor.left, monitor.right - 1);
  const LONG cy = clampWithin(corner.y, monitor.top, monitor.bottom - 1);
  const bool rightward = cx >= px;
  const bool downward = cy >= py;
  int64_t width = distance(cx, px) + 1;
  int64_t height = distance(cy, py) + 1;

  if (aspectRatio > 0 && std::isfinite(aspectRatio)) {
    // The room on the monitor from the pressed pixel in the drag's direction,
    // the pressed pixel included.
    const double roomX = static_cast<double>(rightward ? int64_t{monitor.right} - px
                                                       : int64_t{px} - monitor.left + 1);
    const double roomY = static_cast<double>(downward ? int64_t{monitor.bottom} - py
                                                      : int64_t{py} - monitor.top + 1);
    double w = static_cast<double>(width);
    double h = std::max(1.0, std::round(w / aspectRatio));
    if (h < static_cast<double>(height)) {
      // The height as dragged, and the width it asks for, is the larger one.
      h = static_cast<double>(height);
      w = std::max(1.0, std::round(h * aspectRatio));
    }
    if (w > roomX) {
      w = roomX;
      h = std::max(1.0, std::round(w / aspectRatio));
    }
    if (h > roomY) {
      h = roomY;
      w = std::min(roomX, std::max(1.0, std::round(h * aspectRatio)));
    }
    width = static_cast<int64_t>(w);
    height = static_cast<int64_t>(h);
  }

  RECT r;
  r.left = static_cast<LONG>(rightward ? int64_t{px} : int64_t{px} + 1 - width);
  r.right = static_cast<LONG>(rightward ? int64_t{px} + width : int64_t{px} + 1);
  r.top = static_cast<LONG>(downward ? int64_t{py} : int64_t{py} + 1 - height);
  r.bottom = static_cast<LONG>(downward ? int64_t{py} + height : int64_t{py} + 1);
  return r;
}

int frameAt(POINT p, const std::vector<RECT>& frames) {
  for (size_t i = 0; i < frames.size(); ++i) {
    const RECT& f = frames[i];
    if (p.x >= f.left && p.x < f.right && p.y >= f.top && p.y < f.bottom) {
      return static_cast<int>(i);
    }
  }
  return -1;
}

bool beyondDragDistance(POINT pressed, POINT now, SIZE dragDistance) {
  return distance(now.x, pressed.x) > dragDistance.cx ||
         distance(now.y, pressed.y) > dragDistance.cy;
}

}  // namespace tintaro
