/*
 * Decides from a document's raw first bytes, without parsing it, whether no document type
 * declaration comes before the document element. DUVHasNoDocumentType drops a UTF-8 byte order
 * mark, requires the text to begin with markup, and checks the XML declaration's encoding through
 * AsciiBasedEncoding. It then skips comments, processing instructions and spaces until the first
 * markup that is neither. IsSpace and AsciiBasedEncoding are its only helpers. Every unexpected or
 * unfinished case answers false.
 */
#include "xml/DUVXMLProlog.h"

#include <cstring>
#include <string>
#include <string_view>

namespace {

// Only the four XML white-space characters count; any other byte ends a run of spaces.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The encoding the XML declaration names is one whose markup bytes are ASCII (or none is named).
bool AsciiBasedEncoding(std::string_view iDeclaration) {
  // A plain substring search, so the first "encoding" anywhere in the declaration is taken; with
  // none, the default encoding applies and is accepted.
  const std::size_t at = iDeclaration.find("encoding");
  if (at == std::string_view::npos) return true;
  // Either quote may open the value, and the closing quote must be the same character, so
  // encoding='UTF-8" finds no end and gives false.
  const std::size_t quote = iDeclaration.find_first_of("\"'", at);
  if (quote == std::string_view::npos) return false;
  const std::size_t end = iDeclaration.find(iDeclaration[quote], quote + 1);
  if (end == std::string_view::npos) return false;
  std::string name(iDeclaration.substr(quote + 1, end - quote - 1));
  // Only ASCII letters are upper-cased, so "utf-8" matches "UTF-8" while "utf_8" or a name with
  // spaces inside the quotes matches nothing.
  for (char& c : name) c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 'a' + 'A' : c);
  for (const char* known : {"UTF-8", "UTF8", "US-ASCII", "ASCII", "ISO-8859-1", "LATIN1", "WINDOWS-1252"})
    if (name == known) return true;
  return false;
}

}  // namespace

bool DUVHasNoDocumentType(const char* iBytes, std::size_t iSize) {
  if (!iBytes) return false;
  std::string_view text(iBytes, iSize);
  // Drops the UTF-8 byte order mark so that the checks below start at the first character.
  if (text.size() >= 3 && text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.remove_prefix(3);
  if (text.empty() || text[0] != '<') {
    // Only spaces may come before the first markup (and none before the XML declaration).
    std::size_t first = 0;
    while (first < text.size() && IsSpace(text[first])) ++first;
    // Empty or all-space input, or a first non-space byte other than '<', gives false.
    if (first == text.size() || text[first] != '<') return false;
  }
  // The space after "<?xml" keeps "<?xml-stylesheet" from being taken as the declaration; such an
  // instruction is skipped by the loop below instead.
  if (text.compare(0, 5, "<?xml") == 0 && text.size() > 5 && IsSpace(text[5])) {
    const std::size_t end = text.find("?>");
    // A declaration still open at the end of the given bytes, or naming a non-ASCII-based
    // encoding, gives false.
    if (end == std::string_view::npos || !AsciiBasedEncoding(text.substr(0, end))) return false;
    text.remove_prefix(end + 2);
  }
  // Each pass removes one comment or processing instruction, so the loop always shortens the text
  // and ends only by returning.
  for (;;) {
    while (!text.empty() && IsSpace(text.front())) text.remove_prefix(1);
    // Fewer than two bytes left means the prolog runs past the given bytes; text that is not
    // markup is also refused.
    if (text.size() < 2 || text[0] != '<') return false;
    if (text.compare(0, 4, "<!--") == 0) {
      // Searching from 4 keeps "<!-->" from counting as a closed comment: its "-->" begins at 2.
      const std::size_t end = text.find("-->", 4);
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end + 3);
    } else if (text[1] == '?') {
      // Searching from 2 keeps "<?>" from closing itself.
      const std::size_t end = text.find("?>", 2);
      if (end == std::string_view::npos) return false;
      text.remove_prefix(end + 2);
    } else {
      // An element starts here, unless this is a declaration ("<!DOCTYPE") or something else.
      const unsigned char c = static_cast<unsigned char>(text[1]);
      // "<root>" gives 'r' and true; "<!DOCTYPE root>" gives '!' and false, as do "</", digits and
      // punctuation. Any byte from 0x80 is accepted as the start of a non-ASCII name.
      return c == '_' || c == ':' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c >= 0x80;
    }
  }
}
