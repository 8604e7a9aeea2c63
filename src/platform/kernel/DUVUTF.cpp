#include "kernel/DUVUTF.h"

namespace duv_utf {

namespace {
constexpr char32_t kReplacement = 0xFFFD;

void PutUtf16(char32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out.push_back(static_cast<char16_t>(cp));
  } else {
    cp -= 0x10000;
    out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
    out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
  }
}

void PutUtf8(char32_t cp, std::string& out) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

void Utf8ToUtf16Impl(const char* iText, std::size_t iLength, std::u16string& oOut, bool iSurrogates) {
  const unsigned char* s = reinterpret_cast<const unsigned char*>(iText);
  std::size_t i = 0;
  oOut.reserve(oOut.size() + iLength);
  while (i < iLength) {
    unsigned char c = s[i];
    if (c < 0x80) {
      oOut.push_back(c);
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
      PutUtf16(kReplacement, oOut);
      ++i;
      continue;
    }
    std::size_t j = i + 1;
    int k = 0;
    for (; k < extra && j < iLength && (s[j] & 0xC0) == 0x80; ++k, ++j) cp = (cp << 6) | (s[j] & 0x3F);
    if (k != extra || cp < min || cp > 0x10FFFF || (!iSurrogates && cp >= 0xD800 && cp <= 0xDFFF)) {
      PutUtf16(kReplacement, oOut);
      i = (j > i + 1) ? j : i + 1;
      continue;
    }
    PutUtf16(cp, oOut);
    i = j;
  }
}

void Utf16ToUtf8Impl(const char16_t* iText, std::size_t iLength, std::string& oOut, bool iSurrogates) {
  oOut.reserve(oOut.size() + iLength);
  for (std::size_t i = 0; i < iLength; ++i) {
    char32_t c = iText[i];
    if (c < 0x80) {
      oOut.push_back(static_cast<char>(c));
      continue;
    }
    if (c >= 0xD800 && c <= 0xDBFF) {
      if (i + 1 < iLength && iText[i + 1] >= 0xDC00 && iText[i + 1] <= 0xDFFF) {
        char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (iText[i + 1] - 0xDC00);
        PutUtf8(cp, oOut);
        ++i;
      } else {
        PutUtf8(iSurrogates ? c : kReplacement, oOut);
      }
      continue;
    }
    if (c >= 0xDC00 && c <= 0xDFFF) {
      PutUtf8(iSurrogates ? c : kReplacement, oOut);
      continue;
    }
    PutUtf8(c, oOut);
  }
}

}  // namespace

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

}  // namespace duv_utf
