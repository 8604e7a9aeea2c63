// Owner of a system wide string (BSTR): released with SysFreeString when the owner goes.
#ifndef DUVBstr_H
#define DUVBstr_H

#include "DUVKelXMLExportUtils/platform/kernel/DUVPlatformTypes.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVUnicodeString.h"

class DUVBstr {
public:
  // Holds nothing.
  DUVBstr() noexcept = default;
  // Adopts a string made by ConvertToBSTR or SysAllocStringLen (may be null).
  explicit DUVBstr(BSTR iText) noexcept : _text(iText) {}
  // A new system wide string of UTF-8 text.
  explicit DUVBstr(const DUVUnicodeString& iText) { iText.ConvertToBSTR(&_text); }
  explicit DUVBstr(const char* iText) : DUVBstr(DUVUnicodeString(iText)) {}
  ~DUVBstr() { SysFreeString(_text); }
  DUVBstr(DUVBstr&& ioOther) noexcept : _text(ioOther._text) { ioOther._text = nullptr; }
  DUVBstr& operator=(DUVBstr&& ioOther) noexcept {
    if (this != &ioOther) {
      SysFreeString(_text);
      _text = ioOther._text;
      ioOther._text = nullptr;
    }
    return *this;
  }
  DUVBstr(const DUVBstr&) = delete;
  DUVBstr& operator=(const DUVBstr&) = delete;

  // The string held (null when none); it stays the owner's.
  BSTR Get() const noexcept { return _text; }
  operator const unsigned short*() const noexcept { return _text; }
  // Releases the string held and answers the place for a new one, for an out parameter (BSTR&) of the platform.
  BSTR& Out() noexcept {
    SysFreeString(_text);
    _text = nullptr;
    return _text;
  }
  // The UTF-8 text of the string held (empty for null).
  DUVUnicodeString Text() const {
    DUVUnicodeString text;
    text.BuildFromBSTR(_text);
    return text;
  }

private:
  BSTR _text = nullptr;
};

#endif
