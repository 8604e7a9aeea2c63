/*
 * Converts between UTF-8 and UTF-16 by hand, one code point at a time. Each direction has one
 * worker, and a flag chooses whether a lone surrogate becomes U+FFFD (the plain forms) or is
 * carried through as its three-byte sequence (the Exact forms). Results are appended to what the
 * caller's string already holds.
 */
#include "kernel/DUVUTF.h"

namespace duv_utf {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

// Writes the UTF-8 form of a code point at ioOut (at most 4 bytes).
inline void PutUtf8(char32_t cp, char*& ioOut) {
  char* out = ioOut;
  if (cp < 0x80) {
    *out++ = static_cast<char>(cp);
  } else if (cp < 0x800) {
    *out++ = static_cast<char>(0xC0 | (cp >> 6));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    *out++ = static_cast<char>(0xE0 | (cp >> 12));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    *out++ = static_cast<char>(0xF0 | (cp >> 18));
    *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    *out++ = static_cast<char>(0x80 | (cp & 0x3F));
  }
  ioOut = out;
}

// Writes the UTF-16 form of a code point at ioOut (at most 2 units).
inline void PutUtf16(char32_t cp, char16_t*& ioOut) {
  if (cp < 0x10000) {
    *ioOut++ = static_cast<char16_t>(cp);
  } else {
    // For example, U+1F600 less 0x10000 is 0xF600; 0xF600 >> 10 is 0x3D, giving 0xD83D, and 0xF600
    // & 0x3FF is 0x200, giving 0xDE00.
    cp -= 0x10000;
    *ioOut++ = static_cast<char16_t>(0xD800 + (cp >> 10));
    *ioOut++ = static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
  }
}

// Both directions write into room sized for the worst case (3 bytes a unit; 1 unit a byte) and trim after.
void Utf8ToUtf16Impl(const char* iText, std::size_t iLength, std::u16string& oOut, bool iSurrogates) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(iText);
  const std::size_t start = oOut.size();
  // One unit per input byte is enough, because no sequence, valid or broken, yields more units
  // than it has bytes: a 4-byte sequence yields 2.
  oOut.resize(start + iLength);
  char16_t* const first = &oOut[0] + start;
  char16_t* out = first;
  std::size_t i = 0;
  while (i < iLength) {
    const unsigned char c = s[i];
    if (c < 0x80) {
      *out++ = c;
      ++i;
      continue;
    }
    int extra;
    char32_t cp, min;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      // A stray continuation byte, or a byte from F8 to FF, gives one U+FFFD each.
      PutUtf16(kReplacement, out);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int k = 0;
    // Reading stops at the first byte that is not a continuation, so a truncated sequence consumes
    // only the bytes it has.
    for (; k < extra && j < iLength && (s[j] & 0xC0) == 0x80; ++k, ++j) cp = (cp << 6) | (s[j] & 0x3F);
    // min refuses overlong forms: C0 80 decodes to 0, which is below 0x80, and becomes U+FFFD.
    // Surrogate code points are refused only in the lenient form.
    if (k != extra || cp < min || cp > 0x10FFFF || (!iSurrogates && cp >= 0xD800 && cp <= 0xDFFF)) {
      PutUtf16(kReplacement, out);
      // Skipping the bytes already read gives one U+FFFD per broken sequence. With no continuation
      // byte, only the lead byte is skipped and the next byte is decoded afresh.
      i = (j > i + 1) ? j : i + 1;
      continue;
    }
    PutUtf16(cp, out);
    i = j;
  }
  oOut.resize(start + static_cast<std::size_t>(out - first));
}

std::size_t EncodeUtf8(const char16_t* iText, std::size_t iLength, char* oOut, bool iSurrogates) {
  char* out = oOut;
  for (std::size_t i = 0; i < iLength; ++i) {
    const char32_t c = iText[i];
    if (c < 0x80) {
      *out++ = static_cast<char>(c);
      continue;
    }
    // A high surrogate followed by a low one makes one code point, written in 4 bytes, and both
    // units are consumed.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < iLength && iText[i + 1] >= 0xDC00 && iText[i + 1] <= 0xDFFF) {
      PutUtf8(0x10000 + ((c - 0xD800) << 10) + (iText[i + 1] - 0xDC00), out);
      ++i;
      continue;
    }
    const bool unpaired = c >= 0xD800 && c <= 0xDFFF;
    PutUtf8(unpaired && !iSurrogates ? kReplacement : c, out);
  }
  return static_cast<std::size_t>(out - oOut);
}

void Utf16ToUtf8Impl(const char16_t* iText, std::size_t iLength, std::string& oOut, bool iSurrogates) {
  const std::size_t start = oOut.size();
  // Short text gets room for the worst case; long text its exact size, so as not to hold three times its size.
  oOut.resize(start + (iLength > 1024 ? Utf8Size(iText, iLength) : 3 * iLength));
  // The exact size also fits the lenient form, since U+FFFD, like a lone surrogate, takes 3 bytes.
  oOut.resize(start + EncodeUtf8(iText, iLength, &oOut[0] + start, iSurrogates));
}

}  // namespace

std::size_t Utf8Size(const char16_t* iText, std::size_t iLength) {
  std::size_t size = 0;
  for (std::size_t i = 0; i < iLength; ++i) {
    const char16_t c = iText[i];
    // The counts must match what EncodeUtf8 writes: units below 0x800 take 1 or 2 bytes, a valid
    // pair takes 4, and anything else, lone surrogates included, takes 3.
    if (c < 0x80) {
      size += 1;
    } else if (c < 0x800) {
      size += 2;
    } else if (c >= 0xD800 && c <= 0xDBFF && i + 1 < iLength && iText[i + 1] >= 0xDC00 && iText[i + 1] <= 0xDFFF) {
      size += 4;
      ++i;
    } else {
      size += 3;
    }
  }
  return size;
}

void Utf8ToUtf16(const char* iText, std::size_t iLength, std::u16string& oOut) {
  Utf8ToUtf16Impl(iText, iLength, oOut, false);
}
void Utf16ToUtf8(const char16_t* iText, std::size_t iLength, std::string& oOut) {
  Utf16ToUtf8Impl(iText, iLength, oOut, false);
}
void Utf16ToUtf8Exact(const char16_t* iText, std::size_t iLength, std::string& oOut) {
  Utf16ToUtf8Impl(iText, iLength, oOut, true);
}
void Utf8ToUtf16Exact(const char* iText, std::size_t iLength, std::u16string& oOut) {
  Utf8ToUtf16Impl(iText, iLength, oOut, true);
}
std::size_t Utf16ToUtf8Exact(const char16_t* iText, std::size_t iLength, char* oOut) {
  return EncodeUtf8(iText, iLength, oOut, true);
}

}  // namespace duv_utf
