// Replays, with the ordinary build, every input the fuzzing harnesses found (tests/data/fuzz/<harness>/) and their
// seed documents (fuzz/corpus/<harness>/), through the very code the harnesses run: each input is parsed, read back
// through every accessor, checked and freed. A check that fails in the harness fails the test here.
//
// Also: the list forms of the reader's accessors answer their defaults for indexes outside their list, and oversized
// inputs are read or refused without harm (their time and memory are measured by fuzz/resource_bounds.cpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#define DUV_FUZZ_FAIL(message) ADD_FAILURE() << (message)
#include "../../fuzz/DUVFuzzImport.h"
#include "../../fuzz/DUVFuzzMerge.h"
#include "../../fuzz/DUVFuzzMesh.h"
#include "../../fuzz/DUVFuzzTargets.h"

#include "TestSupport.h"

namespace fs = std::filesystem;

namespace {

// The files of a directory, sorted; none when it does not exist.
std::vector<std::string> FilesIn(const fs::path& iDir) {
  std::vector<std::string> files;
  std::error_code ec;
  for (fs::directory_iterator it(iDir, ec), end; !ec && it != end; it.increment(ec))
    if (it->is_regular_file()) files.push_back(it->path().string());
  std::sort(files.begin(), files.end());
  return files;
}

using Target = void (*)(const std::uint8_t*, std::size_t);

// Runs the target on every kept finding and every seed of the harness; answers how many inputs ran.
std::size_t Replay(const std::string& iHarness, Target iTarget) {
  std::vector<std::string> inputs = FilesIn(fs::path(DUVKEL_TEST_DATA_DIR) / "fuzz" / iHarness);
  const std::vector<std::string> seeds = FilesIn(fs::path(DUVKEL_SOURCE_DIR) / "fuzz" / "corpus" / iHarness);
  inputs.insert(inputs.end(), seeds.begin(), seeds.end());
  for (const std::string& file : inputs) {
    SCOPED_TRACE(file);
    const std::string bytes = duvtest::ReadFile(file);
    try {
      iTarget(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    } catch (const std::exception& e) {
      ADD_FAILURE() << "unexpected exception: " << e.what();
    }
  }
  return inputs.size();
}

TEST(FuzzRegressions, ReaderInputs) { EXPECT_GT(Replay("reader", duvfuzz::RunReader), 0u); }

TEST(FuzzRegressions, IndexInputs) { EXPECT_GT(Replay("index", duvfuzz::RunIndex), 0u); }

TEST(FuzzRegressions, ShapeFileInputs) { EXPECT_GT(Replay("mesh", duvfuzz::RunMesh), 0u); }

TEST(FuzzRegressions, ImportInputs) { EXPECT_GT(Replay("import", duvfuzz::RunImport), 0u); }

TEST(FuzzRegressions, ClashMergeInputs) { EXPECT_GT(Replay("merge", duvfuzz::RunMerge), 0u); }

// --- accessors outside their list ---------------------------------------------------------------------------------

TEST(FuzzRegressions, ListFormsAnswerDefaultsOutsideTheirList) {
  std::string doc =
      "<Components>\n<Components Alias=\"G\">\n"
      "<Component ComponentUuid=\"u\" ComponentType=\"T\" Alias=\"a\" Alien=\"\">"
      "<ShapePosition><T Ux=\"1\" Uy=\"2\" Uz=\"3\"/></ShapePosition>"
      "<ComponentShapes><ComponentShape ShapeId=\"s\" ShapeType=\"t\"/></ComponentShapes></Component>\n"
      "</Components>\n</Components>";
  const int length = static_cast<int>(doc.size());
  DUVKelDiskParser p(&doc[0], length);
  DUVUnicodeString name;
  ASSERT_EQ(S_OK, p.LoadSequence(name));
  const DOM_NodeList root = p.GetChildrenOfRootElement();
  ASSERT_EQ(1, p.IsValideNode(root, 1, strCOMPONENTS));
  const DOM_NodeList group = p.GetChild(root, 1);
  ASSERT_EQ(3u, group.getLength());
  ASSERT_EQ(1, p.IsValideNode(group, 1, strCOMPONENT));
  ASSERT_EQ(1, p.GetNbShapes(group, 1));
  ASSERT_EQ("s", p.GetShapeAttrValue(group, 1, 0, strSHAPE_ID));

  struct Where {
    const char* what;
    DOM_NodeList list;
  } lists[] = {{"root", root}, {"group", group}, {"null list", DOM_NodeList()}};
  for (const Where& w : lists) {
    const int size = static_cast<int>(w.list.getLength());
    for (int index : {-1, INT_MIN, size, size + 1, INT_MAX}) {
      SCOPED_TRACE(std::string(w.what) + " at " + std::to_string(index));
      EXPECT_EQ(0, p.IsValideNode(w.list, index, strCOMPONENT));
      EXPECT_TRUE(p.GetChild(w.list, index).isNull());
      EXPECT_EQ("", p.GetCompoAttr(w.list, index, strCOMPO_ALIAS));
      EXPECT_EQ(0, p.GetNbShapes(w.list, index));
      for (int shape : {0, -1, 1}) EXPECT_EQ(0, p.IsValideNode(w.list, index, shape, strCOMPO_SHAPE));
      for (int shape : {0, -1, INT_MAX}) EXPECT_EQ("", p.GetShapeAttrValue(w.list, index, shape, strSHAPE_ID));
      double* position = nullptr;
      p.GetPosition(w.list, index, position);
      ASSERT_NE(nullptr, position);
      EXPECT_EQ(std::vector<double>(12, 0.0), std::vector<double>(position, position + 12));
      delete[] position;
    }
  }
  // Shape indexes outside the component's shapes, through the list form one level down.
  for (int shape : {-1, INT_MIN, 1, 2, INT_MAX}) {
    SCOPED_TRACE(shape);
    EXPECT_EQ("", p.GetShapeAttrValue(group, 1, shape, strSHAPE_ID));
    EXPECT_EQ("", p.GetShapeAttrValue(group, 1, shape, strSHAPE_TYPE));
    EXPECT_EQ(1, p.IsValideNode(group, 1, shape, strCOMPO_SHAPE));  // answers from the component alone
  }
}

// --- oversized inputs ---------------------------------------------------------------------------------------------

// Index parsing of a document in memory: the number of slots, or -1 when the parser refused the document.
int IndexCount(std::string iDocument, std::string* oError = nullptr) {
  int count = -2;
  try {
    DUVIndexedProduct** products =
        DUVKelXMLExpImp::ParseXMLDocForIndex(&iDocument[0], static_cast<int>(iDocument.size()), count);
    DUVReleaseIndexedProducts(products, count);
  } catch (const DUVXMLParseError& e) {
    if (oError) *oError = e.what();
    return -1;
  }
  return count;
}

std::string Repeat(int iCount, const std::string& iBefore, const std::string& iAfter = "") {
  std::string text;
  for (int i = 0; i < iCount; ++i) text += iBefore + std::to_string(i) + iAfter;
  return text;
}

// The DOM keeps every different name of a document in a pool that slows down with each new name: past 10,000
// different element, attribute and entity names a document is refused instead of taking time in their square.
TEST(FuzzRegressions, DocumentsOfTooManyDifferentNamesAreRefused) {
  struct Case {
    const char* what;
    std::string (*make)(int);
    int atLimit;  // the count of names that makes 10,000 with the document's own
  } cases[] = {
      {"attribute names", [](int n) { return "<Components><Component" + Repeat(n, " a", "=\"\"") + "/></Components>"; },
       9998},
      {"element names", [](int n) { return "<Components>" + Repeat(n, "<e", "/>") + "</Components>"; }, 9999},
      {"declared entities",
       [](int n) { return "<!DOCTYPE Components [" + Repeat(n, "<!ENTITY e", " \"x\">") + "]><Components/>"; }, 9999},
      {"declared attributes",
       [](int n) {
         return "<!DOCTYPE Components [<!ATTLIST Components" + Repeat(n, " a", " CDATA #IMPLIED") +
                ">]>"
                "<Components/>";
       },
       9999},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_GE(IndexCount(c.make(c.atLimit)), 0);
    std::string error;
    EXPECT_EQ(-1, IndexCount(c.make(c.atLimit + 1), &error));
    EXPECT_NE(std::string::npos, error.find("more than 10000 different")) << error;
    EXPECT_NE(std::string::npos, error.find("line 1")) << error;
  }
  // Names used again and again do not count again.
  EXPECT_EQ(20000, IndexCount("<Components>" + Repeat(20000, "<Component Alias=\"", "\"/>") + "</Components>"));
}

TEST(FuzzRegressions, DeepNestingAndLongValuesAreRead) {
  const int depth = 20000;
  std::string nested = "<Components><Component ComponentUuid=\"u\" Alias=\"deep\">";
  for (int i = 0; i < depth; ++i) nested += "<ComponentShapes>";
  for (int i = 0; i < depth; ++i) nested += "</ComponentShapes>";
  nested += "</Component></Components>";
  EXPECT_EQ(1, IndexCount(nested));

  const std::string value(4 * 1024 * 1024, 'v');
  std::string longValue = "<Components><Component ComponentUuid=\"" + value + "\"/></Components>";
  int count = 0;
  DUVIndexedProduct** products =
      DUVKelXMLExpImp::ParseXMLDocForIndex(&longValue[0], static_cast<int>(longValue.size()), count);
  ASSERT_EQ(1, count);
  ASSERT_NE(nullptr, products);
  ASSERT_NE(nullptr, products[0]);
  EXPECT_EQ(value, products[0]->_ComponentUuid.ToStdString());
  DUVReleaseIndexedProducts(products, count);
}

}  // namespace
