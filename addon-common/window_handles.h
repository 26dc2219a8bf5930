// How user32 tells which window a handle names: by its low 32 bits (a
// 64-bit handle is a 32-bit one, sign- or zero-extended), whose low word is
// the slot in the handle table and whose high word the slot's uniqueness
// count; a handle whose count is 0 or 0xFFFF (a short form) names whatever
// window holds the slot.
#pragma once

#include <windows.h>

#include <cstdint>

namespace addon_common {

inline uint32_t handleKey(HWND window) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window));
}

// Whether `given` (the low 32 bits of a handle, as a source id carries it)
// names the window whose own handle is `full`.
inline bool namesWindow(uint32_t given, HWND full) {
  const uint32_t key = handleKey(full);
  if ((given & 0xFFFF) != (key & 0xFFFF)) return false;
  const uint32_t uniqueness = given >> 16;
  return uniqueness == 0 || uniqueness == 0xFFFF || given == key;
}

}  // namespace addon_common
