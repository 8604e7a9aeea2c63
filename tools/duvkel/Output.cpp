// JSON and CSV writers of duvkel.
#include "Output.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>

namespace duvtool {

// Parses the --format name and provides the number formatting and the JSON and CSV writers that
// the commands share. JsonWriter keeps a stack of per-level "still empty" flags so BeforeValue can
// place commas, newlines and two-space indentation. It also keeps a pending-key flag so that a
// value written right after Key stays on the key's line. Strings are escaped, and invalid UTF-8
// bytes are replaced by U+FFFD; CSV rows quote only the fields that need it. On an unknown name,
// ParseFormat returns false and leaves oFormat untouched.
bool ParseFormat(const std::string& iText, Format& oFormat) {
  if (iText == "table") oFormat = Format::Table;
  else if (iText == "json") oFormat = Format::Json;
  else if (iText == "csv") oFormat = Format::Csv;
  else return false;
  return true;
}

std::string NumberText(double iValue) {
  char text[64];
  // Without a format argument, to_chars gives the shortest text that reads back as the same
  // double, e.g. 0.1 gives "0.1" and 2.0 gives "2".
  const auto result = std::to_chars(text, text + sizeof text, iValue);
  std::string number(text, result.ptr);
  // JSON has no "-0": a zero prints without sign.
  return number == "-0" ? std::string("0") : number;
}

namespace {

// Length of the UTF-8 sequence starting at iText[i] (1 to 4), or 0 when it is not a valid one.
size_t Utf8Length(const std::string& iText, size_t i) {
  const auto byte = [&](size_t k) { return static_cast<unsigned char>(iText[k]); };
  const unsigned char lead = byte(i);
  size_t length;
  std::uint32_t code;
  if (lead < 0x80) return 1;
  // Lead bytes C0 and C1 are rejected because they could only start overlong two-byte forms, and
  // leads F5 and above are rejected because they would go past U+10FFFF.
  if (lead >= 0xC2 && lead <= 0xDF) length = 2, code = lead & 0x1F;
  else if (lead >= 0xE0 && lead <= 0xEF) length = 3, code = lead & 0x0F;
  else if (lead >= 0xF0 && lead <= 0xF4) length = 4, code = lead & 0x07;
  else return 0;
  // A sequence cut short by the end of the string counts as invalid.
  if (i + length > iText.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(i + k) & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && code < 0x10000) || code > 0x10FFFF ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

}  // namespace

// Each invalid byte becomes one U+FFFD and scanning resumes at the very next byte, so "a", byte
// 0xFF, "b" comes out as a, the replacement character, b.
std::string JsonWriter::Quoted(const std::string& iText) {
  std::string out = "\"";
  for (size_t i = 0; i < iText.size();) {
    const unsigned char c = static_cast<unsigned char>(iText[i]);
    const size_t length = Utf8Length(iText, i);
    if (length == 0) {
      out += "\xEF\xBF\xBD";
      ++i;
      continue;
    }
    if (length > 1) {
      out.append(iText, i, length);
      i += length;
      continue;
    }
    ++i;
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// A value written right after Key only clears the flag, so it stays on the key's line. At top
// level, with an empty stack, nothing comes before a value. Otherwise a comma follows any earlier
// sibling, and the value starts on a new line indented two spaces per open level.
void JsonWriter::BeforeValue() {
  if (_afterKey) {
    _afterKey = false;
    return;
  }
  if (_empty.empty()) return;
  if (!_empty.back()) _os << ',';
  _empty.back() = false;
  _os << '\n' << std::string(2 * _empty.size(), ' ');
}

JsonWriter& JsonWriter::Key(const std::string& iKey) {
  BeforeValue();
  _os << Quoted(iKey) << ": ";
  _afterKey = true;
  return *this;
}

void JsonWriter::Open(char iBracket) {
  BeforeValue();
  _os << iBracket;
  _empty.push_back(true);
}

// Must pair with an earlier Open. A container that got no values closes right after its opening
// bracket, as [] or {}.
void JsonWriter::Close(char iBracket) {
  const bool wasEmpty = _empty.back();
  _empty.pop_back();
  if (!wasEmpty) _os << '\n' << std::string(2 * _empty.size(), ' ');
  _os << iBracket;
}

void JsonWriter::String(const std::string& iText) {
  BeforeValue();
  _os << Quoted(iText);
}

void JsonWriter::Number(double iValue) {
  BeforeValue();
  // JSON has no NaN or infinity, so non-finite values are written as null.
  _os << (std::isfinite(iValue) ? NumberText(iValue) : std::string("null"));
}

void JsonWriter::Integer(long long iValue) {
  BeforeValue();
  _os << iValue;
}

void JsonWriter::Bool(bool iValue) {
  BeforeValue();
  _os << (iValue ? "true" : "false");
}

void JsonWriter::Null() {
  BeforeValue();
  _os << "null";
}

// The array is written on one line, e.g. [1, 0, 0.5], and iValues must hold at least iCount
// values.
void JsonWriter::Numbers(const double* iValues, int iCount) {
  BeforeValue();
  _os << '[';
  for (int i = 0; i < iCount; ++i)
    _os << (i ? ", " : "") << (std::isfinite(iValues[i]) ? NumberText(iValues[i]) : std::string("null"));
  _os << ']';
}

// Every member is written as a JSON string, so numbers put in such an object appear as quoted
// text.
void JsonWriter::TextObject(std::initializer_list<std::pair<const char*, std::string>> iMembers) {
  BeginObject();
  for (const auto& member : iMembers) Field(member.first, member.second);
  EndObject();
}

void CsvWriter::Row(const std::vector<std::string>& iFields) {
  for (size_t i = 0; i < iFields.size(); ++i) {
    const std::string& field = iFields[i];
    if (i) _os << ',';
    // Fields without a comma, quote, CR or LF go out bare. Other fields are quoted with each inner
    // quote doubled, e.g. a"b becomes "a""b".
    if (field.find_first_of(",\"\r\n") == std::string::npos) {
      _os << field;
      continue;
    }
    _os << '"';
    for (char c : field) {
      if (c == '"') _os << '"';
      _os << c;
    }
    _os << '"';
  }
  // Every row ends in CR LF, whatever the platform's own line ending.
  _os << "\r\n";
}

}  // namespace duvtool
