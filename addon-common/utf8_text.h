// UTF-16 to UTF-8, measured first and then written into storage of the
// caller's kind.
#pragma once

#include <windows.h>

#include <cstddef>

// Converts `length` UTF-16 units of `text`: `reserve(bytes)` gives room for
// that many bytes (and may throw); true once they are written. False for an
// empty or unconvertible text, before anything is reserved, or when the
// conversion fails after measuring (what was reserved then holds no text).
template <typename Reserve>
bool utf8FromUtf16(const WCHAR* text, int length, Reserve&& reserve) {
  if (length <= 0) return false;
  const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (bytes <= 0) return false;
  char* out = reserve(static_cast<size_t>(bytes));
  return WideCharToMultiByte(CP_UTF8, 0, text, length, out, bytes, nullptr, nullptr) == bytes;
}
