// The region pick's selection rules (picker/source/region-selection.cpp):
// snapping to frame and monitor edges, the drag's rectangle with clamping and
// an aspect ratio, the frame under a point, the drag distance.
#include <windows.h>

#include <cmath>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "region-selection.h"

// Printers and comparisons, for readable failures.
inline bool operator==(const POINT& a, const POINT& b) { return a.x == b.x && a.y == b.y; }
// These operators and printers stand outside the unnamed namespace because the test library finds
// them by argument-dependent lookup. POINT and RECT are global types, so only the global namespace
// is searched for them.
inline bool operator==(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
// Without a PrintTo the test library would show a POINT or RECT as raw bytes in a failure message.
inline void PrintTo(const POINT& p, std::ostream* os) { *os << "(" << p.x << "," << p.y << ")"; }
inline void PrintTo(const RECT& r, std::ostream* os) {
  *os << "{" << r.left << "," << r.top << "," << r.right << "," << r.bottom << "}";
}

namespace {

using tintaro::beyondDragDistance;
using tintaro::dragRectangle;
using tintaro::frameAt;
using tintaro::SnapEdges;
using tintaro::snapPoint;

const RECT kMonitor{0, 0, 1920, 1080};
// The monitor is 1280 by 1024 and touches the primary at x 0. Right and bottom are exclusive, so
// its last pixel is (-1, 823).
const RECT kLeftMonitor{-1280, -200, 0, 824};  // left of the primary, above its top
const RECT kFrame{100, 200, 500, 600};         // edge pixels: columns 100, 499; rows 200, 599

// Frames are listed front to back, which matters because ties go to the earlier one. The threshold
// is in physical pixels.
struct SnapCase {
  const char* name;
  POINT point;
  std::vector<RECT> frames;
  RECT monitor;
  int threshold;
  POINT expected;
};

TEST(SnapPoint, SnapsEachAxisToTheNearestEdgePixelWithinTheThreshold) {
  // The target on the right or bottom is the last pixel inside, one less than the RECT's bound: x
  // 502 is 3 from column 499 and snaps there. Whether an edge counts is judged by the point before
  // snapping. At (97, 607) the row is just inside the span 192 to 607, so x goes to 100, and y, 8
  // from row 599, goes there too. At y 608 both fail. Between equally near edges the order is
  // frames front to back, then the monitor, and the left column before the right.
  const SnapCase cases[] = {
      {"3 px outside the top-left", {97, 197}, {kFrame}, kMonitor, 8, {100, 200}},
      {"3 px inside the bottom-right", {496, 596}, {kFrame}, kMonitor, 8, {499, 599}},
      {"3 px outside the bottom-right", {502, 602}, {kFrame}, kMonitor, 8, {499, 599}},
      {"inside, far from every edge", {300, 400}, {kFrame}, kMonitor, 8, {300, 400}},
      {"exactly the threshold away", {92, 300}, {kFrame}, kMonitor, 8, {100, 300}},
      {"one past the threshold", {91, 300}, {kFrame}, kMonitor, 8, {91, 300}},
      {"threshold 0 is off", {99, 201}, {kFrame}, kMonitor, 0, {99, 201}},
      {"a negative threshold is off", {99, 201}, {kFrame}, kMonitor, -5, {99, 201}},
      {"threshold 1", {99, 202}, {kFrame}, kMonitor, 1, {100, 202}},
      // Columns count only where the frame's rows, widened by the threshold,
      // hold the point's y (and rows where its columns hold x).
      {"below the frame, beyond the widened span", {97, 700}, {kFrame}, kMonitor, 8, {97, 700}},
      {"at the widened span's last row", {97, 607}, {kFrame}, kMonitor, 8, {100, 599}},
      {"one row past the widened span", {97, 608}, {kFrame}, kMonitor, 8, {97, 608}},
      {"right of the frame, rows only within its columns",
       {515, 203},
       {kFrame},
       kMonitor,
       8,
       {515, 203}},
      {"at the widened columns' end", {507, 203}, {kFrame}, kMonitor, 8, {499, 200}},
      {"the nearer edge of a frame behind wins",
       {103, 300},
       {kFrame, RECT{104, 250, 300, 400}},
       kMonitor,
       8,
       {104, 300}},
      {"tie: the frame in front",
       {102, 300},
       {kFrame, RECT{104, 250, 300, 400}},
       kMonitor,
       8,
       {100, 300}},
      {"tie: the frame in front, the other order",
       {102, 300},
       {RECT{104, 250, 300, 400}, kFrame},
       kMonitor,
       8,
       {104, 300}},
      {"tie: a frame before the monitor", {3, 20}, {RECT{6, 0, 50, 50}}, kMonitor, 8, {6, 20}},
      {"tie within a frame: its left column",
       {102, 20},
       {RECT{100, 0, 105, 50}},
       kMonitor,
       8,
       {100, 20}},
      {"a frame without pixels has no edges",
       {101, 150},
       {RECT{100, 100, 100, 200}},
       kMonitor,
       8,
       {101, 150}},
      {"monitor's top-left corner", {5, 5}, {}, kMonitor, 8, {0, 0}},
      {"monitor's bottom-right pixel", {1915, 1076}, {}, kMonitor, 8, {1919, 1079}},
      {"monitor edges count wherever the point is",
       {1915, 540},
       {kFrame},
       kMonitor,
       8,
       {1919, 540}},
      {"negative: a frame's top-left",
       {-903, -147},
       {RECT{-900, -150, -400, 300}},
       kLeftMonitor,
       8,
       {-900, -150}},
      {"negative: the monitor's top-left", {-1276, -196}, {}, kLeftMonitor, 8, {-1280, -200}},
      {"negative: the monitor's bottom-right", {-4, 820}, {}, kLeftMonitor, 8, {-1, 823}},
      {"a threshold of 12 (8 logical at 144 DPI)", {111, 188}, {kFrame}, kMonitor, 12, {100, 200}},
  };
  for (const SnapCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The threshold is inclusive: x 92 with threshold 8 reaches column 100 and x 91 does not. Each
    // axis is decided by itself, so one may snap while the other stays.
    EXPECT_EQ(snapPoint(c.point, SnapEdges{c.frames, c.monitor}, c.threshold), c.expected);
  }
}

// This ties the two functions together: snapping yields the edge pixels (100, 200) and (499, 599),
// and the drag includes both, giving right 500 and bottom 600. If snapping aimed at the exclusive
// bounds, the selection would be one pixel too large.
TEST(SnapPoint, ADragFromNearOneCornerToNearTheOtherSelectsExactlyTheFrame) {
  // The monitor's edges are more than 8 pixels from all the points used here, so they never
  // compete with the frame's.
  const SnapEdges edges{{kFrame}, kMonitor};
  // 3 px outside or inside each corner, in both directions of the drag.
  const POINT nearTopLeft[] = {{97, 197}, {103, 203}, {97, 203}, {103, 197}};
  const POINT nearBottomRight[] = {{496, 596}, {502, 602}, {502, 596}, {496, 602}};
  for (const POINT& a : nearTopLeft) {
    for (const POINT& b : nearBottomRight) {
      SCOPED_TRACE(::testing::PrintToString(a) + " and " + ::testing::PrintToString(b));
      const POINT sa = snapPoint(a, edges, 8);
      const POINT sb = snapPoint(b, edges, 8);
      EXPECT_EQ(dragRectangle(sa, sb, kMonitor, 0), kFrame);
      // Swapping the two points stands for a drag from the bottom-right to the top-left, which
      // must give the same rectangle.
      EXPECT_EQ(dragRectangle(sb, sa, kMonitor, 0), kFrame);
    }
  }
}

// The pressed pixel stays fixed, and the corner may lie off the monitor. An aspect ratio is width
// divided by height. The same struct serves the free drags and those with a ratio.
struct DragCase {
  const char* name;
  POINT pressed;
  POINT corner;
  RECT monitor;
  double aspectRatio;
  RECT expected;
};

TEST(DragRectangle, PixelsFromThePressedToTheCornerBothIncludedOnTheMonitor) {
  // Both end pixels belong to the result, so x 10 to 30 is 21 columns and right is 31, whichever
  // way the drag went. The corner is clamped to the monitor's last pixel before the exclusive
  // bound is formed: x 2500 becomes 1919 and right 1920. On the left monitor x 200 becomes -1 and
  // right 0.
  const DragCase cases[] = {
      {"down and right", {10, 20}, {30, 50}, kMonitor, 0, {10, 20, 31, 51}},
      {"up and left", {30, 50}, {10, 20}, kMonitor, 0, {10, 20, 31, 51}},
      {"up and right", {10, 50}, {30, 20}, kMonitor, 0, {10, 20, 31, 51}},
      {"down and left", {30, 20}, {10, 50}, kMonitor, 0, {10, 20, 31, 51}},
      {"one pixel", {10, 20}, {10, 20}, kMonitor, 0, {10, 20, 11, 21}},
      {"one column", {10, 20}, {10, 50}, kMonitor, 0, {10, 20, 11, 51}},
      {"the whole monitor", {0, 0}, {1919, 1079}, kMonitor, 0, kMonitor},
      {"past the right edge", {100, 100}, {2500, 500}, kMonitor, 0, {100, 100, 1920, 501}},
      {"past the left edge", {100, 100}, {-50, 500}, kMonitor, 0, {0, 100, 101, 501}},
      {"past the top edge", {100, 100}, {500, -70}, kMonitor, 0, {100, 0, 501, 101}},
      {"past the bottom edge", {100, 100}, {500, 5000}, kMonitor, 0, {100, 100, 501, 1080}},
      {"past a corner", {100, 100}, {-9000, -9000}, kMonitor, 0, {0, 0, 101, 101}},
      {"negative: down and right",
       {-1000, -150},
       {-501, 49},
       kLeftMonitor,
       0,
       {-1000, -150, -500, 50}},
      {"negative: onto the primary, clamped at x -1",
       {-100, -100},
       {200, 900},
       kLeftMonitor,
       0,
       {-100, -100, 0, 824}},
      {"negative: past the top-left",
       {-100, -100},
       {-2000, -1000},
       kLeftMonitor,
       0,
       {-1280, -200, -99, -99}},
      {"an aspect ratio of 0 is free", {10, 20}, {30, 50}, kMonitor, 0, {10, 20, 31, 51}},
      {"a negative aspect ratio is free", {10, 20}, {30, 50}, kMonitor, -1, {10, 20, 31, 51}},
      {"a NaN aspect ratio is free", {10, 20}, {30, 50}, kMonitor, std::nan(""), {10, 20, 31, 51}},
      {"an infinite aspect ratio is free",
       {10, 20},
       {30, 50},
       kMonitor,
       INFINITY,
       {10, 20, 31, 51}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Zero, negative, NaN and infinite ratios all mean a free drag. NaN compares false with
    // everything, so a test for zero or less would not catch it.
    EXPECT_EQ(dragRectangle(c.pressed, c.corner, c.monitor, c.aspectRatio), c.expected);
  }
}

// A ratio first enlarges the dragged area on one axis and then, if that leaves the monitor,
// shrinks it. The pressed pixel stays a corner throughout, so the rectangle extends only in the
// direction of the drag.
TEST(DragRectangle, KeepsTheAspectRatioAsLargeAsFitsFromThePressedPixel) {
  const double wide = 16.0 / 9.0;
  const double tall = 9.0 / 16.0;
  // The derived side is rounded to the nearest pixel. At the bottom edge 80 rows are left and 80 *
  // 16 / 9 is 142.2, so 142 columns and right 242. At the top edge 41 rows give 72.9, so 73
  // columns. For the tall ratio at the left edge 51 columns give 90.7, so 91 rows and top 301 - 91
  // = 210. With extreme ratios the derived side would round to nothing and is kept at one pixel.
  const DragCase cases[] = {
      // 160 x 51 dragged: the width asks for 90 rows, more than dragged.
      {"16/9, the width leads", {100, 100}, {259, 150}, kMonitor, wide, {100, 100, 260, 190}},
      // 51 x 90 dragged: the height asks for 160 columns.
      {"16/9, the height leads", {100, 100}, {150, 189}, kMonitor, wide, {100, 100, 260, 190}},
      {"16/9, up and left", {259, 189}, {200, 100}, kMonitor, wide, {100, 100, 260, 190}},
      {"1, down and right", {10, 10}, {19, 14}, kMonitor, 1, {10, 10, 20, 20}},
      {"1, up and right", {10, 30}, {14, 21}, kMonitor, 1, {10, 21, 20, 31}},
      {"1, down and left", {30, 10}, {21, 14}, kMonitor, 1, {21, 10, 31, 20}},
      // 20 x 201 dragged by the right edge: 201 x 201 does not fit, 20 x 20 does.
      {"1 at the right edge", {1900, 100}, {2000, 300}, kMonitor, 1, {1900, 100, 1920, 120}},
      // 401 x 80 at the bottom: 401 x 226 is shrunk to the 80 rows left.
      {"16/9 at the bottom edge", {100, 1000}, {500, 1200}, kMonitor, wide, {100, 1000, 242, 1080}},
      {"16/9 at the top edge", {100, 40}, {500, -30}, kMonitor, wide, {100, 0, 173, 41}},
      {"16/9 at the left edge", {30, 500}, {-100, 900}, kMonitor, wide, {0, 500, 31, 517}},
      // 51 x 301 up and left: 169 columns do not fit in the 51 left.
      {"tall at the left edge", {50, 300}, {0, 0}, kMonitor, tall, {0, 210, 51, 301}},
      {"tall, room enough", {500, 300}, {400, 100}, kMonitor, tall, {388, 100, 501, 301}},
      {"negative, 1 at the top edge",
       {-10, -190},
       {-300, -500},
       kLeftMonitor,
       1,
       {-20, -200, -9, -189}},
      {"negative, 16/9 at the primary's edge",
       {-300, 600},
       {100, 700},
       kLeftMonitor,
       wide,
       {-300, 600, 0, 769}},
      // A ratio no rectangle of the monitor can hold: a row or a column.
      {"1e9: one row", {100, 100}, {200, 200}, kMonitor, 1e9, {100, 100, 1920, 101}},
      {"1e-9: one column", {100, 100}, {200, 200}, kMonitor, 1e-9, {100, 100, 101, 1080}},
  };
  for (const DragCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The result is held in a variable because the general rules below are checked on it as well
    // as the exact rectangle.
    const RECT r = dragRectangle(c.pressed, c.corner, c.monitor, c.aspectRatio);
    EXPECT_EQ(r, c.expected);
    // Always on the monitor, the pressed pixel a corner of it.
    EXPECT_GE(r.left, c.monitor.left);
    EXPECT_GE(r.top, c.monitor.top);
    EXPECT_LE(r.right, c.monitor.right);
    EXPECT_LE(r.bottom, c.monitor.bottom);
    // Right is exclusive, so right - 1 is the last column. Either the first or the last column
    // must be the pressed one, depending on the drag's direction.
    EXPECT_TRUE(r.left == c.pressed.x || r.right - 1 == c.pressed.x);
    EXPECT_TRUE(r.top == c.pressed.y || r.bottom - 1 == c.pressed.y);
  }
}

TEST(DragRectangle, TheRatioHoldsToTheNearestPixelOverManyDrags) {
  // Five ratios with 22 steps across and 20 down make 2200 drags, covering all four directions.
  for (const double ratio : {16.0 / 9.0, 4.0 / 3.0, 1.0, 9.0 / 16.0, 21.0 / 9.0}) {
    for (LONG dx = -400; dx <= 400; dx += 37) {
      for (LONG dy = -400; dy <= 400; dy += 41) {
        // From the middle of the monitor there are 541 rows upwards and 540 downwards, the pressed
        // one included.
        const POINT pressed{960, 540};
        // Shrinking happens here too. With ratio 9/16 and dx -400, the 401 columns ask for 713
        // rows, more than fit, so the rectangle cannot reach the corner's column. That is why
        // reaching it on one axis is enough.
        const RECT r = dragRectangle(pressed, POINT{960 + dx, 540 + dy}, kMonitor, ratio);
        // The sides are kept as doubles so they compare directly with std::round. Whole numbers of
        // this size are exact in a double.
        const double w = r.right - r.left;
        const double h = r.bottom - r.top;
        SCOPED_TRACE(std::to_string(ratio) + " " + std::to_string(dx) + "," + std::to_string(dy));
        // One of the two sides is the other's rounded multiple.
        EXPECT_TRUE(w == std::round(h * ratio) || h == std::round(w / ratio));
        // It reaches the corner on at least one axis.
        EXPECT_TRUE(w >= std::abs(dx) + 1 || h >= std::abs(dy) + 1);
      }
    }
  }
}

TEST(DragRectangle, AMonitorWithoutPixelsGivesAnEmptyRectangle) {
  // A monitor of no size has no last pixel to clamp the corner to. The result collapses to the
  // pressed point, with left equal to right and top to bottom.
  const RECT r = dragRectangle(POINT{5, 5}, POINT{50, 50}, RECT{0, 0, 0, 0}, 0);
  EXPECT_EQ(r, (RECT{5, 5, 5, 5}));
}

TEST(FrameAt, TheFirstFrameFrontToBackThatHoldsThePoint) {
  // The first two frames overlap from 150 to 199, so (199, 199) goes to the one in front and (200,
  // 199) to the second. The third has no columns and holds no point, yet it keeps its place: a hit
  // in the fourth still returns 3.
  const std::vector<RECT> frames{RECT{100, 100, 200, 200}, RECT{150, 150, 400, 400},
                                 RECT{300, 300, 300, 500}, RECT{-500, -300, -100, 0}};
  struct Case {
    POINT p;
    int expected;
  } cases[] = {
      {{100, 100}, 0},   {{199, 199}, 0},  {{200, 199}, 1},  {{199, 200}, 1},
      {{399, 399}, 1},   {{400, 399}, -1}, {{99, 100}, -1},  {{300, 450}, -1},
      {{-500, -300}, 3}, {{-101, -1}, 3},  {{-100, -1}, -1}, {{-101, 0}, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.p));
    EXPECT_EQ(frameAt(c.p, frames), c.expected);
  }
  // With no frames the answer is -1, the same as for a point outside all of them.
  EXPECT_EQ(frameAt(POINT{0, 0}, {}), -1);
}

// The last check spans 4294967294 columns, more than a 32-bit LONG can hold. Subtracting the
// coordinates as LONG would overflow and could give a small or negative distance.
TEST(BeyondDragDistance, MoreThanTheDragDistanceOnEitherAxis) {
  // Moving exactly the distance is not yet a drag: 104 is within 4 of 100 and 105 is beyond. Each
  // axis has its own limit, so with {2, 6} the point (103, 106) passes on x alone. With distance 0
  // a single pixel is enough.
  struct Case {
    POINT now;
    SIZE distance;
    bool expected;
  } cases[] = {
      {{100, 100}, {4, 4}, false}, {{104, 104}, {4, 4}, false}, {{96, 96}, {4, 4}, false},
      {{105, 100}, {4, 4}, true},  {{95, 100}, {4, 4}, true},   {{100, 105}, {4, 4}, true},
      {{100, 95}, {4, 4}, true},   {{103, 106}, {2, 6}, true},  {{102, 106}, {2, 6}, false},
      {{101, 100}, {0, 0}, true},  {{100, 100}, {0, 0}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::PrintToString(c.now));
    EXPECT_EQ(beyondDragDistance(POINT{100, 100}, c.now, c.distance), c.expected);
  }
  // Far apart, without overflow.
  EXPECT_TRUE(beyondDragDistance(POINT{-2147483647, 0}, POINT{2147483647, 0}, SIZE{4, 4}));
}

}  // namespace
