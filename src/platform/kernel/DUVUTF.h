// UTF-8 <-> UTF-16 conversions used by the string and DOM layers (locale independent).
#ifndef DUVUTF_H
#define DUVUTF_H

#include <cstddef>
#include <string>

namespace duv_utf {

// Appends the UTF-16 form of UTF-8 bytes to oOut; malformed sequences become U+FFFD.
void Utf8ToUtf16(const char* iText, std::size_t iLength, std::u16string& oOut);
// Appends the UTF-8 form of UTF-16 units to oOut; unpaired surrogates become U+FFFD.
void Utf16ToUtf8(const char16_t* iText, std::size_t iLength, std::string& oOut);

// Exact forms, for text that must come back unit for unit: an unpaired surrogate is kept as the three-byte
// sequence of its code point (not valid UTF-8, so never handed to anything that expects it), and read back as
// that surrogate. Well-formed text converts as above.
void Utf16ToUtf8Exact(const char16_t* iText, std::size_t iLength, std::string& oOut);
void Utf8ToUtf16Exact(const char* iText, std::size_t iLength, std::u16string& oOut);
// The exact UTF-8 form written at oOut, which has room for Utf8Size(iText, iLength) bytes (3 * iLength at most);
// answers the bytes written.
std::size_t Utf16ToUtf8Exact(const char16_t* iText, std::size_t iLength, char* oOut);
// The bytes of the UTF-8 form of UTF-16 units (the same for both forms: an unpaired surrogate takes 3).
std::size_t Utf8Size(const char16_t* iText, std::size_t iLength);

}  // namespace duv_utf

#endif
