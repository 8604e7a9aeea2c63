// Conversions of platform values into DOM text and system wide strings.
#include "ExportFixtures.h"
#include "format/DUVKelXMLValueConversions.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using duvkel::DOMText;
using duvkel::DOMVector;
using duvkel::SystemString;

// Integers are written without decimals; doubles always get six fixed decimals, so 1e-7 rounds to
// "0.000000", -0.0000004 keeps its minus sign as "-0.000000" and 1e20 is written with all its
// digits.
TEST(DOMConversions, NumbersUseTheExchangeFormats) {
  EXPECT_EQ("-42", DOMText(-42).toUTF8());
  EXPECT_EQ("0", DOMText(0).toUTF8());
  struct Case {
    double value;
    const char* text;
  } cases[] = {{2.5, "2.500000"},
               {1e-7, "0.000000"},
               {-0.0000004, "-0.000000"},
               {1.0, "1.000000"},
               {0.1, "0.100000"},
               {-1234.5, "-1234.500000"},
               {1e20, "100000000000000000000.000000"}};
  for (const Case& c : cases) {
    // Labels a failing case with its expected text.
    SCOPED_TRACE(c.text);
    EXPECT_EQ(c.text, DOMText(c.value).toUTF8());
  }
}

TEST(DOMConversions, TextKeepsItsBytesAndEmptyIsNotNull) {
  // The escaped bytes and the XML special characters must come back unchanged through the DOM
  // string.
  for (const char* text : {"Bolt", "Écrou M8 螺栓", "a<b&\"c\"", "\xF0\x9F\x94\xA9"}) {
    DOMString s = DOMText(DUVUnicodeString(text));
    EXPECT_FALSE(s.isNull());
    EXPECT_EQ(text, s.toUTF8());
  }
  // An empty platform string gives an empty, non-null DOM string, so an attribute set from it
  // exists with an empty value.
  DOMString empty = DOMText(DUVUnicodeString());
  EXPECT_FALSE(empty.isNull());
  EXPECT_EQ(0u, empty.length());
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Element e = doc.createElement("E");
  e.setAttribute("A", empty);
  EXPECT_TRUE(e.hasAttribute("A"));
  EXPECT_EQ("", e.getAttribute("A").toUTF8());
}

// The element is named by its first argument and gets Ux, Uy, Uz from single-precision
// coordinates: 1234.56789f prints as 1234.567871; it belongs to doc but has no parent.
TEST(DOMConversions, VectorsBecomeDetachedElementsOfSinglePrecisionCoordinates) {
  DOM_Document doc = DOM_Document::createDocument();
  DOM_Element t = DOMVector("T", doc, DUVMathPointf(1.f, 2.f, 3.f));
  EXPECT_EQ("T(Ux=1.000000,Uy=2.000000,Uz=3.000000)", exptest::Describe(t));
  EXPECT_TRUE(t.getParentNode().isNull());
  EXPECT_TRUE(t.getOwnerDocument() == doc);

  DOM_Element rx = DOMVector("Rx", doc, DUVMathVectorf(0.3f, 1234.56789f, -0.1f));
  EXPECT_EQ("Rx(Ux=0.300000,Uy=1234.567871,Uz=-0.100000)", exptest::Describe(rx));
}

// Each call gives its own non-null allocation (the two pointers differ), even for an empty text,
// and leaves the source as it was.
TEST(DOMConversions, SystemWideStringsAreNewCopies) {
  for (const char* text : {"", "Clashes", "Stahl ÄÖÜ 鋼"}) {
    DUVUnicodeString source(text);
    const DUVBstr a(SystemString(source));
    const DUVBstr b(SystemString(source));
    ASSERT_NE(nullptr, a.Get());
    EXPECT_NE(a.Get(), b.Get());
    EXPECT_EQ(text, a.Text().ToStdString());
    EXPECT_EQ(text, source.ToStdString());
  }
}

}  // namespace
