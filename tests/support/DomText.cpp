/*
 * Renders a DOM element tree as one line of text, depth first, so tests can compare documents as
 * plain strings.
 */
#include "DomText.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace duvtest {

std::string DomText(const DOM_Node& iNode, AttributeRank iRank) {
  if (iNode.isNull()) return "null";
  if (iNode.getNodeType() == DOM_Node::DOCUMENT_NODE) return DomText(DOM_Document(iNode).getDocumentElement(), iRank);
  std::vector<std::pair<std::string, std::string>> attributes;
  DOM_NamedNodeMap attrs = iNode.getAttributes();
  for (unsigned i = 0; i < attrs.getLength(); ++i)
    attributes.emplace_back(attrs.item(i).getNodeName().toUTF8(), attrs.item(i).getNodeValue().toUTF8());
  // A stable sort whose ties are broken by name: ranks id=0 and name=1 put id before name whatever
  // order the DOM gave.
  if (iRank)
    std::stable_sort(attributes.begin(), attributes.end(), [iRank](const auto& a, const auto& b) {
      const int ra = iRank(a.first), rb = iRank(b.first);
      return ra != rb ? ra < rb : a.first < b.first;
    });
  std::string s = iNode.getNodeName().toUTF8() + "(";
  for (std::size_t i = 0; i < attributes.size(); ++i)
    s += (i ? "," : "") + attributes[i].first + "=" + attributes[i].second;
  s += ")";
  std::string children;
  DOM_NodeList list = iNode.getChildNodes();
  for (unsigned i = 0; i < list.getLength(); ++i)
    if (list.item(i).getNodeType() == DOM_Node::ELEMENT_NODE) children += DomText(list.item(i), iRank);
  if (!children.empty()) s += "[" + children + "]";
  return s;
}

}  // namespace duvtest
