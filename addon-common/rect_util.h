// Rectangle helpers in 64-bit arithmetic, so that no edge value overflows.
#pragma once

#include <windows.h>

#include <cstdint>

inline bool sameRect(const RECT& a, const RECT& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

inline int64_t rectWidth(const RECT& r) { return int64_t{r.right} - r.left; }
inline int64_t rectHeight(const RECT& r) { return int64_t{r.bottom} - r.top; }
