/*
 * Implements a string held as UTF-8 bytes, with number formatting and parsing in the C locale,
 * conversion to and from length-prefixed UTF-16 strings, and the allocator for those strings.
 * Numbers go through printf and scanf formats while the C locale is switched in, except the plain
 * int and double formats, which are parsed directly so that out-of-range input has a defined
 * result.
 */
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

#include "kernel/DUVUTF.h"

#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <ostream>

namespace {

// Switches the calling thread to the "C" locale for number formatting, whatever the process uses.
class CNumericLocale {
public:
  CNumericLocale() {
    // newlocale runs once for the process. The destructor restores the thread's previous locale,
    // so the switch lasts only for the enclosing scope; if newlocale failed, the current locale is
    // used.
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (cLocale) _previous = uselocale(cLocale);
  }
  ~CNumericLocale() {
    if (_previous) uselocale(_previous);
  }
  CNumericLocale(const CNumericLocale&) = delete;
  CNumericLocale& operator=(const CNumericLocale&) = delete;

private:
  locale_t _previous = static_cast<locale_t>(0);
};

template <class T>
int Build(std::string& text, T value, const char* format) {
  if (!format) return -1;
  CNumericLocale c;
  char small[64];
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  // snprintf answers the length it needed, so a result of 64 or more means the text was cut, and
  // it is formatted again into a buffer of exactly that size.
  int n = std::snprintf(small, sizeof small, format, value);
  if (n < 0) return -1;
  if (static_cast<size_t>(n) < sizeof small) {
    text.assign(small, static_cast<size_t>(n));
    return n;
  }
  // The extra byte holds snprintf's terminating NUL, which the resize then drops.
  std::string big(static_cast<size_t>(n) + 1, '\0');
  std::snprintf(&big[0], big.size(), format, value);
#pragma GCC diagnostic pop
  big.resize(static_cast<size_t>(n));
  text.swap(big);
  return n;
}

template <class T>
int Read(const std::string& text, T* value, const char* format) {
  if (!value || !format) return 0;
  CNumericLocale c;
  // Parsing goes into a copy, so *value is untouched when the text does not read.
  T tmp = *value;
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  int n = std::sscanf(text.c_str(), format, &tmp);
#pragma GCC diagnostic pop
  if (n == 1) {
    *value = tmp;
    return 1;
  }
  return 0;
}

}  // namespace

DUVUnicodeString::DUVUnicodeString(const char* iText) : _text(iText ? iText : "") {}
DUVUnicodeString::DUVUnicodeString(const char* iText, std::size_t iLength)
    : _text(iText ? std::string(iText, iLength) : std::string()) {}
DUVUnicodeString::DUVUnicodeString(const std::string& iText) : _text(iText) {}

DUVUnicodeString& DUVUnicodeString::operator=(const char* iText) {
  _text.assign(iText ? iText : "");
  return *this;
}

int DUVUnicodeString::GetLengthInChar() const {
  int n = 0;
  // Counts code points by skipping continuation bytes (10xxxxxx): "é" is two bytes but one
  // character.
  for (unsigned char c : _text)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

int DUVUnicodeString::BuildFromNum(int iValue, const char* iFormat) { return Build(_text, iValue, iFormat); }
int DUVUnicodeString::BuildFromNum(double iValue, const char* iFormat) { return Build(_text, iValue, iFormat); }
int DUVUnicodeString::ConvertToNum(int* oValue, const char* iFormat) const {
  // scanf's behaviour on a number out of range is undefined: the plain decimal formats are read
  // with strtol instead, and a number outside the int range reads as no number.
  if (oValue && iFormat && (std::strcmp(iFormat, "%d") == 0 || std::strcmp(iFormat, "%i") == 0)) {
    const char* begin = _text.c_str();
    char* end = nullptr;
    errno = 0;
    // %i uses base 0, so "0x1A" reads as 26 and "017" as 15, as scanf's %i does.
    long v = std::strtol(begin, &end, iFormat[1] == 'i' ? 0 : 10);
    // The int range is checked apart from ERANGE because long may be wider: "3000000000" then fits
    // a long but reads as no number.
    if (end == begin || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    *oValue = static_cast<int>(v);
    return 1;
  }
  return Read(_text, oValue, iFormat);
}
int DUVUnicodeString::ConvertToNum(double* oValue, const char* iFormat) const {
  // The plain double formats read exactly as strtod does in the "C" locale: done without scanf.
  if (oValue && iFormat &&
      (std::strcmp(iFormat, "%le") == 0 || std::strcmp(iFormat, "%lf") == 0 || std::strcmp(iFormat, "%lg") == 0)) {
    // Plain decimal text (digits, a sign, a point, an exponent) is read by from_chars, which rounds as strtod
    // does; anything else (spaces, '+' first, hexadecimal, infinities) and any failure go to strtod.
    const char* first = _text.data();
    const char* last = first + _text.size();
    if (first != last && (std::isdigit(static_cast<unsigned char>(*first)) || *first == '-' || *first == '.') &&
        _text.find_first_not_of("0123456789.-+eE") == std::string::npos) {
      double v = 0.0;
      const std::from_chars_result r = std::from_chars(first, last, v);
      if (r.ec == std::errc()) {
        *oValue = v;
        return 1;
      }
    }
    static locale_t cLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (cLocale) {
      const char* begin = _text.c_str();
      char* end = nullptr;
      // strtod_l ignores the thread's locale, so a comma decimal separator in the process locale
      // does not change the result.
      double v = strtod_l(begin, &end, cLocale);
      // Text after the number is allowed: "12abc" reads as 12, and only text with no leading
      // number fails.
      if (end == begin) return 0;
      *oValue = v;
      return 1;
    }
  }
  return Read(_text, oValue, iFormat);
}

void DUVUnicodeString::ConvertToBSTR(BSTR* oBSTR) const {
  if (!oBSTR) return;
  std::u16string wide;
  duv_utf::Utf8ToUtf16(_text.data(), _text.size(), wide);
  *oBSTR = SysAllocStringLen(reinterpret_cast<const unsigned short*>(wide.data()), static_cast<unsigned>(wide.size()));
}

void DUVUnicodeString::BuildFromBSTR(const unsigned short* iBSTR) {
  _text.clear();
  if (!iBSTR) return;
  // The length comes from the prefix rather than from a NUL, so embedded NUL units survive the
  // conversion.
  duv_utf::Utf16ToUtf8(reinterpret_cast<const char16_t*>(iBSTR), SysStringLen(iBSTR), _text);
}

DUVUnicodeString& DUVUnicodeString::Append(const DUVUnicodeString& iOther) {
  _text += iOther._text;
  return *this;
}

DUVUnicodeString operator+(const DUVUnicodeString& a, const DUVUnicodeString& b) {
  DUVUnicodeString r(a);
  r.Append(b);
  return r;
}

bool operator==(const DUVUnicodeString& a, const char* b) { return a._text == (b ? b : ""); }

std::ostream& operator<<(std::ostream& os, const DUVUnicodeString& s) { return os << s.ToStdString(); }

// System wide strings: a 4-byte length (in bytes) precedes the UTF-16 units; a NUL unit follows them.
BSTR SysAllocStringLen(const unsigned short* iText, unsigned int iLength) {
  // For example, 3 units take 4 + (3 + 1) * 2 = 12 bytes.
  const std::size_t bytes = sizeof(std::uint32_t) + (static_cast<std::size_t>(iLength) + 1) * sizeof(unsigned short);
  void* block = std::malloc(bytes);
  if (!block) return nullptr;
  std::uint32_t byteLength = iLength * static_cast<std::uint32_t>(sizeof(unsigned short));
  std::memcpy(block, &byteLength, sizeof byteLength);
  unsigned short* units = reinterpret_cast<unsigned short*>(static_cast<char*>(block) + sizeof(std::uint32_t));
  if (iText && iLength) std::memcpy(units, iText, iLength * sizeof(unsigned short));
  else if (iLength) std::memset(units, 0, iLength * sizeof(unsigned short));
  units[iLength] = 0;
  // The caller gets a pointer to the units, not to the block; SysStringLen and SysFreeString step
  // back 4 bytes to find the length and the block start.
  return units;
}

void SysFreeString(BSTR iString) {
  if (iString) std::free(reinterpret_cast<char*>(iString) - sizeof(std::uint32_t));
}

unsigned int SysStringLen(const unsigned short* iString) {
  if (!iString) return 0;
  std::uint32_t byteLength;
  std::memcpy(&byteLength, reinterpret_cast<const char*>(iString) - sizeof(std::uint32_t), sizeof byteLength);
  // The stored length is in bytes, so 6 bytes give 3 units.
  return byteLength / sizeof(unsigned short);
}
