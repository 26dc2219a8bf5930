// UTF-16 to UTF-8, measured first and then written into storage of the
// caller's kind, or into a std::string.
#pragma once

#include <windows.h>

#include <cstddef>
#include <string>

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

// UTF-8 of `length` UTF-16 units as a string; "" for none or what cannot be
// converted. Throws std::bad_alloc.
inline std::string utf8String(const WCHAR* text, int length) {
  std::string out;
  if (!utf8FromUtf16(text, length, [&out](size_t bytes) {
        out.resize(bytes);
        return &out[0];
      }))
    out.clear();
  return out;
}

// A monitor's device name (szDevice, as "\\.\DISPLAY1"), read up to its
// terminator or the end of the array; "" when it is empty.
inline std::string monitorDeviceName(const MONITORINFOEXW& info) {
  int length = 0;
  while (length < CCHDEVICENAME && info.szDevice[length] != 0) ++length;
  return utf8String(info.szDevice, length);
}
