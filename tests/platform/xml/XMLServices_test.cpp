// The platform's XML services: safe parsing, DOM handles and serialisation.
#include "DUVKelXMLExportUtils/platform/xml/DUVDOM.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "DUVKelXMLExportUtils/platform/xml/DUVXMLParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <filesystem>
#include <vector>

namespace {

// Wraps the text in a memory input source, which the unique_ptr deletes after parsing, then parses
// it and returns the document. The parser is destroyed on return, so callers work only through the
// returned handle. Parse errors reach the tests as DUVXMLParseError.
DOM_Document ParseText(const std::string& xml) {
  DUVInputSource* raw = nullptr;
  EXPECT_EQ(S_OK, DUVXMLParser::CreateMemBufInputSource(xml.data(), static_cast<int>(xml.size()), "test", 0, raw));
  std::unique_ptr<DUVInputSource> source(raw);
  DUVDOMParser parser;
  parser.parse(*source);
  return parser.getDocument();
}

// The &amp; in the attribute must come back decoded. The root must hold exactly two children: the
// empty element b and one text node, whose value "<t>" is built from the two entity references.
TEST(XMLParse, ReadsElementsAttributesAndInternalEntities) {
  DOM_Document doc = ParseText("<a x=\"1 &amp; 2\"><b/>&lt;t&gt;</a>");
  DOM_Element root = doc.getDocumentElement();
  EXPECT_EQ("a", root.getTagName().toUTF8());
  EXPECT_EQ("1 & 2", root.getAttribute("x").toUTF8());
  ASSERT_EQ(2u, root.getChildNodes().getLength());
  EXPECT_EQ("<t>", root.getChildNodes().item(1).getNodeValue().toUTF8());
}

TEST(XMLParse, MalformedDocumentsRaiseWithPosition) {
  struct Case {
    const char* xml;
    unsigned long line;
  } cases[] = {{"<a><b></a>", 1}, {"<a/>\n<b/>", 2}, {"", 0}, {"<a x='1' x='2'/>", 1}, {"\n\n<a>", 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    try {
      ParseText(c.xml);
      ADD_FAILURE() << "no error raised";
    } catch (const DUVXMLParseError& e) {
      EXPECT_FALSE(e.ParserMessage().empty());
      if (c.line) {
        EXPECT_EQ(c.line, e.Line());
      }
    }
  }
}

TEST(XMLParse, RefusesExternalEntitiesAndDTDs) {
  std::string secret = duvtest::WriteFile("secret.txt", "TOPSECRET");
  // The internal subsets declare external entities: a general one read from a local file, a
  // parameter one referenced inside the subset, and one on a local network port. Each document
  // must be refused with a parse error rather than read.
  const std::string docs[] = {
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"file://" + secret + "\">]><a>&e;</a>",
      "<!DOCTYPE a [<!ENTITY % p SYSTEM \"file://" + secret + "\"> %p;]><a/>",
      "<!DOCTYPE a [<!ENTITY e SYSTEM \"http://127.0.0.1:9/x\">]><a>&e;</a>",
  };
  for (const std::string& xml : docs) {
    SCOPED_TRACE(xml);
    EXPECT_THROW(ParseText(xml), DUVXMLParseError);
  }
  // An external DTD is not loaded at all: the document still reads, without its content.
  DOM_Document doc = ParseText("<!DOCTYPE a SYSTEM \"file://" + secret + "\"><a>x</a>");
  EXPECT_EQ("x", doc.getDocumentElement().getFirstChild().getNodeValue().toUTF8());
}

TEST(XMLParse, CapsEntityExpansion) {
  // Entity l_i holds ten references to l_(i-1), so &l9; would expand to ten to the ninth copies of
  // "lol", three billion characters. The parser must stop with a parse error instead.
  std::string xml = "<!DOCTYPE a [<!ENTITY l0 \"lol\">";
  for (int i = 1; i < 10; ++i)
    xml += "<!ENTITY l" + std::to_string(i) + " \"" + [&] {
      std::string r;
      for (int k = 0; k < 10; ++k) r += "&l" + std::to_string(i - 1) + ";";
      return r;
    }() + "\">";
  xml += "]><a>&l9;</a>";
  EXPECT_THROW(ParseText(xml), DUVXMLParseError);
}

TEST(XMLParse, RefusesNullBufferAndNegativeLength) {
  DUVInputSource* source = nullptr;
  // A null buffer and a negative length each fail with E_FAIL and leave the out pointer null. A
  // missing file raises rather than giving an empty document.
  EXPECT_EQ(E_FAIL, DUVXMLParser::CreateMemBufInputSource(nullptr, 0, "x", 0, source));
  EXPECT_EQ(E_FAIL, DUVXMLParser::CreateMemBufInputSource("<a/>", -1, "x", 0, source));
  EXPECT_EQ(nullptr, source);
  DUVDOMParser parser;
  EXPECT_THROW(parser.parse("/nonexistent/file.xml"), DUVXMLParseError);
}

TEST(DOMText, NonAsciiSurvivesBothWays) {
  // Each UTF-8 string, the empty one included, must come back byte for byte from transcode, whose
  // buffer the caller frees with delete[].
  for (const char* text : {"Écrou M8", "螺栓", "emoji \xF0\x9F\x94\xA9", ""}) {
    DOMString s(text);
    char* back = s.transcode();
    EXPECT_STREQ(text, back);
    delete[] back;
  }
  DOM_Document doc = ParseText("<a v=\"\xE8\x9E\xBA\xE6\xA0\x93\"/>");
  EXPECT_EQ("螺栓", doc.getDocumentElement().getAttribute("v").toUTF8());
  // A default DOMString is null, but one built from an empty string is not.
  EXPECT_TRUE(DOMString().isNull());
  EXPECT_FALSE(DOMString("").isNull());
}

TEST(DOMHandles, KeepTheirDocumentAlive) {
  // The document handle goes out of scope before the element and the list are read, so these node
  // handles alone must keep the tree readable.
  DOM_Element root;
  DOM_NodeList children;
  {
    DOM_Document doc = ParseText("<r><c1/><c2/></r>");
    root = doc.getDocumentElement();
    children = root.getChildNodes();
  }
  ASSERT_EQ(2u, children.getLength());
  EXPECT_EQ("c2", children.item(1).getNodeName().toUTF8());
  EXPECT_TRUE(children.item(2).isNull());
  EXPECT_EQ("r", root.getTagName().toUTF8());
}

TEST(DOMHandles, ChildListsFollowChangesMadeThroughHandles) {
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Element root = doc.createElement("r");
  doc.appendChild(root);
  // The list is taken while root is still empty and must reflect each later append and removal, so
  // it is live, not a snapshot.
  DOM_NodeList list = root.getChildNodes();
  EXPECT_EQ(0u, list.getLength());
  DOM_Element first = doc.createElement("x");
  root.appendChild(first);
  root.appendChild(doc.createElement("y"));
  ASSERT_EQ(2u, list.getLength());
  EXPECT_EQ("y", list.item(1).getNodeName().toUTF8());
  root.removeChild(first);
  ASSERT_EQ(1u, list.getLength());
  EXPECT_EQ("y", list.item(0).getNodeName().toUTF8());
}

TEST(DOMHandles, AlternatingBetweenManyChildListsKeepsTheMostUsedOneIndexed) {
  std::string xml = "<r>";
  for (int g = 0; g < 6; ++g) xml += "<g><c/><c/></g>";
  xml += "</r>";
  DOM_Document doc = ParseText(xml);
  DOM_NodeList root = doc.getDocumentElement().getChildNodes();
  // Lookups on the root's list are interleaved with lookups on each group's list, and the root
  // list must still report six after every group.
  for (unsigned g = 0; g < root.getLength(); ++g) {
    DOM_NodeList group = root.item(g).getChildNodes();
    ASSERT_EQ(2u, group.getLength());
    EXPECT_EQ("c", group.item(1).getNodeName().toUTF8());
    EXPECT_EQ(6u, root.getLength());
  }
}

TEST(DOMHandles, NullHandlesAnswerDefaults) {
  // A default node is null and answers type 0, null names, an empty child list and null attribute
  // lookups. Changing it throws DUVError, as does appending a node from another document or
  // creating an element whose name contains spaces.
  DOM_Node n;
  EXPECT_TRUE(n.isNull());
  EXPECT_EQ(0, n.getNodeType());
  EXPECT_TRUE(n.getNodeName().isNull());
  EXPECT_EQ(0u, n.getChildNodes().getLength());
  EXPECT_TRUE(n.getAttributes().getNamedItem("x").isNull());
  EXPECT_TRUE(DOM_Element(n).getAttribute("x").isNull());
  EXPECT_THROW(n.appendChild(n), DUVError);
  DOM_Document other = DOM_Document::createDocument();
  DOM_Document doc = DOM_Document::createDocument();
  EXPECT_THROW(doc.appendChild(other.createElement("x")), DUVError);
  EXPECT_THROW(doc.createElement("not a name"), DUVError);
}

TEST(XMLWrite, WritesTextAndFilesAtomically) {
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Element root = doc.createElement("Components");
  root.setAttribute("Alias", "Écrou <M8> & \"co\"");
  doc.appendChild(root);
  DOMString text;
  ASSERT_EQ(S_OK, DUVXMLParser::WriteXML(doc, text));
  // In attribute values, < becomes &lt;, & becomes &amp; and " becomes &quot;, while > and the
  // non-ASCII É are written as they are.
  EXPECT_EQ("<Components Alias=\"Écrou &lt;M8> &amp; &quot;co&quot;\"/>", text.toUTF8());

  std::string dir = duvtest::ScratchDir();
  std::string path = dir + "/out.xml";
  ASSERT_EQ(S_OK, DUVXMLParser::WriteXMLFile(doc, path.c_str()));
  std::string written = duvtest::ReadFile(path);
  // The file form begins with a UTF-8 XML declaration at offset 0, unlike the text form.
  EXPECT_EQ(0u, written.find("<?xml version=\"1.0\" encoding=\"UTF-8\""));
  EXPECT_NE(std::string::npos, written.find("Écrou"));
  // A failed write leaves the existing file as it was and no temporary file behind.
  EXPECT_EQ(E_FAIL, DUVXMLParser::WriteXMLFile(DOM_Node(), path.c_str()));
  EXPECT_EQ(written, duvtest::ReadFile(path));
  // A directory that does not exist also fails. Afterwards the scratch directory must hold only
  // out.xml, so neither failed write left a temporary file behind.
  EXPECT_EQ(E_FAIL, DUVXMLParser::WriteXMLFile(doc, (dir + "/missing/dir/out.xml").c_str()));
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(std::vector<std::string>{"out.xml"}, left);
}

}  // namespace
