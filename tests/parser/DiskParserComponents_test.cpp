// The exchange document reader: root children, component attributes and attribute entries.
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "LoadedParser.h"

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

namespace {

using duvtest::LoadedParser;

// Builds one Component element with the four attributes the reader reads, ComponentType fixed to
// "Part", and an optional body placed inside it.
std::string Component(const std::string& iUuid, const std::string& iAlias, const std::string& iBody = "") {
  return "<Component ComponentUuid=\"" + iUuid + "\" ComponentType=\"Part\" Alias=\"" + iAlias + "\" Alien=\"\">" +
         iBody + "</Component>";
}

// Scans every root-child index below GetNbProd and keeps those the parser reports as Component
// elements.
std::vector<int> ComponentIndexes(DUVKelDiskParser& p) {
  std::vector<int> found;
  for (int i = 0; i < p.GetNbProd(); ++i)
    if (p.IsValideNode(i, strCOMPONENT)) found.push_back(i);
  return found;
}

// GetNbProd counts every child node of the root, including text, comments and processing
// instructions, so layout moves components. With indentation the children are text, a, text, b,
// text: five in all, with components at 1 and 3. A nested Components group counts as one child but
// is not itself a Component.
TEST(DiskParserComponents, IndexesCountEveryRootChild) {
  const std::string a = Component("u1", "A"), b = Component("u2", "B");
  struct Case {
    std::string xml;
    int nbProd;
    std::vector<int> components;
  } cases[] = {
      {"<Components>" + a + b + "</Components>", 2, {0, 1}},
      {"<Components>\n  " + a + "\n  " + b + "\n</Components>", 5, {1, 3}},
      {"<Components><!-- c -->" + a + "<Other/>" + b + "<?pi x?></Components>", 5, {1, 3}},
      {"<Components><Components Alias=\"g\">" + a + "</Components></Components>", 1, {}},
      {"<Components/>", 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    LoadedParser l(c.xml);
    EXPECT_EQ(c.nbProd, l.parser.GetNbProd());
    EXPECT_EQ(c.components, ComponentIndexes(l.parser));
    // The list forms on the root's children answer as the index forms.
    DOM_NodeList children = l.parser.GetChildrenOfRootElement();
    // The list from GetChildrenOfRootElement has exactly GetNbProd entries, and both IsValideNode
    // forms agree at each index.
    EXPECT_EQ(static_cast<unsigned>(c.nbProd), children.getLength());
    for (int i = 0; i < c.nbProd; ++i)
      EXPECT_EQ(l.parser.IsValideNode(i, strCOMPONENT), l.parser.IsValideNode(children, i, strCOMPONENT));
  }
}

TEST(DiskParserComponents, ComponentAttributes) {
  // The newline after the root start tag is child 0, so the two components sit at indexes 1 and 2;
  // the second has no Alien attribute and no body.
  LoadedParser l("<Components>\n" + Component("uuid-1", "\xC3\x89\x63rou M8") +
                 "<Component ComponentUuid=\"uuid-2\" ComponentType=\"Assembly\" Alias=\"\xE8\x9E\xBA\xE6\xA0\x93\"/>"
                 "</Components>");
  DUVKelDiskParser& p = l.parser;
  EXPECT_EQ("Part", p.GetPrdType(1));
  EXPECT_EQ(std::string("\xC3\x89\x63rou M8"), p.GetPrdName(1).ToStdString());
  EXPECT_EQ(p.GetPrdName(1), p.GetPrdId(1));  // both are the alias, never the identifier
  EXPECT_EQ("uuid-1", p.GetCompoAttr(1, strCOMPO_ID));
  EXPECT_EQ("", p.GetCompoAttr(1, "NoSuchAttribute"));
  EXPECT_EQ("", p.GetCompoAttr(2, strCOMPO_ALIEN));  // absent on the second component
  EXPECT_EQ("Assembly", p.GetPrdType(2));
  EXPECT_EQ(std::string("\xE8\x9E\xBA\xE6\xA0\x93"), p.GetPrdId(2).ToStdString());
  // A whitespace child has no attributes.
  EXPECT_EQ("", p.GetPrdType(0));
  EXPECT_EQ("", p.GetCompoAttr(0, strCOMPO_ID));
  DOM_NodeList children = p.GetChildrenOfRootElement();
  // The list form addresses the same children as the index form, so index 2 is the second
  // component here too.
  EXPECT_EQ("uuid-2", p.GetCompoAttr(children, 2, strCOMPO_ID));
}

// The root has three children (text, component, text), so 3 and 4 are just past the end and the
// other values are negative or extreme. Every accessor answers 0, an empty string or a null list,
// and GetSetOfRealAttr clears its outputs.
TEST(DiskParserComponents, HostileIndexesAnswerDefaults) {
  LoadedParser l("<Components>\n" +
                 Component("u", "A",
                           "<ComponentAttributes><ComponentAttribute Name=\"n\" AttrType=\"String\" AttrValue=\"v\"/>"
                           "</ComponentAttributes><ComponentShapes><ComponentShape ShapeId=\"s\"/></ComponentShapes>") +
                 "\n</Components>");
  DUVKelDiskParser& p = l.parser;
  DOM_NodeList children = p.GetChildrenOfRootElement();
  ASSERT_EQ(3, p.GetNbProd());
  ASSERT_EQ(1, p.IsValideNode(1, strCOMPONENT));
  for (int index : {-1, INT_MIN, 3, 4, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(0, p.IsValideNode(index, strCOMPONENT));
    EXPECT_EQ(0, p.IsValideNode(children, index, strCOMPONENT));
    EXPECT_EQ(0, p.GetNbSubProds(index));
    EXPECT_TRUE(p.GetChild(children, index).isNull());
    EXPECT_EQ("", p.GetPrdType(index));
    EXPECT_EQ("", p.GetPrdName(index));
    EXPECT_EQ("", p.GetPrdId(index));
    EXPECT_EQ("", p.GetCompoAttr(index, strCOMPO_ALIAS));
    EXPECT_EQ("", p.GetCompoAttr(children, index, strCOMPO_ALIAS));
    EXPECT_EQ("", p.GetAttrValue(index, "n"));
    EXPECT_EQ(0, p.GetNbRealAttr(index));
    // The outputs start as "x" to show that the call writes empty strings instead of leaving them
    // as they were.
    DUVUnicodeString n("x"), t("x"), v("x");
    p.GetSetOfRealAttr(index, 1, n, t, v);
    EXPECT_EQ("", n);
    EXPECT_EQ("", t);
    EXPECT_EQ("", v);
    EXPECT_EQ(0, p.GetNbShapes(index));
    // This form takes a component index and a shape index within that component.
    EXPECT_EQ(0, p.IsValideNode(index, 0, strCOMPO_SHAPE));
    EXPECT_EQ("", p.GetShapeAttrValue(index, 0, strSHAPE_ID));
  }
  // A null list answers defaults as well.
  DOM_NodeList none;
  // A default-constructed DOM_NodeList is null, and each list-form accessor answers its default
  // for it.
  EXPECT_EQ(0, p.IsValideNode(none, 0, strCOMPONENT));
  EXPECT_TRUE(p.GetChild(none, 0).isNull());
  EXPECT_EQ("", p.GetCompoAttr(none, 0, strCOMPO_ALIAS));
  EXPECT_EQ(0, p.GetNbShapes(none, 0));
}

// The root's second child is a nested Components group. GetNbSubProds counts its child nodes
// (text, A, text, B, text: five in all), and GetChild hands back that list for the list-form
// accessors.
TEST(DiskParserComponents, SubProductsOfAGroup) {
  LoadedParser l("<Components>\n<Components Alias=\"G\">\n" + Component("u1", "A") + "\n" + Component("u2", "B") +
                 "\n</Components>\n</Components>");
  DUVKelDiskParser& p = l.parser;
  DOM_NodeList children = p.GetChildrenOfRootElement();
  ASSERT_EQ(1, p.IsValideNode(children, 1, strCOMPONENTS));
  EXPECT_EQ("G", p.GetCompoAttr(children, 1, strCOMPO_ALIAS));
  EXPECT_EQ(5, p.GetNbSubProds(1));
  EXPECT_EQ(0, p.GetNbSubProds(0));  // whitespace text has no children
  DOM_NodeList group = p.GetChild(children, 1);
  ASSERT_EQ(5u, group.getLength());
  std::vector<int> found;
  for (int k = 0; k < 5; ++k)
    if (p.IsValideNode(group, k, strCOMPONENT)) found.push_back(k);
  EXPECT_EQ((std::vector<int>{1, 3}), found);
  EXPECT_EQ("u2", p.GetCompoAttr(group, 3, strCOMPO_ID));
  // The list keeps the document alive on its own.
  DOM_NodeList kept;
  {
    // inner is destroyed at the closing brace, so the checks after it read through a list that has
    // to keep its document alive by itself.
    LoadedParser inner("<Components><Components Alias=\"G\">" + Component("u9", "Z") + "</Components></Components>");
    kept = inner.parser.GetChild(inner.parser.GetChildrenOfRootElement(), 0);
  }
  ASSERT_EQ(1u, kept.getLength());
  EXPECT_EQ("u9", DOM_Element(kept.item(0)).getAttribute("ComponentUuid").toUTF8());
}

// Two ComponentAttributes blocks are split by a ShapePosition. Among the entries are a comment,
// whitespace and an Other element, a name repeated across blocks, entries missing Name, AttrType
// or AttrValue, and one entry typed "feature" in lowercase.
const char* const kEntries =
    "<ComponentAttributes>\n"
    "  <ComponentAttribute Name=\"PartNumber\" AttrType=\"String\" AttrValue=\"PN-1\"/>\n"
    "  <!-- c -->\n"
    "  <ComponentAttribute Name=\"Hole\" AttrType=\"Feature\" AttrValue=\"feat\"/>\n"
    "  <Other Name=\"Mass\" AttrType=\"Real\" AttrValue=\"not an entry\"/>\n"
    "  <ComponentAttribute Name=\"Mass\" AttrType=\"Real\" AttrValue=\"18.75\"/>\n"
    "</ComponentAttributes>\n"
    "<ShapePosition/>\n"
    "<ComponentAttributes>\n"
    "  <ComponentAttribute Name=\"PartNumber\" AttrType=\"String\" AttrValue=\"second\"/>\n"
    "  <ComponentAttribute Name=\"Untyped\" AttrValue=\"u\"/>\n"
    "  <ComponentAttribute Name=\"NoValue\" AttrType=\"String\"/>\n"
    "  <ComponentAttribute AttrType=\"feature\" AttrValue=\"nameless\"/>\n"
    "  <ComponentAttribute Name=\"Nom\" AttrType=\"String\" AttrValue=\"\xE8\x9E\xBA\xE6\xA0\x93\"/>\n"
    "</ComponentAttributes>\n";

// GetAttrValue scans the ComponentAttribute entries of every block in document order and returns
// the value of the first exact, case-sensitive name match. It skips other element names and
// answers empty when nothing matches or the attribute is absent.
TEST(DiskParserComponents, AttributeEntriesAcrossBlocks) {
  LoadedParser l("<Components>" + Component("u", "A", kEntries) + Component("v", "B") + "</Components>");
  DUVKelDiskParser& p = l.parser;
  struct Lookup {
    const char* name;
    std::string value;
  } lookups[] = {
      {"PartNumber", "PN-1"},  // the first entry of that name wins
      {"Mass", "18.75"},       // not the "Other" element before it
      {"Hole", "feat"},        // features are found by name
      {"Untyped", "u"},
      {"NoValue", ""},
      {"", "nameless"},  // an entry without "Name" matches only the empty name
      {"Nom", "\xE8\x9E\xBA\xE6\xA0\x93"},
      {"partnumber", ""},
      {"Missing", ""},
  };
  for (const Lookup& k : lookups) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(k.value, p.GetAttrValue(0, k.name).ToStdString());
  }
  EXPECT_EQ("", p.GetAttrValue(1, "PartNumber"));  // a component without entries

  // Real attributes: every entry whose type is not exactly "Feature", in document order.
  ASSERT_EQ(7, p.GetNbRealAttr(0));
  const char* expected[][3] = {{"PartNumber", "String", "PN-1"},
                               {"Mass", "Real", "18.75"},
                               {"PartNumber", "String", "second"},
                               {"Untyped", "", "u"},
                               {"NoValue", "String", ""},
                               {"", "feature", "nameless"},
                               {"Nom", "String", "\xE8\x9E\xBA\xE6\xA0\x93"}};
  // Numbers start at 1 and count only real entries, so number k reads expected[k - 1]; an entry
  // without AttrType gives an empty type.
  for (int number = 1; number <= 7; ++number) {
    SCOPED_TRACE(number);
    DUVUnicodeString n("x"), t("x"), v("x");
    p.GetSetOfRealAttr(0, number, n, t, v);
    EXPECT_EQ(expected[number - 1][0], n);
    EXPECT_EQ(expected[number - 1][1], t);
    EXPECT_EQ(expected[number - 1][2], v);
  }
  // 0 and 8 sit just outside 1..7; each out-of-range number clears all three outputs.
  for (int number : {0, -1, 8, INT_MAX, INT_MIN}) {
    SCOPED_TRACE(number);
    DUVUnicodeString n("x"), t("x"), v("x");
    p.GetSetOfRealAttr(0, number, n, t, v);
    EXPECT_EQ("", n);
    EXPECT_EQ("", t);
    EXPECT_EQ("", v);
  }
  EXPECT_EQ(0, p.GetNbRealAttr(1));
}

// With entries a, b (Feature) and c, real number 2 is c, not b, because the Feature entry is
// skipped before counting.
TEST(DiskParserComponents, FeatureEntriesAreSkippedWhenNumbering) {
  LoadedParser l("<Components>" +
                 Component("u", "A",
                           "<ComponentAttributes>"
                           "<ComponentAttribute Name=\"a\" AttrType=\"String\" AttrValue=\"1\"/>"
                           "<ComponentAttribute Name=\"b\" AttrType=\"Feature\" AttrValue=\"2\"/>"
                           "<ComponentAttribute Name=\"c\" AttrType=\"String\" AttrValue=\"3\"/>"
                           "</ComponentAttributes>") +
                 "</Components>");
  EXPECT_EQ(2, l.parser.GetNbRealAttr(0));
  DUVUnicodeString n, t, v;
  l.parser.GetSetOfRealAttr(0, 2, n, t, v);
  EXPECT_EQ("c", n);
  EXPECT_EQ("3", v);
  // n still holds "c" from the previous call, so the empty result shows that an out-of-range
  // number overwrites the output.
  l.parser.GetSetOfRealAttr(0, 3, n, t, v);
  EXPECT_EQ("", n);
}

}  // namespace
