// The selection rules of a region pick, in physical pixels of the virtual
// screen: snapping a point to window frame and monitor edges, the rectangle
// of a drag, the window under a point, and the system's drag distance. Pure:
// no Win32 call, only its types.
#pragma once

#include <windows.h>

#include <vector>

namespace tintaro {

// What a point snaps to: the frames of the offered windows, front to back,
// and the monitor the drag is on (right and bottom exclusive, as RECTs are).
struct SnapEdges {
  std::vector<RECT> frames;
  RECT monitor{0, 0, 0, 0};
};

// `p` snapped per axis to the nearest edge pixel within `threshold` physical
// px (0: p). The edge pixels of a rectangle are its left and right - 1
// columns and its top and bottom - 1 rows; a frame's columns count where its
// rows (widened by the threshold) hold p.y, and its rows where its columns
// (widened so) hold p.x. Ties go to the first frame, front to back, then to
// the monitor.
POINT snapPoint(POINT p, const SnapEdges& edges, int threshold);

// The selected pixels from `pressed` to `corner`, both included; corner
// clamped within `monitor`; aspectRatio <= 0: free, else width / height kept
// to it, as large as fits on the monitor from `pressed`. Result as RECT
// (right/bottom exclusive).
RECT dragRectangle(POINT pressed, POINT corner, const RECT& monitor, double aspectRatio);

// Index of the first frame (front to back) that contains p, or -1.
int frameAt(POINT p, const std::vector<RECT>& frames);

// Whether `now` has moved further from `pressed` than the drag distance
// (SM_CXDRAG, SM_CYDRAG) on either axis: a drag rather than a click.
bool beyondDragDistance(POINT pressed, POINT now, SIZE dragDistance);

}  // namespace tintaro
