// The shape repository: which folder it uses, which identifiers it finds, and how it copies shapes out.
#include "DUVKelXMLExportUtils/platform/product/DUVProductPlatform.h"
#include "DUVKelXMLExportUtils/platform/kernel/DUVSystemServices.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::set<std::string> Entries(const std::string& iDir) {
  std::set<std::string> names;
  for (const fs::directory_entry& e : fs::directory_iterator(iDir)) names.insert(e.path().filename().string());
  return names;
}

void WriteAt(const std::string& iPath, const std::string& iContent) {
  fs::create_directories(fs::path(iPath).parent_path());
  FILE* f = std::fopen(iPath.c_str(), "wb");
  ASSERT_NE(nullptr, f) << iPath;
  std::fwrite(iContent.data(), 1, iContent.size(), f);
  std::fclose(f);
}

// Points the repository at a fresh folder of the test's scratch directory; back to the default afterwards.
class ShapeRepositoryTest : public ::testing::Test {
protected:
  void SetUp() override {
    scratch = duvtest::ScratchDir();
    folder = scratch + "/repository";
    out = scratch + "/out";
    fs::create_directories(folder);
    fs::create_directories(out);
    DUVKelWvtRepository::SetRepositoryPath(folder.c_str());
  }
  void TearDown() override {
    DUVKelWvtRepository::SetMeshFileLookup(false);
    DUVKelWvtRepository::Clear();
    DUVKelWvtRepository::SetRepositoryPath("");
  }
  std::string scratch, folder, out;
  DUVKelWvtRepository repository;
};

// Sets an environment variable for one scope.
class ScopedEnv {
public:
  ScopedEnv(const char* iName, const char* iValue) : _name(iName) {
    const char* old = std::getenv(iName);
    _had = old != nullptr;
    if (_had) _old = old;
    if (iValue) setenv(iName, iValue, 1);
    else unsetenv(iName);
  }
  ~ScopedEnv() {
    if (_had) setenv(_name.c_str(), _old.c_str(), 1);
    else unsetenv(_name.c_str());
  }

private:
  std::string _name, _old;
  bool _had = false;
};

TEST_F(ShapeRepositoryTest, FolderComesFromTheSetterThenTheEnvironmentThenTheDefault) {
  const std::string fromEnv = scratch + "/from-env";
  ScopedEnv env("DUVKEL_WVT_REPOSITORY", fromEnv.c_str());
  EXPECT_EQ(folder, DUVKelWvtRepository::GetRepositoryPath().ToStdString());

  DUVKelWvtRepository::SetRepositoryPath("");
  EXPECT_EQ(fromEnv, DUVKelWvtRepository::GetRepositoryPath().ToStdString());
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("E1", "from the environment"));
  EXPECT_EQ("from the environment", duvtest::ReadFile(fromEnv + "/E1.wvt"));

  {
    ScopedEnv unset("DUVKEL_WVT_REPOSITORY", nullptr);
    const std::string defaultFolder = DUVGetTempDirectory().ToStdString() + "/wvt-repository";
    EXPECT_EQ(defaultFolder, DUVKelWvtRepository::GetRepositoryPath().ToStdString());
    ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("D1", "default"));
    EXPECT_EQ("default", duvtest::ReadFile(defaultFolder + "/D1.wvt"));
    DUVUnicodeString path;
    EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("E1", out.c_str(), "e.wvt", path)) << "not that folder";
    ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("D1", out.c_str(), "d.wvt", path));
    EXPECT_EQ("default", duvtest::ReadFile(path.ToStdString()));
  }
  // An empty variable counts as unset.
  ScopedEnv empty("DUVKEL_WVT_REPOSITORY", "");
  EXPECT_EQ(DUVGetTempDirectory().ToStdString() + "/wvt-repository",
            DUVKelWvtRepository::GetRepositoryPath().ToStdString());
}

TEST_F(ShapeRepositoryTest, ShapeIsTheFileOfItsIdentifierCopiedWhole) {
  // Larger than one copy buffer, with NUL bytes.
  std::string content(200000, 'x');
  content[5] = '\0';
  content[150000] = '\0';
  WriteAt(folder + "/Bolt-1.wvt", content);
  DUVUnicodeString path;
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("Bolt-1", out.c_str(), "Bolt.Std.wvt", path));
  EXPECT_EQ(out + "/Bolt.Std.wvt", path.ToStdString());
  EXPECT_EQ(content, duvtest::ReadFile(path.ToStdString()));

  // A retrieval replaces an earlier copy of the same name entirely.
  WriteAt(folder + "/Small.wvt", "small");
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("Small", out.c_str(), "Bolt.Std.wvt", path));
  EXPECT_EQ("small", duvtest::ReadFile(path.ToStdString()));

  // The identifier is the whole base name: "Bolt" is not "Bolt-1", and the file needs its ".wvt".
  WriteAt(folder + "/Bare", "no suffix");
  DUVUnicodeString untouched("untouched");
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("Bolt", out.c_str(), "b.wvt", untouched));
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("Bare", out.c_str(), "b.wvt", untouched));
  EXPECT_EQ("untouched", untouched.ToStdString());
}

TEST_F(ShapeRepositoryTest, ACopyKnowsTheShapeAndTheRepositoryFileItCameFrom) {
  WriteAt(folder + "/Bolt-1.wvt", "bolt");
  WriteAt(folder + "/Nut-1.wvt", "nut");
  DUVUnicodeString path, id("untouched"), source("untouched");
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("Bolt-1", out.c_str(), "Bolt.Body.wvt", path));
  ASSERT_TRUE(DUVKelWvtRepository::SourceOfCopy(path, id, source));
  EXPECT_EQ("Bolt-1", id.ToStdString());
  EXPECT_EQ(folder + "/Bolt-1.wvt", source.ToStdString());

  // A later copy to the same path is what the path holds now; a failed one leaves nothing known.
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("Nut-1", out.c_str(), "Bolt.Body.wvt", path));
  ASSERT_TRUE(DUVKelWvtRepository::SourceOfCopy(path, id, source));
  EXPECT_EQ("Nut-1", id.ToStdString());
  EXPECT_EQ(folder + "/Nut-1.wvt", source.ToStdString());
  DUVUnicodeString missing;
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("Gone", out.c_str(), "Gone.Body.wvt", missing));

  // Files the repository did not copy, the repository file itself included, are not copies.
  for (const std::string& other : {out + "/Gone.Body.wvt", folder + "/Bolt-1.wvt", std::string()}) {
    SCOPED_TRACE(other);
    id = "untouched";
    source = "untouched";
    EXPECT_FALSE(DUVKelWvtRepository::SourceOfCopy(other.c_str(), id, source));
    EXPECT_EQ("untouched", id.ToStdString());
    EXPECT_EQ("untouched", source.ToStdString());
  }
}

TEST_F(ShapeRepositoryTest, IdentifiersThatCouldNameAnythingElseAreNotFound) {
  WriteAt(scratch + "/secret.wvt", "outside");
  WriteAt(folder + "/sub/inner.wvt", "inner");
  WriteAt(folder + "/good.wvt", "good");
  ASSERT_EQ(0, symlink((scratch + "/secret.wvt").c_str(), (folder + "/out-link.wvt").c_str()));
  ASSERT_EQ(0, symlink("../secret.wvt", (folder + "/rel-link.wvt").c_str()));
  ASSERT_EQ(0, symlink("good.wvt", (folder + "/in-link.wvt").c_str()));
  fs::create_directories(folder + "/dir.wvt");
  ASSERT_EQ(0, mkfifo((folder + "/fifo.wvt").c_str(), 0600));

  const std::string secretNoSuffix = scratch + "/secret";
  // malformed: the identifier itself is refused (Store answers E_INVALIDARG); otherwise only its file is wrong.
  struct Case {
    const char* what;
    DUVUnicodeString id;
    bool malformed;
  } cases[] = {
      {"empty", "", true},
      {"dot", ".", true},
      {"dot dot", "..", true},
      {"parent", "../secret", true},
      {"absolute", secretNoSuffix.c_str(), true},
      {"sub folder", "sub/inner", true},
      {"back slash", "sub\\inner", true},
      {"newline", "good\n", true},
      {"tab", "go\tod", true},
      {"delete character", "good\x7f", true},
      {"NUL cut", DUVUnicodeString("good\0/../../secret", 18), true},
      {"link leading out (absolute)", "out-link", false},
      {"link leading out (relative)", "rel-link", false},
      {"directory", "dir", false},
      {"FIFO", "fifo", false},
      {"missing", "absent", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DUVUnicodeString path("untouched");
    EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository(c.id, out.c_str(), "copy.wvt", path));
    EXPECT_EQ("untouched", path.ToStdString());
    if (c.malformed) {
      EXPECT_EQ(E_INVALIDARG, DUVKelWvtRepository::Store(c.id, "x"));
    }
  }
  EXPECT_TRUE(Entries(out).empty());
  EXPECT_EQ("outside", duvtest::ReadFile(scratch + "/secret.wvt"));

  // A link that stays inside the folder is followed.
  DUVUnicodeString path;
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("in-link", out.c_str(), "copy.wvt", path));
  EXPECT_EQ("good", duvtest::ReadFile(path.ToStdString()));
}

TEST_F(ShapeRepositoryTest, MeshFilesAreFoundByIdentifierWhenAsked) {
  // Each file holds its own name, so that the copy tells which one was taken.
  for (const char* name : {"plain.stl", "both.wvt", "both.stl", "order.off", "order.obj", "upper.PLY", "cases.STL",
                           "cases.stl", "mixed.Stl", "mixed.obj", "spelled.oBj", "other.step", "linked.obj"})
    WriteAt(folder + "/" + name, name);
  WriteAt(scratch + "/outside.stl", "outside");
  ASSERT_EQ(0, symlink((scratch + "/outside.stl").c_str(), (folder + "/linked.stl").c_str()));
  fs::create_directories(folder + "/dir.stl");

  struct Case {
    const char* id;
    const char* withoutLookup;  // the file taken, "" for none
    const char* withLookup;
  } cases[] = {
      {"plain", "", "plain.stl"},
      {"both", "both.wvt", "both.wvt"},  // ".wvt" first
      {"order", "", "order.obj"},        // then .stl, .obj, .ply, .off
      {"upper", "", "upper.PLY"},        // in upper case too
      {"cases", "", "cases.stl"},        // lower case before upper case
      {"mixed", "", "mixed.obj"},        // other spellings after every lower and upper case one
      {"spelled", "", "spelled.oBj"},    // but found
      {"other", "", ""},                 // no other extension
      {"linked", "", ""},                // the first that exists decides: a link leading out is not found
      {"dir", "", ""},                   // nor is a directory
      {"plain.stl", "", ""},             // the identifier is the name without extension
  };
  for (const bool lookup : {false, true}) {
    DUVKelWvtRepository::SetMeshFileLookup(lookup);
    for (const Case& c : cases) {
      const std::string expected = lookup ? c.withLookup : c.withoutLookup;
      SCOPED_TRACE(std::string(c.id) + (lookup ? " with the lookup" : " without it"));
      DUVUnicodeString path("untouched");
      if (expected.empty()) {
        EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository(c.id, out.c_str(), "copy.wvt", path));
        EXPECT_EQ("untouched", path.ToStdString());
        continue;
      }
      ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository(c.id, out.c_str(), "copy.wvt", path));
      EXPECT_EQ(out + "/copy.wvt", path.ToStdString());
      EXPECT_EQ(expected, duvtest::ReadFile(path.ToStdString()));
      // Messages name the file the shape came from.
      DUVUnicodeString id, source;
      ASSERT_TRUE(DUVKelWvtRepository::SourceOfCopy(path, id, source));
      EXPECT_EQ(c.id, id.ToStdString());
      EXPECT_EQ(folder + "/" + expected, source.ToStdString());
    }
  }
}

TEST_F(ShapeRepositoryTest, CopyLandsInTheDirectoryOrNowhere) {
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "shape"));
  struct Case {
    const char* what;
    DUVUnicodeString fileName;
  } refused[] = {{"empty", ""}, {"dot", "."}, {"dot dot", ".."}};
  for (const Case& c : refused) {
    SCOPED_TRACE(c.what);
    DUVUnicodeString path("untouched");
    EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", out.c_str(), c.fileName, path));
    EXPECT_EQ("untouched", path.ToStdString());
  }
  // NUL and DEL are made harmless like the other control characters.
  DUVUnicodeString path;
  const DUVUnicodeString controlled("a\0/..\x7f.wvt", 10);
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("S1", out.c_str(), controlled, path));
  EXPECT_EQ(out + "/a__.._.wvt", path.ToStdString());
  EXPECT_EQ((std::set<std::string>{"a__.._.wvt"}), Entries(out));

  // A target that is not a regular file is left alone.
  fs::create_directories(out + "/busy.wvt");
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", out.c_str(), "busy.wvt", path));
  EXPECT_TRUE(fs::is_directory(out + "/busy.wvt"));
  // Neither a missing directory nor a file standing for one is written to.
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", (out + "/a__.._.wvt").c_str(), "x.wvt", path));
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", "", "x.wvt", path));
}

TEST_F(ShapeRepositoryTest, CopyOntoTheShapeItselfKeepsIt) {
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("Self", "keep me"));
  DUVUnicodeString path;
  ASSERT_EQ(S_OK, repository.RetrieveWvtFromRepository("Self", folder.c_str(), "Self.wvt", path));
  EXPECT_EQ(folder + "/Self.wvt", path.ToStdString());
  EXPECT_EQ("keep me", duvtest::ReadFile(folder + "/Self.wvt"));
}

TEST_F(ShapeRepositoryTest, StoreReplacesWholeAndClearRemovesOnlyWhatItStored) {
  WriteAt(folder + "/Placed.wvt", "placed by hand");
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "first"));
  ASSERT_EQ(S_OK, DUVKelWvtRepository::Store("S1", "second"));
  EXPECT_EQ("second", duvtest::ReadFile(folder + "/S1.wvt"));
  EXPECT_EQ((std::set<std::string>{"Placed.wvt", "S1.wvt"}), Entries(folder)) << "no temporary file left";

  DUVKelWvtRepository::Clear();
  EXPECT_EQ((std::set<std::string>{"Placed.wvt"}), Entries(folder));
  DUVUnicodeString path;
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S1", out.c_str(), "x.wvt", path));
  EXPECT_EQ(S_OK, repository.RetrieveWvtFromRepository("Placed", out.c_str(), "x.wvt", path));

  // A folder that cannot be made is a failure, not a silent loss.
  DUVKelWvtRepository::SetRepositoryPath((scratch + "/no/such/folder").c_str());
  EXPECT_EQ(E_FAIL, DUVKelWvtRepository::Store("S2", "lost?"));
  // A missing folder finds nothing.
  EXPECT_EQ(E_FAIL, repository.RetrieveWvtFromRepository("S2", out.c_str(), "x.wvt", path));
}

}  // namespace
