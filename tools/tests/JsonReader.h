// A small JSON reader for the tests of duvkel's JSON output: the whole grammar (objects, arrays, strings with every
// escape, numbers, true, false, null), strict: anything else, or anything after the value, is an error.
#ifndef DUVKEL_TOOL_TEST_JSON_READER_H
#define DUVKEL_TOOL_TEST_JSON_READER_H

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace duvkeltest {

struct JsonValue {
  enum Kind { Null, Bool, Number, String, Array, Object } kind = Null;
  bool boolean = false;
  double number = 0.0;
  std::string text;
  std::vector<JsonValue> items;
  std::vector<std::pair<std::string, JsonValue>> members;  // in document order

  // The member of that name; std::runtime_error when this is no object or has none.
  const JsonValue& operator[](const std::string& iKey) const;
  bool Has(const std::string& iKey) const;
};

// Parses a whole JSON text; std::runtime_error with the offset of the first error.
JsonValue ParseJson(const std::string& iText);

}  // namespace duvkeltest

#endif
