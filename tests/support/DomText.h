// Documents in short, for comparing them in tests.
#ifndef DUVKEL_TEST_DOM_TEXT_H
#define DUVKEL_TEST_DOM_TEXT_H

#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"

#include <string>

namespace duvtest {

// Where an attribute goes among the attributes of its element: lower first, equal ranks by name.
using AttributeRank = int (*)(const std::string& iName);

// An element tree as text: Tag(attribute=value,...)[children], element children only ("null" for a null node; a
// document is its root element). Attributes in the order the DOM keeps them (by name), or by iRank when given.
std::string DomText(const DOM_Node& iNode, AttributeRank iRank = nullptr);

}  // namespace duvtest

#endif
