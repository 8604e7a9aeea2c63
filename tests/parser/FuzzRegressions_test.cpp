// Replays, with the ordinary build, every input the fuzzing harnesses found (tests/data/fuzz/<harness>/) and their
// seed documents (fuzz/corpus/<harness>/), through the very code the harnesses run: each input is parsed, read back
// through every accessor, checked and freed. A check that fails in the harness fails the test here.
//
// Also: the list forms of the reader's accessors answer their defaults for indexes outside their list.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <string>
#include <vector>

#define DUV_FUZZ_FAIL(message) ADD_FAILURE() << (message)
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
      for (int shape : {0, -1, 1})
        EXPECT_EQ(0, p.IsValideNode(w.list, index, shape, strCOMPO_SHAPE));
      for (int shape : {0, -1, INT_MAX})
        EXPECT_EQ("", p.GetShapeAttrValue(w.list, index, shape, strSHAPE_ID));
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

}  // namespace
