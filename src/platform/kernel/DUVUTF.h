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

}  // namespace duv_utf

#endif
