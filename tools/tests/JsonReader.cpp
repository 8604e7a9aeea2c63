// Recursive descent over the JSON grammar.
#include "JsonReader.h"

#include <cstdlib>

namespace duvkeltest {

namespace {

// The parser keeps a reference to the text and a cursor _at. Each reading method starts at _at and
// leaves it just past what it consumed. Any error throws std::runtime_error carrying the cursor's
// byte offset.
class Parser {
public:
  explicit Parser(const std::string& iText) : _text(iText) {}

  // Blanks after the value are allowed, but anything else fails. For "1 2", the cursor stops at
  // offset 2.
  JsonValue Document() {
    JsonValue value = Value();
    Blank();
    if (_at != _text.size()) Fail("text after the value");
    return value;
  }

private:
  // [[noreturn]] lets callers such as Value continue as if the check passed, since control never
  // comes back here.
  [[noreturn]] void Fail(const std::string& iWhat) const {
    throw std::runtime_error("JSON: " + iWhat + " at offset " + std::to_string(_at));
  }
  // Only the four JSON whitespace characters are skipped.
  void Blank() {
    while (_at < _text.size() && (_text[_at] == ' ' || _text[_at] == '\t' || _text[_at] == '\n' || _text[_at] == '\r'))
      ++_at;
  }
  // Take skips blanks first, so callers can expect a delimiter without skipping themselves.
  bool Take(char c) {
    Blank();
    if (_at < _text.size() && _text[_at] == c) {
      ++_at;
      return true;
    }
    return false;
  }
  void Expect(char c) {
    if (!Take(c)) Fail(std::string("'") + c + "' expected");
  }
  // Word skips no blanks and does not look at what follows. "trueX" reads true and leaves X for
  // the caller to reject.
  bool Word(const char* iWord) {
    const std::string word = iWord;
    if (_text.compare(_at, word.size(), word) != 0) return false;
    _at += word.size();
    return true;
  }

  // The first character chooses the branch. Anything unmatched goes to NumberValue, so a stray
  // letter or a "]" after a trailing comma in "[1,]" fails with "digit expected".
  JsonValue Value() {
    Blank();
    if (_at >= _text.size()) Fail("value expected");
    JsonValue value;
    const char c = _text[_at];
    if (c == '{') {
      ++_at;
      value.kind = JsonValue::Object;
      // An empty object returns at once, before the member loop would demand a string key.
      if (Take('}')) return value;
      do {
        Blank();
        std::string key = StringText();
        Expect(':');
        // Members keep document order, and duplicate keys are all kept. operator[] finds the first
        // one.
        value.members.emplace_back(std::move(key), Value());
      } while (Take(','));
      Expect('}');
    } else if (c == '[') {
      ++_at;
      value.kind = JsonValue::Array;
      if (Take(']')) return value;
      // Each item goes through Value, which skips its own leading blanks.
      do value.items.push_back(Value());
      while (Take(','));
      Expect(']');
    } else if (c == '"') {
      value.kind = JsonValue::String;
      value.text = StringText();
    } else if (Word("true")) {
      value.kind = JsonValue::Bool;
      value.boolean = true;
    } else if (Word("false")) {
      value.kind = JsonValue::Bool;
    } else if (Word("null")) {
      value.kind = JsonValue::Null;
    } else {
      value.kind = JsonValue::Number;
      value.number = NumberValue();
    }
    return value;
  }

  // This follows the JSON number grammar: an optional minus, then a single 0 or a run of digits,
  // an optional fraction and an optional exponent with a sign. For "01" it reads 0 and leaves 1,
  // which Document rejects. A lone "-" fails with "digit expected". Value has already checked that
  // _at is inside the text.
  double NumberValue() {
    const size_t start = _at;
    const auto digits = [&]() {
      const size_t from = _at;
      while (_at < _text.size() && _text[_at] >= '0' && _text[_at] <= '9') ++_at;
      if (_at == from) Fail("digit expected");
    };
    if (_text[_at] == '-') ++_at;
    if (_at < _text.size() && _text[_at] == '0') ++_at;
    else digits();
    if (_at < _text.size() && _text[_at] == '.') {
      ++_at;
      digits();
    }
    if (_at < _text.size() && (_text[_at] == 'e' || _text[_at] == 'E')) {
      ++_at;
      if (_at < _text.size() && (_text[_at] == '+' || _text[_at] == '-')) ++_at;
      digits();
    }
    // strtod only sees text the grammar above has already accepted.
    return std::strtod(_text.substr(start, _at - start).c_str(), nullptr);
  }

  // Writes a code point as one to four UTF-8 bytes. For example, 0xE9 becomes 0xC0 | 3 = 0xC3,
  // then 0x80 | 0x29 = 0xA9.
  void AppendUtf8(std::string& ioText, unsigned code) {
    if (code < 0x80) {
      ioText += static_cast<char>(code);
    } else if (code < 0x800) {
      ioText += static_cast<char>(0xC0 | (code >> 6));
      ioText += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      ioText += static_cast<char>(0xE0 | (code >> 12));
      ioText += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      ioText += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      ioText += static_cast<char>(0xF0 | (code >> 18));
      ioText += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
      ioText += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
      ioText += static_cast<char>(0x80 | (code & 0x3F));
    }
  }

  // strtoul must consume all four characters, so "00G1" stops early and fails. The bounds check
  // comes first, so substr never runs short.
  unsigned Hex4() {
    if (_at + 4 > _text.size()) Fail("four hexadecimal digits expected");
    const std::string digits = _text.substr(_at, 4);
    char* end = nullptr;
    const unsigned long code = std::strtoul(digits.c_str(), &end, 16);
    if (end != digits.c_str() + 4) Fail("four hexadecimal digits expected");
    _at += 4;
    return static_cast<unsigned>(code);
  }

  std::string StringText() {
    if (_at >= _text.size() || _text[_at] != '"') Fail("string expected");
    ++_at;
    std::string text;
    for (;;) {
      if (_at >= _text.size()) Fail("unterminated string");
      // Reading the byte as unsigned lets UTF-8 bytes of 0x80 and above pass through unchanged,
      // instead of counting as control characters.
      const unsigned char c = static_cast<unsigned char>(_text[_at++]);
      if (c == '"') return text;
      // Raw control characters, including a literal newline, are rejected and must come escaped.
      if (c < 0x20) Fail("control character in a string");
      if (c != '\\') {
        text += static_cast<char>(c);
        continue;
      }
      if (_at >= _text.size()) Fail("unterminated escape");
      const char e = _text[_at++];
      switch (e) {
        case '"':
          text += '"';
          break;
        case '\\':
          text += '\\';
          break;
        case '/':
          text += '/';
          break;
        case 'b':
          text += '\b';
          break;
        case 'f':
          text += '\f';
          break;
        case 'n':
          text += '\n';
          break;
        case 'r':
          text += '\r';
          break;
        case 't':
          text += '\t';
          break;
        case 'u': {
          unsigned code = Hex4();
          if (code >= 0xD800 && code <= 0xDBFF) {
            if (!Word("\\u")) Fail("low surrogate expected");
            const unsigned low = Hex4();
            if (low < 0xDC00 || low > 0xDFFF) Fail("low surrogate expected");
            code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
          }
          AppendUtf8(text, code);
          break;
        }
        default:
          Fail("unknown escape");
      }
    }
  }

  // This is a reference, so the parser must not outlive the string. ParseJson keeps both within
  // one expression.
  const std::string& _text;
  size_t _at = 0;
};

}  // namespace

// Linear search returns the first member with the key. A missing key or a value that is not an
// object throws, so a test reading the wrong structure fails with the key in the message.
const JsonValue& JsonValue::operator[](const std::string& iKey) const {
  if (kind != Object) throw std::runtime_error("JSON: not an object (looking for \"" + iKey + "\")");
  for (const auto& member : members)
    if (member.first == iKey) return member.second;
  throw std::runtime_error("JSON: no member \"" + iKey + "\"");
}

// Same search as operator[], but it answers false instead of throwing, including for values that
// are not objects.
bool JsonValue::Has(const std::string& iKey) const {
  if (kind != Object) return false;
  for (const auto& member : members)
    if (member.first == iKey) return true;
  return false;
}

// The whole text must hold one value, with only blanks around it.
JsonValue ParseJson(const std::string& iText) { return Parser(iText).Document(); }

}  // namespace duvkeltest
