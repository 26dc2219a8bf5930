// Code-page conversion: UTF-8 in full (surrogate pairs included); the ANSI and
// OEM code pages are plain ASCII here, other characters become '?'.
#include "state.h"

#define ERROR_INVALID_FLAGS 1004L

namespace win32sim {
namespace {

void appendUtf8(std::string& out, uint32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

// Lone surrogates become U+FFFD, or fail when strict.
bool utf16ToUtf8(const char16_t* s, size_t n, bool strict, std::string& out) {
  for (size_t i = 0; i < n; ++i) {
    uint32_t c = s[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      if (strict) return false;
      c = 0xFFFD;
    }
    appendUtf8(out, c);
  }
  return true;
}

// Invalid sequences become U+FFFD, or fail when strict.
bool utf8ToUtf16(const unsigned char* s, size_t n, bool strict, std::u16string& out) {
  size_t i = 0;
  while (i < n) {
    unsigned char b = s[i];
    uint32_t c = 0, min = 0;
    size_t extra = 0;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    } else if (b >= 0xC2 && b <= 0xDF) {
      c = b & 0x1F, extra = 1, min = 0x80;
    } else if ((b & 0xF0) == 0xE0) {
      c = b & 0x0F, extra = 2, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      c = b & 0x07, extra = 3, min = 0x10000;
    } else {
      if (strict) return false;
      out += u'\uFFFD';
      ++i;
      continue;
    }
    size_t k = 1;
    for (; k <= extra; ++k) {
      if (i + k >= n || (s[i + k] & 0xC0) != 0x80) break;
      c = (c << 6) | (s[i + k] & 0x3F);
    }
    if (k <= extra || c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
      if (strict) return false;
      out += u'\uFFFD';
      i += (k <= extra) ? k : extra + 1;
      continue;
    }
    i += extra + 1;
    if (c >= 0x10000) {
      c -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (c >> 10));
      out += static_cast<char16_t>(0xDC00 + (c & 0x3FF));
    } else {
      out += static_cast<char16_t>(c);
    }
  }
  return true;
}

bool knownCodePage(UINT cp) { return cp == CP_ACP || cp == CP_OEMCP || cp == CP_UTF8; }

}  // namespace
}  // namespace win32sim

using namespace win32sim;

extern "C" {

int WINAPI WideCharToMultiByte(UINT codePage, DWORD flags, LPCWCH src, int srcCount, LPSTR dst,
                               int dstSize, LPCCH defaultChar, LPBOOL usedDefault) {
  if (enterUnlocked("WideCharToMultiByte",
                    {arg("codePage", codePage), arg("flags", flags), arg("srcCount", srcCount),
                     arg("dstSize", dstSize)}))
    return 0;
  if (!src || srcCount == 0 || srcCount < -1 || dstSize < 0 || (dstSize > 0 && !dst) ||
      !knownCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const char16_t* s = reinterpret_cast<const char16_t*>(src);
  size_t n = srcCount == -1 ? std::char_traits<char16_t>::length(s) + 1 : size_t(srcCount);
  std::string out;
  if (codePage == CP_UTF8) {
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
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) ++i;
        out += fallback;
        used = true;
      }
    }
    if (usedDefault) *usedDefault = used ? TRUE : FALSE;
  }
  if (dstSize == 0) return static_cast<int>(out.size());
  if (out.size() > size_t(dstSize)) {
    // Fill what fits without splitting a UTF-8 sequence, then fail.
    size_t fit = size_t(dstSize);
    while (fit > 0 && fit < out.size() && (static_cast<unsigned char>(out[fit]) & 0xC0) == 0x80) --fit;
    memcpy(dst, out.data(), fit);
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(dst, out.data(), out.size());
  return static_cast<int>(out.size());
}

int WINAPI MultiByteToWideChar(UINT codePage, DWORD flags, LPCCH src, int srcCount, LPWSTR dst,
                               int dstCount) {
  if (enterUnlocked("MultiByteToWideChar",
                    {arg("codePage", codePage), arg("flags", flags), arg("srcCount", srcCount),
                     arg("dstCount", dstCount)}))
    return 0;
  if (!src || srcCount == 0 || srcCount < -1 || dstCount < 0 || (dstCount > 0 && !dst) ||
      !knownCodePage(codePage)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  bool strict = flags & MB_ERR_INVALID_CHARS;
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
      if (s[i] >= 0x80 && strict) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
      }
      out += s[i] < 0x80 ? static_cast<char16_t>(s[i]) : u'?';
    }
  }
  if (dstCount == 0) return static_cast<int>(out.size());
  if (out.size() > size_t(dstCount)) {
    memcpy(dst, out.data(), size_t(dstCount) * sizeof(char16_t));
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  memcpy(dst, out.data(), out.size() * sizeof(char16_t));
  return static_cast<int>(out.size());
}

}  // extern "C"
