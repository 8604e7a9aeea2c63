// The output formats of duvkel: aligned text tables (ToolSupport.h), one JSON document per run, and CSV with a
// header row (RFC 4180).
#ifndef DUVKEL_TOOL_OUTPUT_H
#define DUVKEL_TOOL_OUTPUT_H

#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace duvtool {

enum class Format { Table, Json, Csv };

// "table", "json" or "csv"; false for anything else.
bool ParseFormat(const std::string& iText, Format& oFormat);

// The shortest decimal text that reads back as iValue ("null" is not produced here: callers check finiteness).
std::string NumberText(double iValue);

// JSON written as it goes, indented by two blanks a level. Strings are written as valid UTF-8 (a byte that is no
// part of a UTF-8 sequence becomes U+FFFD). The caller pairs Begin and End, and gives a Key before each member of
// an object.
class JsonWriter {
public:
  explicit JsonWriter(std::ostream& os) : _os(os) {}
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject() { Open('{'); }
  void EndObject() { Close('}'); }
  void BeginArray() { Open('['); }
  void EndArray() { Close(']'); }
  JsonWriter& Key(const std::string& iKey);
  void String(const std::string& iText);
  // A finite number as NumberText gives it; null for one that is not finite.
  void Number(double iValue);
  void Integer(long long iValue);
  void Bool(bool iValue);
  void Null();
  // An array of numbers on one line.
  void Numbers(const double* iValues, int iCount);
  // Ends the document with a line break.
  void Finish() { _os << '\n'; }

  // Members of an object in one call each.
  void Field(const std::string& iKey, const std::string& iText) { Key(iKey).String(iText); }
  void Field(const std::string& iKey, const char* iText) { Key(iKey).String(iText); }
  void Field(const std::string& iKey, long long iValue) { Key(iKey).Integer(iValue); }
  void Field(const std::string& iKey, int iValue) { Key(iKey).Integer(iValue); }
  void Field(const std::string& iKey, bool iValue) { Key(iKey).Bool(iValue); }

  // An object of text members, in order.
  void TextObject(std::initializer_list<std::pair<const char*, std::string>> iMembers);

  // The text of iText as a JSON string, quotes included.
  static std::string Quoted(const std::string& iText);

private:
  void Open(char iBracket);
  void Close(char iBracket);
  // Separator and indentation before a value (nothing after a key).
  void BeforeValue();

  std::ostream& _os;
  std::vector<bool> _empty;  // per open level: nothing written in it yet
  bool _afterKey = false;
};

// CSV rows: fields separated by commas, lines ended by CRLF; a field holding a comma, a double quote, CR or LF is
// quoted, its double quotes doubled.
class CsvWriter {
public:
  explicit CsvWriter(std::ostream& os) : _os(os) {}
  void Row(const std::vector<std::string>& iFields);

private:
  std::ostream& _os;
};

}  // namespace duvtool

#endif
