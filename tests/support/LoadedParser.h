// The exchange document reader over a text of the test's own.
#ifndef DUVKEL_TEST_LOADED_PARSER_H
#define DUVKEL_TEST_LOADED_PARSER_H

#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"

#include <gtest/gtest.h>

#include <string>

namespace duvtest {

// A reader over its own copy of the text (the reader only borrows the bytes), not loaded yet.
struct ParserOver {
  explicit ParserOver(const std::string& iText)
      : bytes(iText), length(static_cast<int>(bytes.size())), parser(bytes.data(), length) {}
  ParserOver(const ParserOver&) = delete;
  ParserOver& operator=(const ParserOver&) = delete;

  std::string bytes;
  int length;
  DUVKelDiskParser parser;
};

// The same reader, loaded at once (a failed load is a test failure).
struct LoadedParser : ParserOver {
  explicit LoadedParser(const std::string& iText) : ParserOver(iText) {
    DUVUnicodeString name;
    EXPECT_EQ(S_OK, parser.LoadSequence(name));
  }
};

}  // namespace duvtest

#endif
