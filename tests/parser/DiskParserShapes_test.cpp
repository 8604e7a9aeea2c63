// The exchange document reader: shapes, positions, and the clash result and error documents.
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

// Builds a root with two components, A around iBody and an empty B. Counting the whitespace text
// nodes between them, the root's children are: 0 whitespace, 1 A, 2 whitespace, 3 B, 4 whitespace.
// This is why the tests use index 1 for A, 3 for a component without shapes and 0 for a node that
// is no component.
std::string Doc(const std::string& iBody) {
  return "<Components>\n  <Component ComponentUuid=\"u\" ComponentType=\"Part\" Alias=\"A\" Alien=\"\">" + iBody +
         "</Component>\n  <Component ComponentUuid=\"v\" ComponentType=\"Part\" Alias=\"B\" Alien=\"\"/>\n"
         "</Components>";
}

// GetPosition allocates the array it hands back. The unique_ptr takes it before the null check so
// every path frees it with delete[]. The 12 slots, as the expectations below show, are Rx at 0-2,
// Ry at 3-5, Rz at 6-8 and T at 9-11.
std::vector<double> PositionOf(DUVKelDiskParser& p, int iIndex) {
  double* raw = nullptr;
  p.GetPosition(iIndex, raw);
  std::unique_ptr<double[]> owned(raw);
  if (!raw) return {};
  return std::vector<double>(raw, raw + 12);
}

// The list form, reading the component at iIndex of iList; unlike the index form it must always
// hand back an array, so a null one is a failure.
std::vector<double> PositionOf(DUVKelDiskParser& p, const DOM_NodeList& iList, int iIndex) {
  double* raw = nullptr;
  p.GetPosition(iList, iIndex, raw);
  std::unique_ptr<double[]> owned(raw);
  EXPECT_NE(nullptr, raw);
  if (!raw) return {};
  return std::vector<double>(raw, raw + 12);
}

// Shapes s0 and s1 sit in a first block, around a comment and an element of another name; a
// position and a stray ComponentShape sit directly in the component; s2 sits in a second block.
// Only s0, s1 and s2 are expected to count, in that order.
const char* const kShapes =
    "\n<ComponentShapes>\n"
    "  <ComponentShape ShapeType=\"Tessellated\" ShapeId=\"s0\" ShapeName=\"\xC3\x89\x63rou\" ShapeOnDisk=\"/r/s0\"/>\n"
    "  <!-- between -->\n"
    "  <ComponentShape ShapeType=\"Envelope\" ShapeId=\"s1\"/>\n"
    "  <NotAShape ShapeId=\"x\"/>\n"
    "</ComponentShapes>\n"
    "<ShapePosition/>\n"
    "<ComponentShape ShapeId=\"outside a block\"/>\n"
    "<ComponentShapes><ComponentShape ShapeType=\"Part\" ShapeId=\"s2\"/></ComponentShapes>\n";

TEST(DiskParserShapes, ShapesAreCountedAcrossBlocks) {
  LoadedParser l(Doc(kShapes));
  DUVKelDiskParser& p = l.parser;
  DOM_NodeList children = p.GetChildrenOfRootElement();
  // Three: shapes of both blocks add up, while the comment, NotAShape and the stray shape outside
  // a block are not counted.
  ASSERT_EQ(3, p.GetNbShapes(1));
  EXPECT_EQ(3, p.GetNbShapes(children, 1));
  // B is a component without shapes; index 0 is the whitespace before A.
  EXPECT_EQ(0, p.GetNbShapes(3));
  EXPECT_EQ(0, p.GetNbShapes(0));

  // attr is a reference, so each entry binds to the vocabulary constant itself; value is the text
  // expected back, empty for an absent attribute or a shape index outside 0..2.
  struct Lookup {
    int shape;
    const DUVUnicodeString& attr;
    std::string value;
  } lookups[] = {
      {0, strSHAPE_ID, "s0"},
      {0, strSHAPE_TYPE, "Tessellated"},
      {0, strSHAPE_NAME, "\xC3\x89\x63rou"},
      {0, strSHAPE_ONDISK, "/r/s0"},
      {1, strSHAPE_ID, "s1"},
      {1, strSHAPE_NAME, ""},  // absent attribute
      {2, strSHAPE_ID, "s2"},
      {2, strSHAPE_TYPE, "Part"},
      {3, strSHAPE_ID, ""},
      {-1, strSHAPE_ID, ""},
      {INT_MAX, strSHAPE_ID, ""},
      {INT_MIN, strSHAPE_ID, ""},
  };
  // Both forms of the accessor must agree on every entry, the out-of-range indexes 3, -1, INT_MAX
  // and INT_MIN included.
  for (const Lookup& k : lookups) {
    SCOPED_TRACE(k.shape);
    SCOPED_TRACE(k.attr.ToStdString());
    EXPECT_EQ(k.value, p.GetShapeAttrValue(1, k.shape, k.attr).ToStdString());
    EXPECT_EQ(k.value, p.GetShapeAttrValue(children, 1, k.shape, k.attr).ToStdString());
  }
}

// The shape index and the node name are not looked at: any index, even 99 or -5, and any name
// answer 1 as long as the component has a shape.
TEST(DiskParserShapes, ShapeValidityAnswersFromTheComponentAlone) {
  LoadedParser l(Doc(kShapes));
  DUVKelDiskParser& p = l.parser;
  DOM_NodeList children = p.GetChildrenOfRootElement();
  for (int shape : {0, 2, 99, -5}) {
    EXPECT_EQ(1, p.IsValideNode(1, shape, strCOMPO_SHAPE));
    EXPECT_EQ(1, p.IsValideNode(children, 1, shape, "anything"));
    EXPECT_EQ(0, p.IsValideNode(3, shape, strCOMPO_SHAPE));  // no shapes
    EXPECT_EQ(0, p.IsValideNode(0, shape, strCOMPO_SHAPE));  // whitespace
  }
  // An empty block next to a shape outside any block gives a component with no shapes, so validity
  // and count both fall to 0.
  LoadedParser empty(Doc("<ComponentShapes>\n</ComponentShapes><ComponentShape ShapeId=\"stray\"/>"));
  EXPECT_EQ(0, empty.parser.IsValideNode(1, 0, strCOMPO_SHAPE));
  EXPECT_EQ(0, empty.parser.GetNbShapes(1));
}

// Each body is read into the 12 slots. Vectors land by their element name, not their order.
// Attributes that are missing or do not read as numbers give 0; " 3e0" with its leading space
// still reads 3. A vector absent from every ShapePosition leaves its slots at 0. When a kind
// appears twice, the last one read wins, even across blocks: T=2 is replaced by the later block's
// T=3.
TEST(DiskParserShapes, PositionsFillTheirSlotsWhateverTheOrder) {
  const std::vector<double> zeros(12, 0.0);
  struct Case {
    const char* name;
    std::string body;
    std::vector<double> expected;
  } cases[] = {
      {"writer's order",
       "<ShapePosition><T Ux=\"1234.567871\" Uy=\"-35.250000\" Uz=\"12.000000\"/>"
       "<Rx Ux=\"1.000000\" Uy=\"2.000000\" Uz=\"3.000000\"/><Ry Ux=\"4.000000\" Uy=\"5.000000\" Uz=\"6.000000\"/>"
       "<Rz Ux=\"7.000000\" Uy=\"8.000000\" Uz=\"9.000000\"/></ShapePosition>",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 1234.567871, -35.25, 12}},
      {"reversed, indented, with comments",
       "\n<ShapePosition>\n <Rz Ux=\"7\" Uy=\"8\" Uz=\"9\"/>\n <!-- c -->\n <Ry Ux=\"4\" Uy=\"5\" Uz=\"6\"/>\n"
       " <Rx Ux=\"1\" Uy=\"2\" Uz=\"3\"/>\n <T Ux=\"10\" Uy=\"11\" Uz=\"12\"/>\n</ShapePosition>\n",
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}},
      {"exponent notation",
       "<ShapePosition><T Ux=\"1.5e2\" Uy=\"-2.5E-1\" Uz=\" 3e0\"/><Rx Ux=\"1\" Uy=\"0\" Uz=\"0\"/>"
       "<Ry Ux=\"0\" Uy=\"1\" Uz=\"0\"/><Rz Ux=\"0\" Uy=\"0\" Uz=\"1\"/></ShapePosition>",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 150, -0.25, 3}},
      {"not numbers and missing coordinates read as 0",
       "<ShapePosition><T Ux=\"abc\" Uy=\"\" Uz=\"7\"/><Rx Ux=\"1\" Uz=\"5\"/>"
       "<Ry Ux=\"0\" Uy=\"1\" Uz=\"0\"/><Rz Ux=\"0\" Uy=\"0\" Uz=\"1\"/></ShapePosition>",
       {1, 0, 5, 0, 1, 0, 0, 0, 1, 0, 0, 7}},
      {"absent vectors stay 0",
       "<ShapePosition><Ry Ux=\"0\" Uy=\"1\" Uz=\"0\"/></ShapePosition>",
       {0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0}},
      {"no position at all", "<ComponentShapes/>", zeros},
      {"the last vector of a kind wins, across blocks",
       "<ShapePosition><T Ux=\"1\" Uy=\"1\" Uz=\"1\"/><T Ux=\"2\" Uy=\"2\" Uz=\"2\"/></ShapePosition>"
       "<ShapePosition><Rx Ux=\"1\" Uy=\"0\" Uz=\"0\"/><Ry Ux=\"0\" Uy=\"1\" Uz=\"0\"/>"
       "<Rz Ux=\"0\" Uy=\"0\" Uz=\"1\"/></ShapePosition><ShapePosition><T Ux=\"3\" Uy=\"3\" Uz=\"3\"/></ShapePosition>",
       {1, 0, 0, 0, 1, 0, 0, 0, 1, 3, 3, 3}},
      {"vectors outside a ShapePosition are ignored", "<T Ux=\"9\" Uy=\"9\" Uz=\"9\"/><ShapePosition/>", zeros},
  };
  // Each case gets a fresh document so that no values carry over between cases.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LoadedParser l(Doc(c.body));
    EXPECT_EQ(c.expected, PositionOf(l.parser, 1));
    EXPECT_EQ(c.expected, PositionOf(l.parser, l.parser.GetChildrenOfRootElement(), 1));
  }
}

// An index that is not a component yields a zero-filled array, never null. This holds for 0 and 2
// (whitespace), for 4 and 5 (the end and past it), and for negative and extreme values.
TEST(DiskParserShapes, PositionOutsideTheListIsAFreshZeroArray) {
  LoadedParser l(Doc("<ShapePosition><T Ux=\"5\" Uy=\"5\" Uz=\"5\"/></ShapePosition>"));
  DUVKelDiskParser& p = l.parser;
  DOM_NodeList children = p.GetChildrenOfRootElement();
  const std::vector<double> zeros(12, 0.0);
  for (int index : {0, 2, 4, 5, -1, INT_MIN, INT_MAX}) {
    SCOPED_TRACE(index);
    EXPECT_EQ(zeros, PositionOf(p, index));
    EXPECT_EQ(zeros, PositionOf(p, children, index));
  }
  // A default-constructed list answers the same way.
  EXPECT_EQ(zeros, PositionOf(p, DOM_NodeList(), 0));
  double* a = nullptr;
  double* b = nullptr;
  // Each call allocates its own array, so two reads of one component give distinct pointers, and
  // the caller frees each with delete[].
  p.GetPosition(1, a);
  p.GetPosition(1, b);
  EXPECT_NE(a, b);
  // Slot 9 is T's Ux, which is 5 here.
  EXPECT_EQ(5.0, a[9]);
  delete[] a;
  delete[] b;
}

// --- clash result and error documents ----------------------------------------------------------

TEST(DiskParserClashDocuments, GeneralInformationOfAClashResult) {
  // NbInterf is converted to an int by dropping the fraction toward zero, so 12.9 gives 12 and
  // -3.7 gives -3. Exponents are accepted, and text that is not a number, including empty text and
  // nan, gives 0. Values outside the int range clamp: 1e300, inf and 2147483647.5 give INT_MAX,
  // -1e300 gives INT_MIN.
  struct Case {
    const char* nbInterf;
    int expected;
  } cases[] = {{"12", 12},
               {"12.9", 12},
               {"-3.7", -3},
               {"1.2e1", 12},
               {"abc", 0},
               {"", 0},
               {"1e300", INT_MAX},
               {"-1e300", INT_MIN},
               {"nan", 0},
               {"inf", INT_MAX},
               {"2147483647.5", INT_MAX}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.nbInterf);
    // Only the first ClashResult child is read: the comment and the Other element before it,
    // despite its NbInterf, are passed over, and the second result's 99 never shows.
    LoadedParser l(std::string("<ClashElement>\n  <!-- c -->\n  <Other Name=\"no\" NbInterf=\"1\"/>\n"
                               "  <ClashResult Name=\"Clash \xC3\x89\x63rou\" NbInterf=\"") +
                   c.nbInterf + "\"/>\n  <ClashResult Name=\"second\" NbInterf=\"99\"/>\n</ClashElement>");
    // Both outputs start at values the parser cannot produce, so the checks prove they were
    // written.
    DUVUnicodeString name("x");
    int count = -7;
    l.parser.GetClashGeneralInfos(name, count);
    EXPECT_EQ(std::string("Clash \xC3\x89\x63rou"), name.ToStdString());
    EXPECT_EQ(c.expected, count);
  }
}

// The checks after this loop read each Unchecked entry through the generic list accessors.
TEST(DiskParserClashDocuments, UncheckedProductsOfAClashResult) {
  // The count reads as "NbInterf" does.
  struct Case {
    const char* attribute;
    int expected;
  } cases[] = {{" NbUnchecked=\"2\"", 2},
               {" NbUnchecked=\"2.9\"", 2},
               {" NbUnchecked=\"abc\"", 0},
               {" NbUnchecked=\"1e300\"", INT_MAX},
               {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.attribute);
    LoadedParser l(
        std::string("<ClashElement>\n  <ClashResult Name=\"r\" NbInterf=\"1\"") + c.attribute +
        ">\n    <Interference Kind=\"clash\" Alias1=\"a\" X=\"1.000000\"/>\n"
        "    <Unchecked Alias=\"\xC3\x89\x63rou\" PDMId=\"P-1\" Reason=\"has no shape\"/>\n"
        "    <Unchecked Alias=\"Frame\" PDMId=\"\" Reason=\"shape &quot;s&quot; in /r/s.wvt: holds no triangle\"/>\n"
        "  </ClashResult>\n  <ClashResult NbUnchecked=\"99\"/>\n</ClashElement>");
    // Starts at -7 so that the missing-attribute case proves the count was written as 0.
    int count = -7;
    l.parser.GetClashUncheckedCount(count);
    EXPECT_EQ(c.expected, count);
    DUVUnicodeString name;
    // The same first ClashResult still gives NbInterf 1; the later result's NbUnchecked="99" is
    // never reached.
    l.parser.GetClashGeneralInfos(name, count);
    EXPECT_EQ(1, count);
  }

  // Each entry, through the list forms: the result's children, then the entries' attributes.
  LoadedParser l(
      "<ClashElement><ClashResult NbUnchecked=\"2\"><Interference X=\"1\"/>"
      "<Unchecked Alias=\"\xC3\x89\x63rou\" PDMId=\"P-1\" Reason=\"has no shape\"/>"
      "<Unchecked Alias=\"Frame\" Reason=\"shape &quot;s&quot; in /r/s.wvt: holds no triangle\"/>"
      "</ClashResult></ClashElement>");
  // This document has no whitespace, so the ClashResult is child 0 of the root.
  const DOM_NodeList root = l.parser.GetChildrenOfRootElement();
  ASSERT_EQ(1, l.parser.IsValideNode(root, 0, "ClashResult"));
  // The result's children: the Interference at 0, then the two Unchecked entries.
  const DOM_NodeList entries = l.parser.GetChild(root, 0);
  std::vector<std::string> read;
  for (int k = 0; k < static_cast<int>(entries.getLength()); ++k) {
    // The name check skips the Interference, so only entries are read.
    if (!l.parser.IsValideNode(entries, k, "Unchecked")) continue;
    read.push_back(l.parser.GetCompoAttr(entries, k, "Alias").ToStdString() + "|" +
                   l.parser.GetCompoAttr(entries, k, "PDMId").ToStdString() + "|" +
                   l.parser.GetCompoAttr(entries, k, "Reason").ToStdString());
  }
  // &quot; comes back as a plain quote, and the absent PDMId reads as empty.
  EXPECT_EQ((std::vector<std::string>{"\xC3\x89\x63rou|P-1|has no shape",
                                      "Frame||shape \"s\" in /r/s.wvt: holds no triangle"}),
            read);
  // GetCompoAttr reads any element of the list, not only components.
  EXPECT_EQ("1", l.parser.GetCompoAttr(entries, 0, "X").ToStdString());
}

TEST(DiskParserClashDocuments, ErrorDocument) {
  LoadedParser l(
      "<Errors>\n <Error Message=\"Disk full\" ErrorId=\"42\"/>\n <Error Message=\"later\" ErrorId=\"7\"/>\n</Errors>");
  DUVUnicodeString message;
  int id = 0;
  l.parser.GetErrorId(message, id);
  EXPECT_EQ("Disk full", message);
  EXPECT_EQ(42, id);

  // The identifier stays -1 when its text does not read as an int.
  for (const char* text : {"abc", "", "99999999999"}) {
    SCOPED_TRACE(text);
    LoadedParser bad(std::string("<Errors><Error Message=\"m\" ErrorId=\"") + text + "\"/></Errors>");
    bad.parser.GetErrorId(message, id);
    EXPECT_EQ("m", message);
    EXPECT_EQ(-1, id);
  }
}

TEST(DiskParserClashDocuments, DefaultsWithoutTheExpectedChild) {
  // None of these roots has an Error as a direct child. The nested one keeps its Error a level too
  // deep, and a clash or exchange document has none at all.
  const char* docs[] = {
      "<Errors>\n  <!-- only comments -->\n  \n</Errors>",
      "<ClashElement><ClashResult Name=\"n\" NbInterf=\"3\"/></ClashElement>",  // GetErrorId on a clash document
      "<Errors><Errors><Error Message=\"nested\" ErrorId=\"1\"/></Errors></Errors>",
      "<Components/>",
  };
  for (const char* xml : docs) {
    SCOPED_TRACE(xml);
    LoadedParser l(xml);
    DUVUnicodeString message("x");
    int id = 5;
    l.parser.GetErrorId(message, id);
    EXPECT_EQ("", message);
    EXPECT_EQ(-1, id);
  }
  // A ClashResult without attributes gives an empty name and zero counts.
  LoadedParser noAttributes("<ClashElement><ClashResult/></ClashElement>");
  DUVUnicodeString name("x");
  int count = 5;
  noAttributes.parser.GetClashGeneralInfos(name, count);
  EXPECT_EQ("", name);
  EXPECT_EQ(0, count);
  count = 5;
  noAttributes.parser.GetClashUncheckedCount(count);
  EXPECT_EQ(0, count);

  // The clash accessors answer their defaults on an error document, and an Error without
  // attributes gives an empty message and -1.
  LoadedParser errorsOnly("<Errors><Error/></Errors>");
  errorsOnly.parser.GetClashGeneralInfos(name, count);
  EXPECT_EQ("", name);
  EXPECT_EQ(0, count);
  count = 5;
  errorsOnly.parser.GetClashUncheckedCount(count);
  EXPECT_EQ(0, count);
  DUVUnicodeString message("x");
  int id = 5;
  errorsOnly.parser.GetErrorId(message, id);
  EXPECT_EQ("", message);
  EXPECT_EQ(-1, id);

  // 15 is the length of the text. The parser is built but never loaded, and every accessor still
  // answers its defaults.
  char text[] = "<ClashElement/>";
  DUVKelDiskParser unloaded(text, 15);
  name = "x";
  count = 5;
  unloaded.GetClashGeneralInfos(name, count);
  EXPECT_EQ("", name);
  EXPECT_EQ(0, count);
  count = 5;
  unloaded.GetClashUncheckedCount(count);
  EXPECT_EQ(0, count);
  unloaded.GetErrorId(message, id);
  EXPECT_EQ("", message);
  EXPECT_EQ(-1, id);
}

}  // namespace
