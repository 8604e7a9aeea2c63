// Transaction header retrieval from exchange document files.
#include "DUVKelXMLExportUtils/export/DUVKelXMLExpImp.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// Each case writes its document to a file and expects the four root attributes back exactly as
// stored: inner and outer spaces kept, entity and character references resolved, absent attributes
// read as empty, and other children of the root ignored.
TEST(TransactionInfos, ReadsTheFourHeaderValuesAsStored) {
  // The expected values are the bytes ToStdString gives back, which are UTF-8. So the Latin-1
  // file's single non-ASCII byte is expected as a two-byte sequence, and the character reference
  // in the third case is expected as the same four bytes as the literal before it.
  struct Case {
    const char* file;
    const char* xml;
    const char* marker;
    const char* host;
    const char* transaction;
    const char* prc;
  } cases[] = {
      {"ti-empty-list.xml",
       "<Components ServerMarker=\"SRV 01\" ServerHost=\"dmu-07\" Transaction=\" TX 42 \" PRCName=\"PumpStation\"/>",
       "SRV 01", "dmu-07", " TX 42 ", "PumpStation"},
      {"ti-all-empty.xml", "<Components ServerMarker=\"\" ServerHost=\"\" Transaction=\"\" PRCName=\"\"/>", "", "", "",
       ""},
      {"ti-non-ascii.xml",
       "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Components ServerMarker=\"\xC3\x89\x63rou M8\" "
       "ServerHost=\"\xF0\x9D\x84\x9E &#x1D11E;\" Transaction=\"\xE8\x9E\xBA\xE6\xA0\x93\" PRCName=\"a &lt;b&gt;\">\n"
       "  <Component ComponentUuid=\"u\" ComponentType=\"Part\" Alias=\"A\" Alien=\"\"/>\n</Components>\n",
       "\xC3\x89\x63rou M8", "\xF0\x9D\x84\x9E \xF0\x9D\x84\x9E", "\xE8\x9E\xBA\xE6\xA0\x93", "a <b>"},
      {"ti-missing-attributes.xml", "<Components PRCName=\"only\"/>", "", "", "", "only"},
      {"ti-latin1.xml",
       "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><Components ServerMarker=\"\xC9\x63rou\" ServerHost=\"\" "
       "Transaction=\"\" PRCName=\"\"/>",
       "\xC3\x89\x63rou", "", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // WriteFile returns the path it wrote; the file name is also the trace label, so a failing
    // case names its own file.
    const std::string path = duvtest::WriteFile(c.file, c.xml);
    DUVKelTransactionInfos* infos = nullptr;
    ASSERT_EQ(S_OK, DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), infos));
    // Ownership is taken before the next assertion, so the record is deleted even when an ASSERT
    // leaves the test body early.
    std::unique_ptr<DUVKelTransactionInfos> owned(infos);
    ASSERT_NE(nullptr, infos);
    EXPECT_EQ(c.marker, infos->_ServerMarker.ToStdString());
    EXPECT_EQ(c.host, infos->_ServerHost.ToStdString());
    EXPECT_EQ(c.transaction, infos->_Transaction.ToStdString());
    EXPECT_EQ(c.prc, infos->_PRCName.ToStdString());
  }
}

// Readable documents whose root is of another kind return S_OK but hand back nothing, while a
// missing file or an empty path returns E_FAIL. Every case runs twice, once with a null pointer
// and once with a pointer aimed at a stack sentinel, so a call that reset the pointer to null
// fails as surely as one that filled it.
TEST(TransactionInfos, OtherDocumentsLeaveTheOutPointerAlone) {
  DUVKelTransactionInfos sentinel;
  struct Case {
    const char* file;
    const char* xml;  // null: the file does not exist
    HRESULT rc;
  } cases[] = {
      {"ti-clash.xml", "<ClashElement><ClashResult Name=\"c\" NbInterf=\"1\"/></ClashElement>", S_OK},
      {"ti-errors.xml", "<Errors/>", S_OK},
      {"ti-unknown.xml", "<components ServerMarker=\"m\"/>", S_OK},
      {"ti-grouped-child.xml", "<Component ServerMarker=\"m\"/>", S_OK},
      {"ti-does-not-exist.xml", nullptr, E_FAIL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    // For the missing-file case nothing is written, so the path names a file this test never
    // creates.
    std::string path = c.xml ? duvtest::WriteFile(c.file, c.xml) : duvtest::ScratchDir() + "/" + c.file;
    DUVKelTransactionInfos* infos = nullptr;
    EXPECT_EQ(c.rc, DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), infos));
    EXPECT_EQ(nullptr, infos);
    DUVKelTransactionInfos* kept = &sentinel;
    EXPECT_EQ(c.rc, DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), kept));
    EXPECT_EQ(&sentinel, kept);
  }
  // An empty path is reported through the return code, not by throwing.
  DUVKelTransactionInfos* infos = nullptr;
  EXPECT_EQ(E_FAIL, DUVKelXMLExpImp::RetrieveTransactionInfos("", infos));
  EXPECT_EQ(nullptr, infos);
}

// No input here is well-formed XML (an unclosed root, no content, two roots, a repeated
// attribute), so the call throws DUVXMLParseError instead of returning a code, and the out-pointer
// still holds null afterwards.
TEST(TransactionInfos, MalformedFilesRaiseAndLeaveTheOutPointerAlone) {
  const char* bad[] = {"<Components ServerMarker=\"m\">", "", "<Components/><Components/>",
                       "<Components ServerMarker=\"a\" ServerMarker=\"b\"/>"};
  // n gives every input its own file name, so no case reads the bytes of another.
  int n = 0;
  for (const char* xml : bad) {
    SCOPED_TRACE(xml);
    const std::string path = duvtest::WriteFile("ti-bad-" + std::to_string(n++) + ".xml", xml);
    DUVKelTransactionInfos* infos = nullptr;
    EXPECT_THROW(DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), infos), DUVXMLParseError);
    EXPECT_EQ(nullptr, infos);
  }
}

// Two calls on one file give two distinct heap records; deleting the first before reading the
// second shows the records share nothing that the first deletion could free.
TEST(TransactionInfos, EachCallHandsOverANewRecord) {
  const std::string path = duvtest::WriteFile(
      "ti-twice.xml", "<Components ServerMarker=\"m\" ServerHost=\"h\" Transaction=\"t\" PRCName=\"p\"/>");
  DUVKelTransactionInfos* first = nullptr;
  DUVKelTransactionInfos* second = nullptr;
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), first));
  std::unique_ptr<DUVKelTransactionInfos> ownedFirst(first);
  ASSERT_EQ(S_OK, DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), second));
  std::unique_ptr<DUVKelTransactionInfos> ownedSecond(second);
  ASSERT_NE(nullptr, first);
  ASSERT_NE(nullptr, second);
  EXPECT_NE(first, second);
  ownedFirst.reset();  // the operation keeps no reference to either record
  EXPECT_EQ("t", second->_Transaction);
}

TEST(TransactionInfos, ExternalDTDIsNeitherFetchedNorNeeded) {
  // The declaration names a DTD on a closed local port: the header is read without any attempt to fetch it.
  DUVKelTransactionInfos* infos = nullptr;
  ASSERT_EQ(S_OK,
            DUVKelXMLExpImp::RetrieveTransactionInfos(duvtest::DataPath("parser/external-dtd.xml").c_str(), infos));
  std::unique_ptr<DUVKelTransactionInfos> owned(infos);
  ASSERT_NE(nullptr, infos);
  EXPECT_EQ("kept", infos->_ServerMarker);
}

// Bad-input regressions kept as files: each must raise a parse error from every reading entry point,
// with the caller's out-parameters untouched.
TEST(InvalidDocuments, RaiseFromEveryReadingEntryPoint) {
  const char* files[] = {"unclosed-element.xml", "two-roots.xml", "external-entity.xml",
                         "entity-expansion.xml", "bom-only.xml",  "bad-utf8.xml"};
  for (const char* file : files) {
    SCOPED_TRACE(file);
    const std::string path = duvtest::DataPath(std::string("invalid/") + file);
    // A missing data file stops the test here instead of showing up as a misleading exception
    // mismatch below.
    ASSERT_TRUE(duvtest::FileExists(path));

    DUVKelTransactionInfos* infos = nullptr;
    EXPECT_THROW(DUVKelXMLExpImp::RetrieveTransactionInfos(path.c_str(), infos), DUVXMLParseError);
    EXPECT_EQ(nullptr, infos);

    DUVIndexedProduct** products = nullptr;
    // -1 is a count no parse reports, so finding it unchanged after the throw shows count was
    // never written.
    int count = -1;
    // The reader has three entry points: by path into product records, by path into lists, and
    // from a byte buffer. Each one is checked on the same file.
    EXPECT_THROW(DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), products, count), DUVXMLParseError);
    EXPECT_EQ(nullptr, products);
    EXPECT_EQ(-1, count);

    DUVListPtrDUVIndexedProduct** lists = nullptr;
    EXPECT_THROW(DUVKelXMLExpImp::ParseXMLDocForIndex(path.c_str(), lists, count), DUVXMLParseError);
    EXPECT_EQ(nullptr, lists);
    EXPECT_EQ(-1, count);

    // The buffer overload takes a writable char*, so the file's bytes are first copied into a
    // string.
    std::string bytes = duvtest::ReadFile(path);
    const int length = static_cast<int>(bytes.size());
    EXPECT_THROW(DUVKelXMLExpImp::ParseXMLDocForIndex(&bytes[0], length, count), DUVXMLParseError);
    EXPECT_EQ(-1, count);
  }
}

}  // namespace
