// The exchange document reader: construction, copying, loading, classification and the header.
#include "DUVKelXMLExportUtils/format/DUVKelXMLVocabulary.h"
#include "DUVKelXMLExportUtils/parser/DUVKelDiskParser.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "LoadedParser.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

using duvtest::ParserOver;

// A Components header with an entity in Transaction, non-ASCII bytes in PRCName, and one component
// child, so a successful load gives a GetNbProd of 1.
const char* const kHeaderDoc =
    "<Components ServerMarker=\"SRV 01\" ServerHost=\"dmu-07.plant.example\" Transaction=\"TX &amp; 42\""
    " PRCName=\"\xC3\x89\x63rou M8 \xE8\x9E\xBA\xE6\xA0\x93\"><Component ComponentUuid=\"u\" ComponentType=\"T\""
    " Alias=\"A\" Alien=\"\"/></Components>";

// Checks the answers of a parser holding no document: zero counts, a null child list, empty header
// strings and a null position.
void ExpectUnloaded(DUVKelDiskParser& p) {
  EXPECT_EQ(0, p.GetNbProd());
  EXPECT_TRUE(p.GetChildrenOfRootElement().isNull());
  EXPECT_EQ("", p.GetServerMarker());
  EXPECT_EQ("", p.GetServerHost());
  EXPECT_EQ("", p.GetTransaction());
  EXPECT_EQ("", p.GetPRCName());
  EXPECT_EQ(0, p.IsValideNode(0, strCOMPONENT));
  EXPECT_EQ(0, p.GetNbShapes(0));
  // mine keeps the test's own array reachable, so it can still be freed after the call replaces
  // position.
  double* const mine = new double[12];
  double* position = mine;
  p.GetPosition(0, position);  // the out-pointer is overwritten, not released
  EXPECT_EQ(nullptr, position);
  delete[] mine;
}

// LoadSequence names the root only when its tag equals Components, ClashElement or Errors exactly;
// case changes and near matches give "Unknown". A declaration, comment or whitespace before the
// root makes no difference.
TEST(DiskParserLoading, ClassifiesTheRootByItsExactTag) {
  struct Case {
    const char* xml;
    const char* name;
  } cases[] = {
      {"<Components/>", "Components"},
      {"<ClashElement/>", "ClashElement"},
      {"<Errors/>", "Errors"},
      {"<components/>", "Unknown"},
      {"<COMPONENTS/>", "Unknown"},
      {"<Component/>", "Unknown"},
      {"<ClashElements/>", "Unknown"},
      {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- lead -->\n<Errors>\n</Errors>\n", "Errors"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xml);
    ParserOver r(c.xml);
    // name starts as "before" so that every case shows LoadSequence writes it.
    DUVUnicodeString name("before");
    EXPECT_EQ(S_OK, r.parser.LoadSequence(name));
    EXPECT_EQ(c.name, name);
  }
}

// An unrecognised root still loads, and its children are read as they would be under Components.
TEST(DiskParserLoading, UnknownRootIsStillNavigated) {
  ParserOver r("<components><Component ComponentUuid=\"u\" ComponentType=\"T\" Alias=\"A\" Alien=\"\"/></components>");
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, r.parser.LoadSequence(name));
  EXPECT_EQ("Unknown", name);
  EXPECT_EQ(1, r.parser.GetNbProd());
  EXPECT_EQ(1, r.parser.IsValideNode(0, strCOMPONENT));
  EXPECT_EQ("A", r.parser.GetPrdName(0));
}

// The same bytes loaded from a buffer and from a file give identical header values, with "&amp;"
// returned as "&".
TEST(DiskParserLoading, HeaderGettersAnswerTheStoredTextByteForByte) {
  std::string path = duvtest::WriteFile("loading-header.xml", kHeaderDoc);
  ParserOver fromBuffer(kHeaderDoc);
  // The path constructor takes a writable char*, hence &path[0].
  DUVKelDiskParser fromPath(&path[0]);
  for (DUVKelDiskParser* p : {&fromBuffer.parser, &fromPath}) {
    DUVUnicodeString name;
    ASSERT_EQ(S_OK, p->LoadSequence(name));
    EXPECT_EQ("Components", name);
    EXPECT_EQ("SRV 01", p->GetServerMarker());
    EXPECT_EQ("dmu-07.plant.example", p->GetServerHost());
    EXPECT_EQ("TX & 42", p->GetTransaction());
    EXPECT_EQ(std::string("\xC3\x89\x63rou M8 \xE8\x9E\xBA\xE6\xA0\x93"), p->GetPRCName().ToStdString());
  }
}

TEST(DiskParserLoading, MissingHeaderAttributesReadAsEmpty) {
  ParserOver r("<Components ServerHost=\"h\"/>");
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, r.parser.LoadSequence(name));
  EXPECT_EQ("", r.parser.GetServerMarker());
  EXPECT_EQ("h", r.parser.GetServerHost());
  EXPECT_EQ("", r.parser.GetTransaction());
  EXPECT_EQ("", r.parser.GetPRCName());
}

TEST(DiskParserLoading, UnloadedParserAnswersDefaults) {
  ParserOver r(kHeaderDoc);
  ExpectUnloaded(r.parser);
}

// Once a load has succeeded, removing the file makes the next load return E_FAIL while name and
// the loaded document stay as they were.
TEST(DiskParserLoading, MissingFileFailsAndLeavesNameAndDocumentAsTheyWere) {
  std::string path = duvtest::WriteFile("loading-missing.xml", kHeaderDoc);
  DUVKelDiskParser p(&path[0]);
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, p.LoadSequence(name));

  ASSERT_EQ(0, std::remove(path.c_str()));
  name = "caller's";
  EXPECT_EQ(E_FAIL, p.LoadSequence(name));
  EXPECT_EQ("caller's", name);
  EXPECT_EQ("SRV 01", p.GetServerMarker());
  EXPECT_EQ(1, p.GetNbProd());

  // The document form goes straight to the DOM parser, which refuses the missing file.
  DOM_Document doc;
  DUVUnicodeString docName("caller's");
  // Unlike the one-argument form, this form reports the missing file by throwing, yet it still
  // leaves doc, docName and the loaded header untouched.
  EXPECT_THROW(p.LoadSequence(doc, docName), DUVXMLParseError);
  EXPECT_TRUE(doc.isNull());
  EXPECT_EQ("caller's", docName);
  EXPECT_EQ("SRV 01", p.GetServerMarker());
}

// Each bad input is written over the loaded file. The reload throws with a non-empty message and
// the file path as system id, and the earlier document is kept. A buffer parser given the same
// bytes throws from both load forms and stays unloaded.
TEST(DiskParserLoading, MalformedXmlRaisesAndKeepsThePreviousDocument) {
  std::string path = duvtest::WriteFile("loading-malformed.xml", kHeaderDoc);
  DUVKelDiskParser p(&path[0]);
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, p.LoadSequence(name));

  const char* bad[] = {"<a><b></a>", "<a/><b/>", "", "<Components", "text only"};
  for (const char* xml : bad) {
    SCOPED_TRACE(xml);
    duvtest::WriteFile("loading-malformed.xml", xml);
    name = "caller's";
    try {
      p.LoadSequence(name);
      ADD_FAILURE() << "no error raised";
    } catch (const DUVXMLParseError& e) {
      EXPECT_FALSE(e.ParserMessage().empty());
      EXPECT_EQ(path, e.SystemId());
    }
    EXPECT_EQ("caller's", name);
    EXPECT_EQ("SRV 01", p.GetServerMarker());
    EXPECT_EQ(1, p.IsValideNode(0, strCOMPONENT));

    ParserOver r(xml);
    DOM_Document doc;
    EXPECT_THROW(r.parser.LoadSequence(name), DUVXMLParseError);
    EXPECT_THROW(r.parser.LoadSequence(doc, name), DUVXMLParseError);
    EXPECT_TRUE(doc.isNull());
    ExpectUnloaded(r.parser);
  }
}

TEST(DiskParserLoading, MalformedBufferReportsWhereItStopped) {
  ParserOver r("<Components>\n  <Component>\n</Components>");
  DUVUnicodeString name;
  try {
    r.parser.LoadSequence(name);
    FAIL() << "no error raised";
  } catch (const DUVXMLParseError& e) {
    EXPECT_EQ("VEZAzazoKTO", e.SystemId());
    EXPECT_EQ(3u, e.Line());
  }
}

// Negative lengths (INT_MIN among them) and a null buffer or path give a failed code from both
// load forms; name is kept, doc stays null and the parser stays unloaded.
TEST(DiskParserLoading, SourcesWithoutBytesFailWithoutCrashing) {
  char text[] = "<Components/>";
  const int negative = -1;
  // Written as -2147483647 - 1 because 2147483648 does not fit in an int, so negating that literal
  // would not yield an int.
  const int huge = -2147483647 - 1;
  DUVKelDiskParser negativeLength(text, negative);
  DUVKelDiskParser minLength(text, huge);
  DUVKelDiskParser nullBuffer(nullptr, 13);
  DUVKelDiskParser nullPath(static_cast<char*>(nullptr));
  for (DUVKelDiskParser* p : {&negativeLength, &minLength, &nullBuffer, &nullPath}) {
    DUVUnicodeString name("caller's");
    EXPECT_TRUE(FAILED(p->LoadSequence(name)));
    EXPECT_EQ("caller's", name);
    DOM_Document doc;
    EXPECT_TRUE(FAILED(p->LoadSequence(doc, name)));
    EXPECT_TRUE(doc.isNull());
    EXPECT_EQ("caller's", name);
    ExpectUnloaded(*p);
  }
}

TEST(DiskParserLoading, LengthLimitsWhatIsRead) {
  // Only the first iLength bytes are the document: the rest of the buffer is never looked at.
  std::string bytes = "<Components PRCName=\"p\"/><garbage";
  // 25 bytes end exactly after "/>", so the trailing "<garbage" lies outside the document and the
  // load succeeds.
  const int length = 25;
  DUVKelDiskParser p(&bytes[0], length);
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, p.LoadSequence(name));
  EXPECT_EQ("p", p.GetPRCName());
}

// Copy construction gives a parser with no source and no document; assignment returns *this and
// changes the loaded state of neither side.
TEST(DiskParserLoading, CopyHasNoSourceAndAssignmentChangesNothing) {
  ParserOver r(kHeaderDoc);
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, r.parser.LoadSequence(name));

  DUVKelDiskParser copy(r.parser);
  ExpectUnloaded(copy);
  name = "caller's";
  EXPECT_EQ(E_FAIL, copy.LoadSequence(name));
  EXPECT_EQ("caller's", name);

  ParserOver other("<Components PRCName=\"other\"/>");
  ASSERT_EQ(S_OK, other.parser.LoadSequence(name));
  DUVKelDiskParser& same = (r.parser = other.parser);
  EXPECT_EQ(&r.parser, &same);
  EXPECT_EQ(std::string("\xC3\x89\x63rou M8 \xE8\x9E\xBA\xE6\xA0\x93"), r.parser.GetPRCName().ToStdString());
  EXPECT_EQ("other", other.parser.GetPRCName());

  // The copy was empty, and assigning to it does not give it a source either.
  copy = r.parser;
  EXPECT_EQ(E_FAIL, copy.LoadSequence(name));
}

// The parser keeps the caller's buffer and reparses it on every LoadSequence, so edits made
// between loads are seen.
TEST(DiskParserLoading, ReloadingReadsTheSourceAfresh) {
  std::string bytes = "<Components PRCName=\"first\"/>";
  DUVKelDiskParser p(&bytes[0], static_cast<int>(bytes.size()));
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, p.LoadSequence(name));
  EXPECT_EQ("first", p.GetPRCName());
  bytes.replace(bytes.find("first"), 5, "again");
  ASSERT_EQ(S_OK, p.LoadSequence(name));
  EXPECT_EQ("again", p.GetPRCName());
  // Replacing the 10 bytes of "Components" with "Errors" and four spaces keeps the length, so the
  // same byte count still covers the document. After this Errors load, the header getters keep the
  // values from the last Components load.
  bytes.replace(1, 10, "Errors    ");
  ASSERT_EQ(S_OK, p.LoadSequence(name));
  EXPECT_EQ("Errors", name);
  EXPECT_EQ("again", p.GetPRCName());
}

// The two-argument form hands back the DOM document and the raw root tag without classifying the
// tag or loading the parser.
TEST(DiskParserLoading, DocumentFormHandsOverTheDocumentAndLeavesTheReaderAlone) {
  ParserOver r("<components PRCName=\"raw\"><x/></components>");
  DOM_Document doc;
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, r.parser.LoadSequence(doc, name));
  EXPECT_EQ("components", name);  // the raw tag, not a classification
  ASSERT_FALSE(doc.isNull());
  EXPECT_EQ("raw", doc.getDocumentElement().getAttribute("PRCName").toUTF8());
  ExpectUnloaded(r.parser);

  // The document outlives the reader that parsed it.
  DOM_Document kept;
  {
    ParserOver inner("<Errors><Error/></Errors>");
    // kept must outlive inner, which is destroyed at the closing brace.
    ASSERT_EQ(S_OK, inner.parser.LoadSequence(kept, name));
  }
  EXPECT_EQ("Error", kept.getDocumentElement().getFirstChild().getNodeName().toUTF8());
  EXPECT_EQ("Errors", name);
}

TEST(DiskParserLoading, TheLoadedDocumentOutlivesItsSourceBuffer) {
  DUVUnicodeString name;
  std::string* bytes = new std::string(kHeaderDoc);
  DUVKelDiskParser p(&(*bytes)[0], static_cast<int>(bytes->size()));
  ASSERT_EQ(S_OK, p.LoadSequence(name));
  delete bytes;  // the source is only read during the load
  EXPECT_EQ("SRV 01", p.GetServerMarker());
  EXPECT_EQ(1, p.GetNbProd());
}

}  // namespace
