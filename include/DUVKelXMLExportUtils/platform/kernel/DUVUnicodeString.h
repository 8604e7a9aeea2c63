// The platform string: UTF-8 text, independent of the process locale.
#ifndef DUVUnicodeString_H
#define DUVUnicodeString_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVExport.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"

#include <cstddef>
#include <iosfwd>
#include <string>
#include <utility>

class DUV_API DUVUnicodeString {
public:
  // Empty string.
  DUVUnicodeString() = default;
  // Copies NUL-terminated UTF-8 text; a null pointer gives the empty string.
  DUVUnicodeString(const char* iText);
  // Copies iLength bytes of UTF-8 text (may hold NUL bytes).
  DUVUnicodeString(const char* iText, std::size_t iLength);
  // Copies a std::string.
  explicit DUVUnicodeString(const std::string& iText);
  // Takes a std::string over.
  explicit DUVUnicodeString(std::string&& iText) noexcept : _text(std::move(iText)) {}
  DUVUnicodeString(const DUVUnicodeString&) = default;
  DUVUnicodeString(DUVUnicodeString&&) noexcept = default;
  DUVUnicodeString& operator=(const DUVUnicodeString&) = default;
  DUVUnicodeString& operator=(DUVUnicodeString&&) noexcept = default;
  DUVUnicodeString& operator=(const char* iText);
  ~DUVUnicodeString() = default;

  // Narrow (UTF-8) form; valid until the string is next changed or destroyed.
  const char* ConvertToChar() const { return _text.c_str(); }
  // Same bytes as a std::string.
  const std::string& ToStdString() const { return _text; }
  // Number of bytes of the narrow form.
  int GetLengthInByte() const { return static_cast<int>(_text.size()); }
  // Number of characters (code points) of the text.
  int GetLengthInChar() const;
  bool IsNull() const { return _text.empty(); }

  // Replaces the text with a number printed with a printf format ("%i", "%f", ...),
  // always in the "C" numeric locale. Answers the number of bytes written, or -1.
  int BuildFromNum(int iValue, const char* iFormat = "%d");
  int BuildFromNum(double iValue, const char* iFormat = "%f");

  // Reads a number with a scanf format ("%d", "%le", ...) in the "C" numeric locale.
  // Answers the number of items converted (1 on success); the value is left unchanged
  // when the text does not read as a number.
  int ConvertToNum(int* oValue, const char* iFormat = "%d") const;
  int ConvertToNum(double* oValue, const char* iFormat = "%le") const;

  // Makes a new system wide string (UTF-16) of the text; the caller releases *oBSTR with SysFreeString.
  void ConvertToBSTR(BSTR* oBSTR) const;
  // Replaces the text with the UTF-8 form of a system wide string (null gives the empty string).
  void BuildFromBSTR(const unsigned short* iBSTR);

  DUVUnicodeString& Append(const DUVUnicodeString& iOther);
  DUVUnicodeString& operator+=(const DUVUnicodeString& iOther) { return Append(iOther); }
  friend DUV_API DUVUnicodeString operator+(const DUVUnicodeString& a, const DUVUnicodeString& b);

  friend bool operator==(const DUVUnicodeString& a, const DUVUnicodeString& b) { return a._text == b._text; }
  friend bool operator!=(const DUVUnicodeString& a, const DUVUnicodeString& b) { return a._text != b._text; }
  friend bool operator<(const DUVUnicodeString& a, const DUVUnicodeString& b) { return a._text < b._text; }
  friend DUV_API bool operator==(const DUVUnicodeString& a, const char* b);
  friend bool operator!=(const DUVUnicodeString& a, const char* b) { return !(a == b); }

private:
  std::string _text;
};

DUV_API std::ostream& operator<<(std::ostream& os, const DUVUnicodeString& s);

// Allocates a system wide string holding iLength UTF-16 units copied from iText (may be null).
DUV_API BSTR SysAllocStringLen(const unsigned short* iText, unsigned int iLength);
// Releases a system wide string made by ConvertToBSTR or SysAllocStringLen; null is ignored.
DUV_API void SysFreeString(BSTR iString);
// Number of UTF-16 units of a system wide string (0 for null).
DUV_API unsigned int SysStringLen(const unsigned short* iString);

#endif
