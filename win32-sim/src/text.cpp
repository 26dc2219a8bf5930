// Code-page conversion: UTF-8 in full (surrogate pairs included); the ANSI and
// OEM code pages are plain ASCII here, other characters become '?'.
#include "state.h"

#define ERROR_INVALID_FLAGS 1004L

namespace win32sim {
namespace {

bool knownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_UTF8; }

}  // namespace
}  // namespace win32sim

using namespace win32sim;

extern "C" {

// The full result is built in `out` before `dst` is touched, so the size query, the fitting case
// and the overflow case all work from one exact length.
int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH src, int srcCount, LPSTR dst,
                               int dstSize, LPCCH defaultChar, LPBOOL usedDefault) {
  if (enterUnlocked("WideCharToMultiByte", {arg("codePage", codePage), arg("flags", flags),
                                            arg("srcCount", srcCount), arg("dstSize", dstSize)}))
    return 0;
  if (!src || srcCount == 0 || srcCount < -1 || dstSize < 0 || (dstSize > 0 && !dst) ||
      !knownCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* s = reinterpret_cast<const char16_t*>(src);
  // A count of -1 means NUL-terminated input, and the + 1 converts the NUL as well: "ab" gives n =
  // 3. An explicit count converts exactly that many units and appends no NUL.
  size_t n = srcCount == -1 ? std::char_traits<char16_t>::length(s) + 1 : size_t(srcCount);
  std::string out;
  if (codePage == CP_UTF8) {
    // No default character can come into play in UTF-8, so passing either argument is an error
    // here rather than ignored.
    if (defaultChar || usedDefault) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    if (flags & ~DWORD(WC_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!utf16ToUtf8(s, n, flags & WC_ERR_INVALID_CHARS, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    bool used = false;
    char fallback = defaultChar ? *defaultChar : '?';
    for (size_t i = 0; i < n; ++i) {
      char16_t c = s[i];
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else {
        // A surrogate pair is one character in two units, so the second is skipped and one
        // fallback is written: D83D DE00 gives a single '?'. An unpaired surrogate also gives one.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF)
          ++i;
        out += fallback;
        used = true;
      }
    }
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  }
  // A zero size is a query: the needed byte count is returned and `dst` is left alone.
  if (dstSize == 0) return static_cast<int>(out.size());
  if (out.size() > size_t(dstSize)) {
    // Fill what fits without splitting a UTF-8 sequence, then fail.
    size_t fit = size_t(dstSize);
    // Steps back while the first byte left out is a continuation byte. For 'a' E2 82 AC with
    // dstSize 3, fit goes 3, 2, 1 and stops at the lead byte E2, so just 'a' is copied.
    while (fit > 0 && fit < out.size() && (static_cast<unsigned char>(out[fit]) & 0xC0) == 0x80)
      --fit;
    memcpy(dst, out.data(), fit);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH src, int srcCount, LPWSTR dst,
                               int dstCount) {
  if (enterUnlocked("MultiByteToWideChar", {arg("codePage", codePage), arg("flags", flags),
                                            arg("srcCount", srcCount), arg("dstCount", dstCount)}))
    return 0;
  if (!src || srcCount == 0 || srcCount < -1 || dstCount < 0 || (dstCount > 0 && !dst) ||
      !knownCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool strict = flags & MB_ERR_INVALID_CHARS;
  // As in the other direction, -1 includes the terminating NUL in the input and so in the returned
  // count.
  size_t n = srcCount == -1 ? strlen(src) + 1 : size_t(srcCount);
  const unsigned char* s = reinterpret_cast<const unsigned char*>(src);
  std::u16string out;
  if (codePage == CP_UTF8) {
    if (flags & ~DWORD(MB_ERR_INVALID_CHARS)) {
      SetLastError(ERROR_INVALID_FLAGS);
      return 0;
    }
    if (!utf8ToUtf16(s, n, strict, out)) {
      SetLastError(ERROR_NO_UNICODE_TRANSLATION);
      return 0;
    }
  } else {
    for (size_t i = 0; i < n; ++i) {
      // Strict mode fails at the first byte outside ASCII, before anything is written to `dst`;
      // otherwise that byte becomes one '?'.
      if (s[i] >= 0x80 && strict) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      out += s[i] < 0x80 ? static_cast<char16_t>(s[i]) : u'?';
    }
  }
  if (dstCount == 0) return static_cast<int>(out.size());
  // Sizes here are in UTF-16 units, hence the scaling to bytes for memcpy. On overflow the first
  // dstCount units are still delivered, though the call returns 0.
  if (out.size() > size_t(dstCount)) {
    memcpy(dst, out.data(), size_t(dstCount) * sizeof(char16_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

}  // extern "C"
