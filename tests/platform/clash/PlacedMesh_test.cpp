// Placed meshes of products and their glTF files: world coordinates under each kind of placement, shape files that
// cannot be read, files read back with assimp, and fault points.
#include "../../clash/ClashSession.h"
#include "DUVKelXMLExportUtils/platform/clash/DUVPlacedMesh.h"
#include "DUVKelXMLExportUtils/platform/product/DUVShapeRepository.h"

#include <assimp/Importer.hpp>
#include <assimp/mesh.h>
#include <assimp/scene.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <ostream>
#include <set>
#include <string>
#include <sys/stat.h>
#include <vector>

using namespace clashtest;

namespace {

// A point of a mesh, rounded to 1e-4 so that single precision and a turn by six decimals compare equal.
using Key = std::array<long long, 3>;
// Scales each coordinate by 1e4 and rounds to the nearest integer, so points within the same 1e-4
// step get equal keys. For example, 0.866025 gives 8660.25, which rounds to 8660.
Key KeyOf(double x, double y, double z) {
  return {std::llround(x * 1e4), std::llround(y * 1e4), std::llround(z * 1e4)};
}

// iPoint placed by the 12 coefficients: x' = c0*x + c3*y + c6*z + c9, and so on.
Key Placed(const Placement& c, const V3& p) {
  // Reads the placement column by column: c[0..2], c[3..5] and c[6..8] are the images of the x, y
  // and z axes, and c[9..11] is the translation. With At(5, -2, 1.5), the point (1, 2, 3) goes to
  // (6, 0, 4.5), whose key is {60000, 0, 45000}.
  return KeyOf(c[0] * p[0] + c[3] * p[1] + c[6] * p[2] + c[9], c[1] * p[0] + c[4] * p[1] + c[7] * p[2] + c[10],
               c[2] * p[0] + c[5] * p[1] + c[8] * p[2] + c[11]);
}

// Each triangle as its three corners, turned to start at the least corner (the winding kept).
using Corners = std::array<Key, 3>;
// Rotating keeps the cyclic order of the corners. The same triangle listed from another corner
// then compares equal, but a triangle with reversed winding does not, so orientation is still
// checked. min_element compares the keys lexicographically.
Corners Turned(Corners c) {
  std::rotate(c.begin(), std::min_element(c.begin(), c.end()), c.end());
  return c;
}

// A multiset keeps duplicates, so two identical triangles must appear twice on both sides of a
// comparison.
std::multiset<Corners> TrianglesOf(const DUVPlacedMesh& iMesh) {
  std::multiset<Corners> out;
  const auto at = [&](std::uint32_t v) {
    return KeyOf(iMesh.positions[3 * v], iMesh.positions[3 * v + 1], iMesh.positions[3 * v + 2]);
  };
  // The t + 2 bound stops before a trailing incomplete triple instead of reading past the index
  // vector.
  for (std::size_t t = 0; t + 2 < iMesh.triangles.size(); t += 3)
    out.insert(Turned({at(iMesh.triangles[t]), at(iMesh.triangles[t + 1]), at(iMesh.triangles[t + 2])}));
  return out;
}

// The file is read without triangulation, so faces with other than three indices are skipped
// rather than split.
std::multiset<Corners> TrianglesOf(const aiMesh& iMesh) {
  std::multiset<Corners> out;
  const auto at = [&](unsigned v) { return KeyOf(iMesh.mVertices[v].x, iMesh.mVertices[v].y, iMesh.mVertices[v].z); };
  for (unsigned f = 0; f < iMesh.mNumFaces; ++f) {
    const aiFace& face = iMesh.mFaces[f];
    if (face.mNumIndices == 3) out.insert(Turned({at(face.mIndices[0]), at(face.mIndices[1]), at(face.mIndices[2])}));
  }
  return out;
}

// The triangles of the boxes placed by iPlacement, as the test works them out.
std::multiset<Corners> ExpectedTriangles(const std::vector<std::pair<V3, V3>>& iBoxes, const Placement& iPlacement) {
  std::multiset<Corners> out;
  for (const auto& box : iBoxes) {
    // Builds the same box mesh that BoxStl writes, so the expected corners and winding match the
    // file the product reads.
    const duvtest::Mesh mesh = duvtest::BoxMesh(box.first, box.second);
    for (const std::array<int, 3>& t : mesh.triangles)
      out.insert(Turned({Placed(iPlacement, mesh.vertices[t[0]]), Placed(iPlacement, mesh.vertices[t[1]]),
                         Placed(iPlacement, mesh.vertices[t[2]])}));
  }
  return out;
}

// The volume the triangles enclose (positive when they face outwards).
double SignedVolume(const DUVPlacedMesh& iMesh) {
  // Sums a·(b×c)/6 over the triangles, as the divergence theorem allows for a closed surface. A
  // mirror reverses every winding, so the unit box stretched to 1×2×3 yields -6 instead of 6.
  double volume = 0;
  for (std::size_t t = 0; t + 2 < iMesh.triangles.size(); t += 3) {
    const float* a = &iMesh.positions[3 * iMesh.triangles[t]];
    const float* b = &iMesh.positions[3 * iMesh.triangles[t + 1]];
    const float* c = &iMesh.positions[3 * iMesh.triangles[t + 2]];
    // Each float is widened to double before it is multiplied, so products of large coordinates
    // keep their precision.
    volume += (a[0] * (double(b[1]) * c[2] - double(b[2]) * c[1]) - a[1] * (double(b[0]) * c[2] - double(b[2]) * c[0]) +
               a[2] * (double(b[0]) * c[1] - double(b[1]) * c[0])) /
              6;
  }
  return volume;
}

DUVPlacedMesh MeshOf(const DUVProduct_var& iProduct) {
  DUVPlacedMesh mesh;
  // Starts with a non-empty message, so the check below proves that a successful call clears it.
  DUVUnicodeString message("not emptied");
  EXPECT_EQ(S_OK, DUVGetPlacedMesh(DUVIProduct_var(iProduct).Get(), mesh, message));
  EXPECT_EQ("", message.ToStdString());
  return mesh;
}

// --- Placed meshes ---

struct PlacementCase {
  const char* name;
  std::vector<std::pair<V3, V3>> boxes;
  Placement placement;
  // Equals the box volume times the determinant of the placement's 3×3 part. For example,
  // stretching the 1×2×3 box by 2 along x gives 12.
  double volume;  // the placed boxes' volume, negative for a mirror
};

// gtest prints a parameter through this overload, so failures are labelled with the case name
// instead of raw bytes.
void PrintTo(const PlacementCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class PlacedMeshes : public ::testing::TestWithParam<PlacementCase> {};

TEST_P(PlacedMeshes, AreTheShapesTrianglesAtTheirWorldCoordinates) {
  const PlacementCase& c = GetParam();
  Session session;
  DUVProduct_var product = session.Product("A", "P-A", {}, c.placement);
  for (std::size_t k = 0; k < c.boxes.size(); ++k) {
    DUVBaseUnknown_var rep;
    // Writes each box to its own STL file, so every box becomes a separate shape of the same
    // product.
    const std::string path = PutFile("box" + std::to_string(k) + ".stl", BoxStl(c.boxes[k].first, c.boxes[k].second));
    ASSERT_EQ(S_OK, DUVIProduct_var(product)->AddShapeRepresentation("wvt", path.c_str(),
                                                                     ("Box" + std::to_string(k)).c_str(), rep, 1));
  }
  const DUVPlacedMesh mesh = MeshOf(product);
  // Each box: its 8 corners (equal vertices of a file merged) and 12 triangles, shape after shape.
  ASSERT_EQ(3 * 8 * c.boxes.size(), mesh.positions.size());
  ASSERT_EQ(3 * 12 * c.boxes.size(), mesh.triangles.size());
  for (std::size_t t = 0; t < mesh.triangles.size(); ++t) {
    // 36 indexes (12 triangles × 3) per shape. Triangle index t belongs to shape t / 36, whose
    // vertices occupy [8·shape, 8·shape + 8), so no shape's triangles may point into another
    // shape's vertices.
    const std::uint32_t shape = static_cast<std::uint32_t>(t / 36);
    EXPECT_GE(mesh.triangles[t], 8 * shape) << "triangle index " << t;
    EXPECT_LT(mesh.triangles[t], 8 * (shape + 1)) << "triangle index " << t;
  }
  EXPECT_EQ(ExpectedTriangles(c.boxes, c.placement), TrianglesOf(mesh));
  EXPECT_NEAR(c.volume, SignedVolume(mesh), 1e-4);
}

// These values are not exactly orthonormal: 0.866025² + 0.5² = 0.99999930…. The
// TurnAboutXWithSixDecimals case checks that they still place the corners within the 1e-4 key
// step.
const double kCos30 = 0.866025, kSin30 = 0.5;  // six decimals, as exchange documents print them
// The name generator turns each case name into the test name, so names must stay unique and
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Boxes, PlacedMeshes,
    ::testing::Values(
        PlacementCase{"Identity", {{{0, 0, 0}, {1, 2, 3}}}, At(0, 0, 0), 6},
        PlacementCase{"Translated", {{{0, 0, 0}, {1, 2, 3}}}, At(5, -2, 1.5), 6},
        PlacementCase{"QuarterTurnAndTranslation", {{{0, 0, 0}, {1, 2, 3}}}, QuarterTurnZ(10, 20, 30), 6},
        // Within 1e-4 of a rotation: placed by the nearest rotation, which moves no corner by 1e-5.
        PlacementCase{"TurnAboutXWithSixDecimals",
                      {{{-1, -1, -1}, {1, 1, 1}}},
                      {1, 0, 0, 0, kCos30, kSin30, 0, -kSin30, kCos30, 0, 0, 7},
                      8},
        PlacementCase{"StretchedAlongX", {{{0, 0, 0}, {1, 2, 3}}}, {2, 0, 0, 0, 1, 0, 0, 0, 1, 1, 1, 1}, 12},
        PlacementCase{"Mirrored", {{{0, 0, 0}, {1, 2, 3}}}, {-1, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, -6},
        PlacementCase{"TwoShapes", {{{0, 0, 0}, {1, 1, 1}}, {{3, 0, 0}, {4, 2, 1}}}, QuarterTurnZ(0, 0, 5), 3}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

TEST(PlacedMeshes, OfAProductWithoutShapesIsEmpty) {
  Session session;
  DUVPlacedMesh mesh;
  // Starts with a non-empty mesh, so the test shows that a product without shapes empties it
  // rather than leaving it as it was.
  mesh.positions = {1, 2, 3};
  mesh.triangles = {0, 0, 0};
  DUVUnicodeString message;
  EXPECT_EQ(S_OK, DUVGetPlacedMesh(DUVIProduct_var(session.Product("Bare", nullptr, {})).Get(), mesh, message));
  EXPECT_TRUE(mesh.positions.empty());
  EXPECT_TRUE(mesh.triangles.empty());
}

// --- What cannot be placed ---

struct RefusalCase {
  const char* name;
  // Makes the product's trouble; answers what the message must name (and, when not empty, what it must not).
  std::function<std::pair<std::string, std::string>(Session&, DUVProduct_var&)> make;
  std::string reason;  // what the message must also say
};

void PrintTo(const RefusalCase& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class PlacedMeshRefusals : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(PlacedMeshRefusals, FailWithAMessageNamingTheFileAndLeaveTheMeshAlone) {
  const RefusalCase& c = GetParam();
  Session session;
  // The product already has a readable cube. A failure must therefore come from what make adds,
  // and the message must still name only the bad part.
  DUVProduct_var product = session.Product("Guard", "P-G", {Cube(0, 0, 0)});
  const std::pair<std::string, std::string> names = c.make(session, product);
  DUVPlacedMesh mesh;
  // Filled before the call so the test can show that a failed call leaves the positions untouched.
  mesh.positions = {1, 2, 3};
  DUVUnicodeString message;
  EXPECT_EQ(E_FAIL, DUVGetPlacedMesh(DUVIProduct_var(product).Get(), mesh, message));
  const std::string text = message.ToStdString();
  EXPECT_NE(std::string::npos, text.find("product 'Guard': ")) << text;
  EXPECT_NE(std::string::npos, text.find(names.first)) << text;
  if (!names.second.empty()) {
    EXPECT_EQ(std::string::npos, text.find(names.second)) << text;
  }
  EXPECT_NE(std::string::npos, text.find(c.reason)) << text;
  EXPECT_EQ(std::vector<float>({1, 2, 3}), mesh.positions);
  EXPECT_TRUE(mesh.triangles.empty());
}

std::pair<std::string, std::string> AddShape(DUVProduct_var& ioProduct, const std::string& iPath) {
  DUVBaseUnknown_var rep;
  EXPECT_EQ(S_OK, DUVIProduct_var(ioProduct)->AddShapeRepresentation("wvt", iPath.c_str(), "Cover", rep, 1));
  // The expected prefix quotes the shape name and gives the file path as registered.
  return {"shape \"Cover\" in " + iPath + ": ", ""};
}

INSTANTIATE_TEST_SUITE_P(
    ShapeFiles, PlacedMeshRefusals,
    ::testing::Values(
        RefusalCase{"Malformed",
                    [](Session&, DUVProduct_var& p) { return AddShape(p, PutFile("cover.stl", "not a mesh")); },
                    "line 1: \"solid\" (the start of a text STL) expected, found 'not'"},
        RefusalCase{"Missing",
                    [](Session&, DUVProduct_var& p) {
                      // The file exists while the shape is added and is removed afterwards, so
                      // adding succeeds and only the later read fails with the system's "No such
                      // file or directory".
                      const std::string path = PutFile("cover.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
                      std::pair<std::string, std::string> names = AddShape(p, path);
                      EXPECT_EQ(0, std::remove(path.c_str()));
                      return names;
                    },
                    "No such file or directory"},
        RefusalCase{"NoTriangle",
                    [](Session&, DUVProduct_var& p) { return AddShape(p, PutFile("cover.obj", "v 0 0 0\n")); },
                    "no triangle"},
        // A private copy of the shape repository: the message names the repository file, not the copy.
        RefusalCase{"RepositoryCopy",
                    [](Session&, DUVProduct_var& p) -> std::pair<std::string, std::string> {
                      // Both folders are created freshly under the test directory. mkdir returns 0
                      // only if a folder did not exist before.
                      const std::string repository = TestDir() + "/repository", copies = TestDir() + "/copies";
                      EXPECT_EQ(0, mkdir(repository.c_str(), 0700));
                      EXPECT_EQ(0, mkdir(copies.c_str(), 0700));
                      DUVKelWvtRepository::SetRepositoryPath(repository.c_str());
                      // Stores text that is not a mesh, so reading the retrieved copy fails with
                      // the same STL message as the Malformed case.
                      EXPECT_EQ(S_OK, DUVKelWvtRepository::Store("shp-cover", "not a mesh"));
                      DUVUnicodeString copy;
                      EXPECT_EQ(S_OK, DUVKelWvtRepository().RetrieveWvtFromRepository("shp-cover", copies.c_str(),
                                                                                      "Guard.Cover.stl", copy));
                      DUVKelWvtRepository::SetRepositoryPath("");
                      DUVBaseUnknown_var rep;
                      EXPECT_EQ(S_OK, DUVIProduct_var(p)->AddShapeRepresentation("wvt", copy, "Cover", rep, 1));
                      // The message must name the repository file, built from the repository
                      // folder and the stored key with ".wvt". The copy's path is returned as the
                      // text that must not appear.
                      return {"shape \"shp-cover\" (Cover) in " + repository + "/shp-cover.wvt: ", copy.ToStdString()};
                    },
                    "line 1: \"solid\" (the start of a text STL) expected, found 'not'"},
        RefusalCase{"SingularPosition",
                    [](Session&, DUVProduct_var& p) -> std::pair<std::string, std::string> {
                      // The third column is all zero, so every z is flattened and the 3×3 part has
                      // determinant 0, which the message must call singular.
                      const Placement flat = {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
                      DUVIMovable_var(p)->SetPosition(DUVMathTransformation(flat.data()));
                      return {"position", ""};
                    },
                    "singular"}),
    [](const ::testing::TestParamInfo<RefusalCase>& info) { return std::string(info.param.name); });

TEST(PlacedMeshes, RefuseWhatIsNotAProduct) {
  Session session;
  DUVPlacedMesh mesh;
  DUVUnicodeString message;
  // A null product is an invalid argument rather than a failed read, and a message must still be
  // given.
  EXPECT_EQ(E_INVALIDARG, DUVGetPlacedMesh(nullptr, mesh, message));
  EXPECT_FALSE(message.ToStdString().empty());
}

// --- glTF files ---

// The file at iPath read back with assimp (nothing joined or changed on the way in).
struct ReadBack {
  Assimp::Importer importer;
  const aiScene* scene = nullptr;
  // Flags 0 means no post-processing, so the vertices and faces are compared exactly as the writer
  // stored them. scene is null if assimp could not read the file; GetErrorString then gives the
  // reason.
  explicit ReadBack(const std::string& iPath) { scene = importer.ReadFile(iPath, 0); }
  // The node named iName under the root (null when none).
  const aiNode* Node(const std::string& iName) const {
    // FindNode searches the whole tree, so the check on the next line also rejects a matching node
    // nested deeper than the root's children.
    const aiNode* node = scene ? scene->mRootNode->FindNode(iName.c_str()) : nullptr;
    return node && node->mParent == scene->mRootNode ? node : nullptr;
  }
};

TEST(GltfFiles, HoldOneNamedNodePerMeshWithItsTrianglesAtTheirCoordinates) {
  Session session;
  const DUVPlacedMesh bolt = MeshOf(session.Product("Bolt", "P-1", {Cube(0, 0, 0, 2)}, QuarterTurnZ(10, 0, 0)));
  const DUVPlacedMesh nut =
      MeshOf(session.Product("Nut", "P-2", {{V3{0, 0, 0}, V3{1, 2, 3}}, Cube(5, 5, 5)}, At(-1, -2, -3), true));
  // A mesh with no positions must still produce a named node that holds no mesh.
  const DUVPlacedMesh empty;
  const std::string path = TestDir() + "/pair.glb";
  DUVUnicodeString message("not emptied");
  ASSERT_EQ(S_OK, DUVWriteGltf({bolt, nut, empty}, {"Bolt (P-1)", "Nut (P-2)", "Bare"}, path, message));
  EXPECT_EQ("", message.ToStdString());
  // A binary glTF file: the buffer inside it.
  EXPECT_EQ(0u, duvtest::ReadFile(path).rfind("glTF", 0));

  ReadBack file(path);
  ASSERT_NE(nullptr, file.scene) << file.importer.GetErrorString();
  ASSERT_EQ(3u, file.scene->mRootNode->mNumChildren);
  const char* names[] = {"Bolt (P-1)", "Nut (P-2)", "Bare"};
  // The nodes must follow the order of the meshes passed in, including the empty one.
  for (unsigned k = 0; k < 3; ++k) EXPECT_EQ(names[k], std::string(file.scene->mRootNode->mChildren[k]->mName.C_Str()));
  struct Expected {
    const char* name;
    const DUVPlacedMesh* mesh;
    unsigned vertices, faces;
  };
  // The vertex counts show that the writer neither merges nor duplicates vertices: 8 per box, so
  // 16 and 24 faces for the nut's two boxes.
  for (const Expected& e : {Expected{"Bolt (P-1)", &bolt, 8, 12}, Expected{"Nut (P-2)", &nut, 16, 24}}) {
    SCOPED_TRACE(e.name);
    const aiNode* node = file.Node(e.name);
    ASSERT_NE(nullptr, node);
    ASSERT_EQ(1u, node->mNumMeshes);
    const aiMesh& mesh = *file.scene->mMeshes[node->mMeshes[0]];
    EXPECT_EQ(e.vertices, mesh.mNumVertices);
    EXPECT_EQ(e.faces, mesh.mNumFaces);
    // Positions are compared after rounding to 1e-4, so the float values written to the file must
    // round to the same keys as the placed mesh.
    EXPECT_EQ(TrianglesOf(*e.mesh), TrianglesOf(mesh));
  }
  EXPECT_EQ(0u, file.Node("Bare")->mNumMeshes);
}

TEST(GltfFiles, ReplaceAnEarlierFileWhole) {
  Session session;
  const DUVPlacedMesh box = MeshOf(session.Product("Box", nullptr, {Cube(0, 0, 0)}));
  // The path holds unrelated bytes first. Reading the result as glTF shows the writer truncates
  // the file rather than writing over part of it.
  const std::string path = PutFile("box.glb", "an earlier file");
  DUVUnicodeString message;
  ASSERT_EQ(S_OK, DUVWriteGltf({box}, {"Box"}, path, message));
  ReadBack file(path);
  ASSERT_NE(nullptr, file.Node("Box")) << file.importer.GetErrorString();
}

struct WriteRefusal {
  const char* name;
  std::vector<DUVPlacedMesh> meshes;
  std::vector<std::string> names;
  bool unwritable;  // written into a folder that does not exist
  HRESULT result;
  std::string message;  // what the message must say
};

void PrintTo(const WriteRefusal& iCase, std::ostream* oStream) { *oStream << iCase.name; }

class GltfRefusals : public ::testing::TestWithParam<WriteRefusal> {};

TEST_P(GltfRefusals, AnswerWhyAndWriteNothing) {
  const WriteRefusal& c = GetParam();
  // The folder "missing" is never created, so opening the output file fails and the system error
  // appears in the message.
  const std::string path = TestDir() + (c.unwritable ? "/missing/out.glb" : "/out.glb");
  DUVUnicodeString message;
  EXPECT_EQ(c.result, DUVWriteGltf(c.meshes, c.names, path, message));
  const std::string text = message.ToStdString();
  EXPECT_NE(std::string::npos, text.find(c.message)) << text;
  if (c.unwritable) {
    // The path must appear in single quotes, so it can be told apart from the surrounding words.
    EXPECT_NE(std::string::npos, text.find("'" + path + "'")) << text;
  }
  // Every refusal, whether it is a bad argument, a bad mesh or an unwritable path, must leave no
  // file behind, not even a partial one.
  EXPECT_FALSE(duvtest::FileExists(path));
}

DUVPlacedMesh Triangle(std::vector<float> iPositions, std::vector<std::uint32_t> iTriangles) {
  DUVPlacedMesh mesh;
  mesh.positions = std::move(iPositions);
  mesh.triangles = std::move(iTriangles);
  return mesh;
}

// Nine floats make three vertices (indexes 0 to 2). Index 3, eight floats (not a multiple of 3),
// two indexes (not a multiple of 3) and a NaN are each refused with E_FAIL. Only a mismatch
// between mesh and name counts gives E_INVALIDARG.
INSTANTIATE_TEST_SUITE_P(
    Meshes, GltfRefusals,
    ::testing::Values(
        WriteRefusal{"UnwritablePath",
                     {Triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2})},
                     {"T"},
                     true,
                     E_FAIL,
                     "cannot be written (No such file or directory)"},
        WriteRefusal{
            "NamesAndMeshesDiffer", {Triangle({}, {})}, {"A", "B"}, false, E_INVALIDARG, "1 meshes but 2 names"},
        WriteRefusal{"IndexBeyondTheVertices",
                     {Triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 3})},
                     {"T"},
                     false,
                     E_FAIL,
                     "mesh 'T': a triangle names vertex 3 of 3"},
        WriteRefusal{"IncompleteVertex",
                     {Triangle({0, 0, 0, 1, 0, 0, 0, 1}, {0, 1, 2})},
                     {"T"},
                     false,
                     E_FAIL,
                     "mesh 'T': 8 coordinates"},
        WriteRefusal{"IncompleteTriangle",
                     {Triangle({0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1})},
                     {"T"},
                     false,
                     E_FAIL,
                     "mesh 'T': 2 vertex indexes"},
        WriteRefusal{"CoordinateNotFinite",
                     {Triangle({0, 0, 0, 1, 0, 0, 0, std::nanf(""), 0}, {0, 1, 2})},
                     {"T"},
                     false,
                     E_FAIL,
                     "mesh 'T': a coordinate is not a finite number"}),
    [](const ::testing::TestParamInfo<WriteRefusal>& info) { return std::string(info.param.name); });

// --- Fault points ---

// Every fault point reached fails or raises in turn: a run that fails writes no file, one that goes on (a product
// read without its alias, say) writes it whole; the points of the two functions themselves always stop the run.
TEST(PlacedMeshFaults, EachFaultPointStopsTheRunOrLetsItWriteTheWholeFile) {
  FaultGuard guard;
  Session session;
  DUVProduct_var product = session.Product("Box", nullptr, {Cube(0, 0, 0)});
  const std::string path = TestDir() + "/box.glb";
  // Returns false without writing when the mesh cannot be built, and true only when both the mesh
  // and the file succeed.
  const auto run = [&]() {
    DUVPlacedMesh mesh;
    DUVUnicodeString message;
    if (FAILED(DUVGetPlacedMesh(DUVIProduct_var(product).Get(), mesh, message))) return false;
    return SUCCEEDED(DUVWriteGltf({mesh}, {"Box"}, path, message));
  };
  // Records the fault points a clean run reaches. That run must succeed, so every recorded point
  // lies on a path that normally completes.
  const std::vector<std::string> points = duvtest::RecordFaultPoints([&]() { EXPECT_TRUE(run()); });
  EXPECT_NE(points.end(), std::find(points.begin(), points.end(), "DUVGetPlacedMesh"));
  EXPECT_NE(points.end(), std::find(points.begin(), points.end(), "DUVWriteGltf"));
  // Removes the file written by the recording run, so each faulted run starts with no file and any
  // file found afterwards is its own.
  ASSERT_EQ(0, std::remove(path.c_str()));
  for (DUVFaultMode mode : {DUVFaultMode::Fail, DUVFaultMode::Raise})
    duvtest::ForEachFaultPoint(points, mode, [&](const duvtest::FaultPoint& iPoint) {
      bool written = false, raised = false;
      // Runs with this point set to fail or raise according to mode. A raised DUVError is caught
      // so the file checks below still run.
      iPoint.Run([&]() {
        try {
          written = run();
        } catch (const DUVError&) {
          raised = true;
        }
      });
      // The functions' own entry points must always stop the run: nothing is written, and an
      // exception is raised exactly in Raise mode.
      if (iPoint.name == "DUVGetPlacedMesh" || iPoint.name == "DUVWriteGltf") {
        EXPECT_FALSE(written);
        EXPECT_EQ(mode == DUVFaultMode::Raise, raised);
      }
      // A file that was written must read back whole. It is removed so the next point again starts
      // without a file.
      if (written) {
        ReadBack file(path);
        EXPECT_NE(nullptr, file.Node("Box")) << file.importer.GetErrorString();
        EXPECT_EQ(0, std::remove(path.c_str()));
      } else {
        EXPECT_FALSE(duvtest::FileExists(path));
      }
    });
}

}  // namespace
