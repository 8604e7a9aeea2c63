// A bare Xerces-C DOM, parsed and written the way the platform's safe parser and writers are configured, to check
// the DOM handles against: the same bytes must give the same tree, the same failure and the same written text.
#ifndef DUVKEL_TEST_REFERENCE_DOM_H
#define DUVKEL_TEST_REFERENCE_DOM_H

#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"

#include <xercesc/dom/DOM.hpp>

#include <memory>
#include <optional>
#include <string>

namespace duvtest {

// Releases a Xerces-C object that has a release() member (document, serialiser, output).
struct XercesRelease {
  template <class T>
  void operator()(T* iObject) const {
    if (iObject) iObject->release();
  }
};
using RefDocument = std::unique_ptr<xercesc::DOMDocument, XercesRelease>;

// What a reference parse gives: the document, or the parser's message and where it stopped (0 when unknown).
struct RefParse {
  RefDocument doc;
  std::string message;
  unsigned long line = 0;
  unsigned long column = 0;
};

// Parses bytes as the platform's parser does: no namespaces, no schema, no external DTD or entity (an external
// entity stops the parse at line 0, column 0), entity expansion capped at DUVXMLParser::EntityExpansionLimit, the
// first fatal error stops the parse; iValidate validates against the document's own DTD (validity errors do not
// stop it).
RefParse RefParseBytes(const std::string& iBytes, bool iValidate = false);

// A new empty document of the "Core" DOM implementation.
RefDocument RefCreateDocument();

// The node written as a file is: UTF-8, declaration, indentation. Nothing when the serialiser fails.
std::optional<std::string> RefWriteFile(const xercesc::DOMNode* iNode);
// The node written as a string is: UTF-16, no declaration. Nothing when the serialiser fails.
std::optional<std::u16string> RefWriteString(const xercesc::DOMNode* iNode);

// The first difference between the tree under a handle and the reference tree, as "path: what differs" (a path
// like "/Components[0]/#text[3]/@Alias", each step the node name and its index among its parent's children);
// empty when they agree. Compared on every node: type, name, value (null apart from empty), owner document, child
// count and order, parent, first, last and sibling links, attributes (count, order, name, value, item(i) and
// getNamedItem, getAttribute and hasAttribute for each name and for an absent one), the document element.
std::string FirstDifference(const DOM_Node& iNode, const xercesc::DOMNode* iRef);

// A string for a failure message: quoted UTF-8 with control characters, lone surrogates and non-characters as
// \uXXXX; "null" for a null string.
std::string Show(const DOMString& iText);

}  // namespace duvtest

#endif
