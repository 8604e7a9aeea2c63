// The document tree behind the handles where its own structure shows: attribute order and lookup past a few
// attributes, child lists longer than a storage block under insertion and removal, depth beyond the stack.
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

std::u16string Units(const DOMString& iText) { return std::u16string(iText.rawBuffer(), iText.length()); }

// Attributes set in any order come back in UTF-16 unit order (a name beyond 16 bits sorts before U+E000..U+FFFF,
// unlike in UTF-8), each found by name, through the few-attribute and the many-attribute lookups.
TEST(DOMTree, AttributesInUnitOrderFoundByName) {
  // XML 1.1 names may hold characters beyond 16 bits.
  const std::string text = "<?xml version=\"1.1\"?><e/>";
  DUVInputSource* source = nullptr;
  ASSERT_EQ(S_OK, DUVXMLParser::CreateMemBufInputSource(text.data(), static_cast<int>(text.size()), "e", 0, source));
  const std::unique_ptr<DUVInputSource> owned(source);
  std::vector<std::u16string> names = {u"b", u"a", u"\uFF21", u"\U00010400", u"a1", u"_", u"Z", u"\u00E9"};
  for (int i = 0; i < 40; ++i)
    names.push_back(u"n" + std::u16string(1, static_cast<char16_t>(u'0' + i % 10)) +
                    std::u16string(static_cast<std::size_t>(i / 10), u'x'));
  for (const std::size_t count : {std::size_t(3), std::size_t(8), std::size_t(9), names.size()}) {
    SCOPED_TRACE(count);
    std::vector<std::u16string> chosen(names.begin(), names.begin() + static_cast<long>(count));
    std::shuffle(chosen.begin(), chosen.end(), std::mt19937(static_cast<unsigned>(count)));
    DUVDOMParser parser;
    parser.parse(*owned);
    DOM_Element e = parser.getDocument().getDocumentElement();
    for (const std::u16string& name : chosen) e.setAttribute(name.c_str(), (u"v" + name).c_str());
    std::sort(chosen.begin(), chosen.end());
    const DOM_NamedNodeMap attributes = e.getAttributes();
    ASSERT_EQ(count, attributes.getLength());
    for (unsigned i = 0; i < count; ++i) {
      EXPECT_TRUE(Units(attributes.item(i).getNodeName()) == chosen[i]) << i;
      EXPECT_TRUE(Units(e.getAttribute(chosen[i].c_str())) == u"v" + chosen[i]);
      EXPECT_TRUE(attributes.getNamedItem(chosen[i].c_str()) == attributes.item(i));
    }
    EXPECT_FALSE(e.hasAttribute(u"absent"));
    e.removeAttribute(chosen[count / 2].c_str());
    EXPECT_FALSE(e.hasAttribute(chosen[count / 2].c_str()));
    EXPECT_EQ(count - 1, attributes.getLength());
  }
}

// A child list several storage blocks long, changed at random places, matches a plain list of the same changes:
// every index, parent and sibling link.
TEST(DOMTree, LongChildListsFollowInsertionsAndRemovals) {
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Element root = doc.createElement(u"r");
  doc.appendChild(root);
  std::vector<DOM_Node> model;
  std::mt19937 random(7);
  for (int step = 0; step < 6000; ++step) {
    const unsigned at = model.empty() ? 0 : static_cast<unsigned>(random() % (model.size() + 1));
    if (!model.empty() && random() % 4 == 0) {
      const unsigned gone = at == model.size() ? at - 1 : at;
      root.removeChild(model[gone]);
      model.erase(model.begin() + gone);
    } else {
      DOM_Node child = doc.createElement(u"c");
      root.insertBefore(child, at == model.size() ? DOM_Node() : model[at]);
      model.insert(model.begin() + at, child);
    }
  }
  const DOM_NodeList children = root.getChildNodes();
  ASSERT_EQ(model.size(), children.getLength());
  for (unsigned i = 0; i < model.size(); ++i) {
    ASSERT_TRUE(children.item(i) == model[i]) << i;
    ASSERT_TRUE(model[i].getParentNode() == root);
    ASSERT_TRUE(model[i].getPreviousSibling() == (i ? model[i - 1] : DOM_Node()));
    ASSERT_TRUE(model[i].getNextSibling() == (i + 1 < model.size() ? model[i + 1] : DOM_Node()));
  }
}

// Depth is the input's: a chain far deeper than the stack would allow is cloned, imported, written and released.
TEST(DOMTree, DeepChainsNeedNoStack) {
  constexpr int kDepth = 200000;
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Node parent = doc;
  for (int i = 0; i < kDepth; ++i) parent = parent.appendChild(doc.createElement(u"d"));
  parent.appendChild(doc.createTextNode(u"leaf"));
  DOM_Document other = DOM_Document::createDocument();
  for (const DOM_Node& copy :
       {doc.getDocumentElement().cloneNode(true), other.importNode(doc.getDocumentElement(), true)}) {
    DOM_Node at = copy;
    int depth = 1;
    while (at.getFirstChild().getNodeType() == DOM_Node::ELEMENT_NODE) {
      at = at.getFirstChild();
      ++depth;
    }
    EXPECT_EQ(kDepth, depth);
    EXPECT_EQ("leaf", at.getFirstChild().getNodeValue().toUTF8());
  }
  DOMString text;
  ASSERT_EQ(S_OK, DUVXMLParser::WriteXML(doc, text));
  EXPECT_EQ(static_cast<unsigned>(kDepth * 7 + 4), text.length());  // "<d>" ... "</d>" and "leaf"
}

}  // namespace
