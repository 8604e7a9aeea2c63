// The clash service's geometry on real meshes: shape files, placements, clashes, contacts and containments.
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "Meshes.h"
#include "TestSupport.h"
#include "geometry/DUVClashGeometry.h"
#include "geometry/DUVMeshReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <limits>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

// assimp 5.2's ASCII STL loader loses the meshes it has started (about 2.5 KB) when it gives up on a malformed file:
// it throws past them. The reader can only report the error, so leak checking of this program forgives leaks made
// inside assimp; leaks of the library's own allocations are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

namespace {

using Kind = DUVInterferenceKind;
using Position = std::array<double, 12>;

using duvtest::WriteFileIn;

struct V3 {
  double x, y, z;
};

duvtest::Point3 P(V3 iPoint) { return {iPoint.x, iPoint.y, iPoint.z}; }

// An axis-aligned box as Wavefront OBJ: 8 vertices, 12 triangles.
std::string BoxObj(V3 lo, V3 hi) { return duvtest::ObjText(duvtest::BoxMesh(P(lo), P(hi))); }

// The same box with each face cut into n x n quadrilaterals: 12 n^2 triangles.
std::string FineBoxObj(V3 lo, V3 hi, int n) { return duvtest::ObjText(duvtest::GridBoxQuads(P(lo), P(hi), n)); }

// The same box as OFF or ASCII PLY (0-based quadrilaterals).
std::string BoxOffOrPly(V3 lo, V3 hi, bool iPly) {
  const duvtest::PolygonMesh box = duvtest::BoxQuads(P(lo), P(hi));
  return iPly ? duvtest::PlyText(box) : duvtest::OffText(box);
}

// The same box as binary PLY (float coordinates, quadrilaterals with an unsigned char count), either byte order.
std::string BoxBinaryPly(V3 lo, V3 hi, bool iBigEndian) {
  duvtest::PlyForm form;
  form.encoding = iBigEndian ? duvtest::PlyEncoding::BinaryBigEndian : duvtest::PlyEncoding::BinaryLittleEndian;
  form.comment = "a box";
  return duvtest::PlyText(duvtest::BoxQuads(P(lo), P(hi)), form);
}

// Every "\n" of iText as "\r\n".
std::string WithCrLf(const std::string& iText) {
  std::string out;
  for (char c : iText) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

// The same box as ASCII STL: twelve facets, each with its outward normal (as real files have: the corners then
// differ from one facet to the next).
std::string BoxStl(V3 lo, V3 hi) { return duvtest::StlText(duvtest::BoxMesh(P(lo), P(hi))); }

// A sphere of radius r at the origin, as OBJ: `rings` latitude bands of `segments` segments.
std::string SphereObj(double r, int rings, int segments) {
  return duvtest::ObjText(duvtest::SphereMesh(r, rings, segments));
}

Position At(double x, double y, double z) { return {1, 0, 0, 0, 1, 0, 0, 0, 1, x, y, z}; }

DUVClashProduct Product(const std::string& iId, const std::vector<std::string>& iFiles, const Position& iPosition) {
  DUVClashProduct product;
  product.id = iId;
  product.shapeFiles = iFiles;
  product.position = iPosition;
  return product;
}

DUVClashSpec Spec(int iType = DUVClashSpec::TypeInterferences, double iDistance = 0.0,
                  unsigned long iFlags = DUVClashSpec::FlagContainment) {
  DUVClashSpec spec;
  spec.typeCode = iType;
  spec.distance = iDistance;
  spec.flagWord = iFlags;
  return spec;
}

// All pairs among the whole table (case 0).
std::vector<DUVInterference> AmongAll(const std::vector<DUVClashProduct>& iProducts, const DUVClashSpec& iSpec) {
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < iProducts.size(); ++i) all.push_back(i);
  return DUVClashGeometry::Compute(iProducts, all, {}, iSpec);
}

const char* KindName(Kind k) { return k == Kind::Clash ? "clash" : k == Kind::Contact ? "contact" : "containment"; }

std::string Describe(const std::vector<DUVInterference>& iResult) {
  std::ostringstream s;
  for (const DUVInterference& i : iResult)
    s << i.firstId << "-" << i.secondId << ":" << KindName(i.kind) << "(" << i.figure << ") ";
  return s.str();
}

// ---------------------------------------------------------------------------------------------------------------
// Shape files.

TEST(MeshReader, ReadsTextFormatsAsClosedTriangleMeshes) {
  const std::string dir = duvtest::ScratchDir();
  struct Case {
    const char* name;
    std::string content;
  } cases[] = {{"box.stl", BoxStl({0, 0, 0}, {1, 2, 3})},
               {"box.obj", BoxObj({0, 0, 0}, {1, 2, 3})},
               {"BOX.OBJ", BoxObj({0, 0, 0}, {1, 2, 3})},
               {"stl-content.wvt", BoxStl({0, 0, 0}, {1, 2, 3})},
               {"obj-content.wvt", "# a box\n" + BoxObj({0, 0, 0}, {1, 2, 3})},
               {"box.off", BoxOffOrPly({0, 0, 0}, {1, 2, 3}, false)},
               {"off-content.wvt", BoxOffOrPly({0, 0, 0}, {1, 2, 3}, false)},
               {"box.ply", BoxOffOrPly({0, 0, 0}, {1, 2, 3}, true)},
               {"ply-content.wvt", BoxOffOrPly({0, 0, 0}, {1, 2, 3}, true)},
               {"crlf.ply", WithCrLf(BoxOffOrPly({0, 0, 0}, {1, 2, 3}, true))},
               {"little-endian.ply", BoxBinaryPly({0, 0, 0}, {1, 2, 3}, false)},
               {"big-endian.ply", BoxBinaryPly({0, 0, 0}, {1, 2, 3}, true)},
               {"binary-ply-content.wvt", BoxBinaryPly({0, 0, 0}, {1, 2, 3}, false)},
               {"no-keyword.off", BoxOffOrPly({0, 0, 0}, {1, 2, 3}, false).substr(4)},
               {"comments.off",
                "# a box\n\nOFF # eight corners\n# six sides\n" + BoxOffOrPly({0, 0, 0}, {1, 2, 3}, false).substr(4)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DUVMesh mesh = DUVMeshReader::Read(WriteFileIn(dir, c.name, c.content));
    EXPECT_EQ(12u, mesh.TriangleCount());
    EXPECT_EQ(8u, mesh.VertexCount());  // the corners shared by the facets are merged
    double hi[3] = {0, 0, 0};
    for (std::size_t v = 0; v < mesh.VertexCount(); ++v)
      for (int k = 0; k < 3; ++k) hi[k] = std::max(hi[k], mesh.vertices[3 * v + k]);
    EXPECT_EQ(1.0, hi[0]);
    EXPECT_EQ(2.0, hi[1]);
    EXPECT_EQ(3.0, hi[2]);
    for (int index : mesh.triangles) EXPECT_TRUE(index >= 0 && index < 8);
  }
}

TEST(MeshReader, ReadsBinaryStlWhateverItsName) {
  const std::string dir = duvtest::ScratchDir();
  // One triangle: 80-byte header, count, then normal, three vertices and a 2-byte attribute.
  std::string data(80, ' ');
  const std::uint32_t count = 1;
  data.append(reinterpret_cast<const char*>(&count), 4);
  const float facet[12] = {0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0};
  data.append(reinterpret_cast<const char*>(facet), sizeof facet);
  data.append(2, '\0');
  for (const char* name : {"tri.stl", "tri.wvt"}) {
    SCOPED_TRACE(name);
    const DUVMesh mesh = DUVMeshReader::Read(WriteFileIn(dir, name, data));
    ASSERT_EQ(1u, mesh.TriangleCount());
    EXPECT_EQ(2.0, mesh.vertices[3 * mesh.triangles[1]]);
    EXPECT_EQ(3.0, mesh.vertices[3 * mesh.triangles[2] + 1]);
  }
}

TEST(MeshReader, NeverOpensTheFilesAShapeFileRefersTo) {
  const std::string dir = duvtest::ScratchDir();
  WriteFileIn(dir, "other.mtl", "newmtl steel\nKd 1 0 0\n");
  const std::string path = WriteFileIn(
      dir, "box.obj", "mtllib other.mtl\nmtllib " + dir + "/other.mtl\nusemtl steel\n" + BoxObj({0, 0, 0}, {1, 1, 1}));
  std::vector<std::string> refused;
  const DUVMesh mesh = DUVMeshReader::Read(path, &refused);
  EXPECT_EQ(12u, mesh.TriangleCount());
  ASSERT_FALSE(refused.empty());
  for (const std::string& name : refused) EXPECT_NE(path, name);
  bool askedForMaterial = false;
  for (const std::string& name : refused) askedForMaterial |= name.find("other.mtl") != std::string::npos;
  EXPECT_TRUE(askedForMaterial);
}

// The message of the error that reading iPath raises; a test failure when it raises none.
std::string ReadError(const std::string& iPath) {
  try {
    DUVMeshReader::Read(iPath);
  } catch (const DUVError& e) {
    return e.what();
  }
  ADD_FAILURE() << "no error reading " << iPath;
  return "";
}

TEST(MeshReader, BadFilesRaiseErrorsNamingThePath) {
  const std::string dir = duvtest::ScratchDir();
  struct Case {
    const char* name;
    const char* content;  // null: no file at all
    const char* reason;   // part of the message
  } cases[] = {
      {"missing.stl", nullptr, "No such file"},
      {"empty.stl", "", ""},
      {"empty.wvt", "", "known format"},
      {"garbage.wvt", "\x01\x02 not a mesh \x7f", "known format"},
      {"points.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\n", ""},
      {"lines.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nl 1 2 3\n", ""},
      {"bad-index.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 7\n", "index"},
      {"directory.stl/", nullptr, "regular file"},
      {"truncated.stl", "solid t\n facet normal 0 0 1\n  outer loop\n   vertex 0 0", ""},
      {"words.ply", "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nend_header\nzero one two\n", ""},
      {"endless-header.ply", "ply\nformat ascii 1.0\n", "end_header"},
      {"bad-type.ply", "ply\nformat ascii 1.0\nelement face 1\nproperty list uchar 0 idx\nend_header\n3 0 1 2\n",
       "line 4"},
      {"bad-format.ply", "ply\nformat text 1.0\nend_header\n", "line 2"},
      {"truncated-faces.ply",
       "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 4\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n",
       "cannot hold"},
      {"cornerless-faces.ply",
       "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
       "element face 2\nproperty list uchar int vertex_indices\nend_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n3 0 1 2\n0\n",
       "no corners"},
      {"nan.stl",
       "solid n\nfacet normal 0 0 1\nouter loop\nvertex nan 0 0\nvertex 1 0 0\nvertex 0 1 0\nendloop\n"
       "endfacet\nendsolid n\n",
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string path = c.content ? WriteFileIn(dir, c.name, c.content) : dir + "/" + c.name;
    if (path.back() == '/') {
      path.pop_back();
      std::filesystem::create_directory(path);
    }
    const std::string message = ReadError(path);
    EXPECT_NE(std::string::npos, message.find(path)) << message;
    EXPECT_NE(std::string::npos, message.find(c.reason)) << message;
    EXPECT_GT(message.size(), path.size() + 16) << message;
  }
}

TEST(MeshReader, RefusesAHugeBinaryStlBeforeReadingIt) {
  // A sparse file whose header announces one triangle more than accepted, and whose size matches.
  const std::string dir = duvtest::ScratchDir();
  const std::uint32_t count = static_cast<std::uint32_t>(DUVMeshReader::MaxTriangles + 1);
  std::string header(80, ' ');
  header.append(reinterpret_cast<const char*>(&count), 4);
  for (const char* name : {"huge.stl", "huge.wvt"}) {
    SCOPED_TRACE(name);
    const std::string path = WriteFileIn(dir, name, header);
    std::filesystem::resize_file(path, 84 + 50 * std::uintmax_t(count));
    try {
      DUVMeshReader::Read(path);
      ADD_FAILURE() << "no error";
    } catch (const DUVError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find("more than 20000000 triangles")) << e.what();
    }
    std::filesystem::remove(path);
  }
}

// The readers of PLY and OFF set aside room for what a file announces before reading it: announcements the file
// cannot hold are refused first, so a few bytes never ask for gigabytes.
TEST(MeshReader, RefusesCountsTheFileCannotHold) {
  const std::string dir = duvtest::ScratchDir();
  const std::string asciiHeader =
      "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
      "element face 1\nproperty list uchar int vertex_indices\nend_header\n";
  const std::string triangle = "0 0 0\n1 0 0\n0 1 0\n";
  auto binary = [](const std::string& iListType, const std::string& iFace, const char* iEnd = "end_header\n") {
    std::string s =
        "ply\nformat binary_little_endian 1.0\nelement vertex 3\nproperty float x\nproperty float y\n"
        "property float z\nelement face 1\nproperty list " +
        iListType + " int vertex_indices\n" + iEnd;
    const float corners[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    s.append(reinterpret_cast<const char*>(corners), sizeof corners);
    return s + iFace;
  };
  const std::string indexes("\0\0\0\0\1\0\0\0\2\0\0\0", 12);
  struct Case {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      {"huge-vertex-count.ply",
       "ply\nformat ascii 1.0\nelement vertex 2000000000\nproperty float x\nproperty float y\nproperty float z\n"
       "end_header\n0 0 0\n",
       "cannot hold"},
      {"huge-ascii-list.ply", asciiHeader + triangle + "4000000000 0 1 2\n", "a list of 4000000000 items with 3"},
      {"short-ascii-line.ply", asciiHeader + "0 0 0\n1 0\n0 1 0\n3 0 1 2\n", "line 2 (vertex 2): fewer values"},
      {"blank-ascii-line.ply", asciiHeader + "0 0 0\n\n1 0 0\n0 1 0\n3 0 1 2\n", "line 2 (vertex 2): an empty line"},
      {"control-character.ply", asciiHeader + triangle + "3 0 1\f2\n", "printable"},
      {"huge-binary-list.ply", binary("uint", std::string("\0\x28\x6b\xee", 4) + indexes), "ends in face 1 of the 1"},
      {"negative-binary-list.ply", binary("int", "\xff\xff\xff\xff" + indexes), "negative list count"},
      {"short-binary-body.ply", binary("uchar", "\3" + indexes.substr(0, 8)), "ends in face 1 of the 1"},
      {"float-list-count.ply", binary("float", "\3" + indexes), "line 8"},
      {"binary-header-ends-crlf.ply", binary("uchar", "\3" + indexes, "end_header\r\n"), "alone on its line"},
      {"huge-face-count.off", "OFF\n3 2058005165 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "cannot fit in"},
      {"huge-vertex-count.off", "OFF\n9999999999 1 0\n0 0 0\n", "cannot fit in"},
      {"words-for-counts.off", "OFF\nthree one zero\n", "plain numbers"},
      {"prefix-like-count.off", "45 1 0\n0 0 0\n", "prefix"},
      {"lower-case-keyword.off", "off\n3 1 0\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", "\"OFF\" or the vertex count"},
      {"dimension-missing.off", "nOFF\n3 1 0\n", "dimension"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string message = ReadError(WriteFileIn(dir, c.name, c.content));
    EXPECT_NE(std::string::npos, message.find(c.reason)) << message;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Pairs of boxes.

TEST(ClashGeometry, BoxPairsByTypeCodeAndDistance) {
  const std::string dir = duvtest::ScratchDir();
  // Twelve-triangle boxes, and boxes fine enough (4,800 triangles) that the search walks their hierarchies.
  const std::pair<std::string, std::string> meshes[] = {
      {WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1})),
       WriteFileIn(dir, "unit.stl", BoxStl({0, 0, 0}, {1, 1, 1}))},
      {WriteFileIn(dir, "fine.obj", FineBoxObj({0, 0, 0}, {1, 1, 1}, 20)),
       WriteFileIn(dir, "fine2.obj", FineBoxObj({0, 0, 0}, {1, 1, 1}, 20))}};
  struct Case {
    const char* what;
    Position second;
    DUVClashSpec spec;
    bool found;
    Kind kind;
    double figure;
    bool fine;  // also with the fine boxes (each of those reads and builds 9,600 triangles)
  } cases[] = {
      {"overlap by 0.5 along x", At(0.5, 0.1, 0.1), Spec(), true, Kind::Clash, 0.5, true},
      {"overlap by 0.2 along z", At(0.3, -0.4, 0.8), Spec(), true, Kind::Clash, 0.2, false},
      {"same place", At(0, 0, 0), Spec(), true, Kind::Clash, 1.0, false},
      {"faces touching, interferences only", At(1, 0.2, 0.3), Spec(), false, Kind::Clash, 0, false},
      {"faces touching, contacts asked", At(1, 0.2, 0.3), Spec(4), true, Kind::Contact, 0, true},
      {"same faces touching", At(0, 0, 1), Spec(4), true, Kind::Contact, 0, false},
      {"edges touching", At(1, 1, 0.5), Spec(4), true, Kind::Contact, 0, true},
      {"corners touching", At(1, 1, 1), Spec(4), true, Kind::Contact, 0, false},
      {"edges touching, interferences only", At(1, 1, 0.5), Spec(), false, Kind::Clash, 0, false},
      {"gap 0.3, within 0.5", At(1.3, 0, 0), Spec(4, 0.5), true, Kind::Contact, 0.3, true},
      {"gap 0.3, within 0.3", At(0, -1.3, 0), Spec(4, 0.3), true, Kind::Contact, 0.3, false},
      {"gap 0.3, within 0.2", At(1.3, 0, 0), Spec(4, 0.2), false, Kind::Clash, 0, false},
      {"gap 0.3, interferences only", At(1.3, 0, 0), Spec(3, 0.5), false, Kind::Clash, 0, false},
      {"diagonal gap", At(2, 2, 0), Spec(4, 1.5), true, Kind::Contact, std::sqrt(2.0), false},
      {"disjoint", At(5, 0, 0), Spec(4, 0.5), false, Kind::Clash, 0, true},
  };
  for (const auto& mesh : meshes) {
    for (const Case& c : cases) {
      if (&mesh != &meshes[0] && !c.fine) continue;
      SCOPED_TRACE(mesh.first + ": " + c.what);
      const std::vector<DUVClashProduct> products = {Product("A", {mesh.first}, At(0, 0, 0)),
                                                     Product("B", {mesh.second}, c.second)};
      const std::vector<DUVInterference> result = AmongAll(products, c.spec);
      ASSERT_EQ(c.found ? 1u : 0u, result.size()) << Describe(result);
      if (!c.found) continue;
      EXPECT_EQ(0u, result[0].first);
      EXPECT_EQ(1u, result[0].second);
      EXPECT_EQ("A", result[0].firstId);
      EXPECT_EQ("B", result[0].secondId);
      EXPECT_EQ(c.kind, result[0].kind) << Describe(result);
      EXPECT_NEAR(c.figure, result[0].figure, 1e-6) << Describe(result);
    }
  }
}

TEST(ClashGeometry, ContainmentNeedsItsFlag) {
  const std::string dir = duvtest::ScratchDir();
  const std::string big = WriteFileIn(dir, "big.obj", BoxObj({0, 0, 0}, {10, 10, 10}));
  const std::string small = WriteFileIn(dir, "small.stl", BoxStl({0, 0, 0}, {1, 2, 3}));
  // Either order in the table: the inner one may be the first or the second.
  for (bool innerFirst : {true, false}) {
    SCOPED_TRACE(innerFirst ? "inner first" : "outer first");
    std::vector<DUVClashProduct> products = {Product("outer", {big}, At(0, 0, 0)),
                                             Product("inner", {small}, At(4, 3, 5))};
    if (innerFirst) std::swap(products[0], products[1]);
    std::vector<DUVInterference> result = AmongAll(products, Spec());
    ASSERT_EQ(1u, result.size()) << Describe(result);
    EXPECT_EQ(Kind::Containment, result[0].kind);
    EXPECT_NEAR(2.0, result[0].figure, 1e-9);  // the inner box's top is 2 below the outer one's
    EXPECT_TRUE(AmongAll(products, Spec(3, 0, 0)).empty());
    // Contacts asked: still a containment, not a contact.
    result = AmongAll(products, Spec(4, 5.0));
    ASSERT_EQ(1u, result.size());
    EXPECT_EQ(Kind::Containment, result[0].kind);
  }
  // Nested boxes do not make a containment when the shapes are not nested: a small box beside an L shape, inside its
  // bounding box but outside the solid.
  const std::string ell = WriteFileIn(dir, "ell.obj",
                                      "v 0 0 0\nv 4 0 0\nv 4 1 0\nv 1 1 0\nv 1 4 0\nv 0 4 0\n"
                                      "v 0 0 1\nv 4 0 1\nv 4 1 1\nv 1 1 1\nv 1 4 1\nv 0 4 1\n"
                                      "f 1 6 5 4 3 2\nf 7 8 9 10 11 12\nf 1 2 8 7\nf 2 3 9 8\nf 3 4 10 9\nf 4 5 11 10\n"
                                      "f 5 6 12 11\nf 6 1 7 12\n");
  const std::vector<DUVClashProduct> products = {
      Product("ell", {ell}, At(0, 0, 0)),
      Product("cube", {WriteFileIn(dir, "c.obj", BoxObj({2, 2, 0.2}, {3, 3, 0.8}))}, At(0, 0, 0))};
  EXPECT_TRUE(AmongAll(products, Spec()).empty()) << Describe(AmongAll(products, Spec()));
}

TEST(ClashGeometry, CrossingBarsWithSharedFaceClash) {
  const std::string dir = duvtest::ScratchDir();
  const std::vector<DUVClashProduct> products = {
      Product("along x", {WriteFileIn(dir, "x.obj", BoxObj({-5, -0.5, -0.5}, {5, 0.5, 0.5}))}, At(0, 0, 0)),
      Product("along y", {WriteFileIn(dir, "y.obj", BoxObj({-0.5, -5, -0.5}, {0.5, 5, 0.5}))}, At(0, 0, 0))};
  const std::vector<DUVInterference> result = AmongAll(products, Spec());
  ASSERT_EQ(1u, result.size());
  EXPECT_EQ(Kind::Clash, result[0].kind);
  EXPECT_NEAR(1.0, result[0].figure, 1e-9);
}

TEST(ClashGeometry, SpheresClashByTheirPenetrationDepth) {
  const std::string dir = duvtest::ScratchDir();
  // 2,208 and 9,024 triangles: the second is walked through its hierarchy.
  for (const int rings : {24, 48}) {
    SCOPED_TRACE(rings);
    const std::string sphere =
        WriteFileIn(dir, "sphere" + std::to_string(rings) + ".obj", SphereObj(1.0, rings, 2 * rings));
    // Centres 1.6 apart along an oblique direction: the true depth is 0.4; the tessellation takes a little off.
    const double k = 1.6 / std::sqrt(3.0);
    const std::vector<DUVClashProduct> products = {Product("s1", {sphere}, At(0, 0, 0)),
                                                   Product("s2", {sphere}, At(k, k, k))};
    const std::vector<DUVInterference> result = AmongAll(products, Spec());
    ASSERT_EQ(1u, result.size());
    EXPECT_EQ(Kind::Clash, result[0].kind);
    EXPECT_NEAR(0.4, result[0].figure, 0.03);
    // Moved apart to a gap of 0.1: a contact at that distance.
    const std::vector<DUVClashProduct> apart = {Product("s1", {sphere}, At(0, 0, 0)),
                                                Product("s2", {sphere}, At(2.1, 0, 0))};
    const std::vector<DUVInterference> contact = AmongAll(apart, Spec(4, 0.2));
    ASSERT_EQ(1u, contact.size());
    EXPECT_EQ(Kind::Contact, contact[0].kind);
    EXPECT_NEAR(0.1, contact[0].figure, 0.01);
    // A small sphere inside: a containment, with the clearance between the two surfaces.
    const std::vector<DUVClashProduct> nested = {
        Product("s1", {sphere}, At(0, 0, 0)),
        Product("small", {WriteFileIn(dir, "small.obj", SphereObj(0.25, 8, 16))}, At(0.2, 0.3, 0.1))};
    const std::vector<DUVInterference> inside = AmongAll(nested, Spec());
    ASSERT_EQ(1u, inside.size());
    EXPECT_EQ(Kind::Containment, inside[0].kind);
    EXPECT_NEAR(1.0 - 0.25 - std::sqrt(0.14), inside[0].figure, 0.02);
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Kinds by the rules, penetration depth as the shortest freeing move, and where each interference is.

// The placement turning a product by iAngle about the unit axis (x, y, z), then moving it by t.
Position Turned(V3 iAxis, double iAngle, V3 t) {
  const double c = std::cos(iAngle), s = std::sin(iAngle), k = 1 - c;
  const double x = iAxis.x, y = iAxis.y, z = iAxis.z;
  // Columns: the images of the x, y and z axes.
  return {c + x * x * k,
          y * x * k + z * s,
          z * x * k - y * s,
          x * y * k - z * s,
          c + y * y * k,
          z * y * k + x * s,
          x * z * k + y * s,
          y * z * k - x * s,
          c + z * z * k,
          t.x,
          t.y,
          t.z};
}

// iFirst applied after iSecond: the same scene turned as a whole.
Position Compose(const Position& iFirst, const Position& iSecond) {
  Position out{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 3; ++row) {
      double v = col == 3 ? iFirst[9 + row] : 0.0;
      for (int k = 0; k < 3; ++k) v += iFirst[3 * k + row] * (col == 3 ? iSecond[9 + k] : iSecond[3 * col + k]);
      out[3 * col + row] = v;
    }
  return out;
}

// Several closed meshes written into one OBJ file (each text numbers its vertices from 1).
std::string BodiesObj(const std::vector<std::string>& iBodies) {
  std::ostringstream out;
  int base = 0;
  for (const std::string& body : iBodies) {
    std::istringstream lines(body);
    std::string line;
    int count = 0;
    while (std::getline(lines, line)) {
      if (line.rfind("v ", 0) == 0) {
        out << line << '\n';
        ++count;
      } else if (line.rfind("f ", 0) == 0) {
        std::istringstream items(line.substr(2));
        out << 'f';
        for (int index; items >> index;) out << ' ' << index + base;
        out << '\n';
      }
    }
    base += count;
  }
  return out.str();
}

// A block (-w..w, -w..w, 0..h) with a square hole (-i..i, -i..i) through it along z: one closed, non-convex mesh.
std::string HoledBlockObj(double w, double i, double h) {
  std::ostringstream s;
  s.precision(17);
  const double sq[2] = {w, i};
  for (int level = 0; level < 2; ++level)
    for (int ring = 0; ring < 2; ++ring)
      for (int k = 0; k < 4; ++k)
        s << "v " << ((k == 1 || k == 2) ? sq[ring] : -sq[ring]) << ' ' << (k >= 2 ? sq[ring] : -sq[ring]) << ' '
          << (level ? h : 0.0) << '\n';
  const auto at = [](int level, int ring, int k) { return 1 + 8 * level + 4 * ring + (k % 4); };
  for (int k = 0; k < 4; ++k) {
    s << "f " << at(1, 0, k) << ' ' << at(1, 0, k + 1) << ' ' << at(1, 1, k + 1) << ' ' << at(1, 1, k) << '\n';
    s << "f " << at(0, 0, k) << ' ' << at(0, 1, k) << ' ' << at(0, 1, k + 1) << ' ' << at(0, 0, k + 1) << '\n';
    s << "f " << at(0, 0, k) << ' ' << at(0, 0, k + 1) << ' ' << at(1, 0, k + 1) << ' ' << at(1, 0, k) << '\n';
    s << "f " << at(0, 1, k) << ' ' << at(1, 1, k) << ' ' << at(1, 1, k + 1) << ' ' << at(0, 1, k + 1) << '\n';
  }
  return s.str();
}

// A cylinder of radius r along z from 0 to h, its side cut into n faces (a vertex at angle 0).
std::string CylinderObj(double r, double h, int n) { return duvtest::ObjText(duvtest::CylinderMesh(r, h, n)); }

struct KindCase {
  const char* what;
  std::string first, second;  // shape files
  Position firstAt, secondAt;
  DUVClashSpec spec;
  bool found;
  Kind kind;
  double figure, margin;  // expected figure, within margin
};

void CheckKindCase(const KindCase& c) {
  SCOPED_TRACE(c.what);
  const std::vector<DUVClashProduct> products = {Product("A", {c.first}, c.firstAt),
                                                 Product("B", {c.second}, c.secondAt)};
  const std::vector<DUVInterference> result = AmongAll(products, c.spec);
  ASSERT_EQ(c.found ? 1u : 0u, result.size()) << Describe(result);
  if (!c.found) return;
  EXPECT_EQ(c.kind, result[0].kind) << Describe(result);
  EXPECT_NEAR(c.figure, result[0].figure, c.margin) << Describe(result);
}

TEST(ClashGeometry, KindsFollowTheRulesForTouchingNestedAndMultiBodyShapes) {
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string big = WriteFileIn(dir, "big.obj", BoxObj({0, 0, 0}, {3, 3, 3}));
  // Two bodies in one file, one inside the big box and one outside, in either order.
  const std::string insideFirst =
      WriteFileIn(dir, "in-out.obj", BodiesObj({BoxObj({1, 1, 1}, {2, 2, 2}), BoxObj({10, 10, 10}, {11, 11, 11})}));
  const std::string insideSecond =
      WriteFileIn(dir, "out-in.obj", BodiesObj({BoxObj({10, 10, 10}, {11, 11, 11}), BoxObj({1, 1, 1}, {2, 2, 2})}));
  // Two bodies, both inside.
  const std::string bothInside = WriteFileIn(
      dir, "in-in.obj", BodiesObj({BoxObj({0.5, 0.5, 0.5}, {1, 1, 1}), BoxObj({2, 2, 2}, {2.5, 2.5, 2.5})}));
  const std::string ball = WriteFileIn(dir, "ball.obj", SphereObj(1.0, 16, 32));
  const Position origin = At(0, 0, 0);
  const DUVClashSpec flag = Spec(), noFlag = Spec(3, 0, 0), contacts = Spec(4);
  const KindCase cases[] = {
      {"flush faces", unit, unit, origin, At(1, 0, 0), flag, false, Kind::Clash, 0, 0},
      {"flush faces after rounding", unit, unit, origin, At(0.1 + 0.2 + 0.7, 0, 0), flag, false, Kind::Clash, 0, 0},
      {"faces 5e-7 apart", unit, unit, origin, At(1 + 5e-7, 0.5, 0), flag, false, Kind::Clash, 0, 0},
      {"faces 5e-7 apart, contacts", unit, unit, origin, At(1 + 5e-7, 0.5, 0), contacts, true, Kind::Contact, 0, 0},
      {"faces 5e-7 apart, no flag", unit, unit, origin, At(0, 1 + 5e-7, 0), noFlag, false, Kind::Clash, 0, 0},
      {"inside, 1e-7 from the top face", big, unit, origin, At(1, 1, 2 - 1e-7), flag, true, Kind::Clash, 1, 1e-6},
      {"inside, touching the top face", big, unit, origin, At(1, 1, 2), flag, true, Kind::Clash, 1, 1e-6},
      {"inside, touching, no flag", big, unit, origin, At(1, 1, 2), noFlag, true, Kind::Clash, 1, 1e-6},
      {"inside, touching, contacts", unit, big, At(2, 1, 1), origin, contacts, true, Kind::Clash, 1, 1e-6},
      {"inside with clearance 1", big, unit, origin, At(1, 1, 1), flag, true, Kind::Containment, 1, 1e-9},
      {"inside with clearance 1, no flag", big, unit, origin, At(1, 1, 1), noFlag, false, Kind::Clash, 0, 0},
      {"one body in, one out", insideFirst, big, origin, origin, flag, true, Kind::Clash, 2, 1e-6},
      {"one body out, one in", insideSecond, big, origin, origin, flag, true, Kind::Clash, 2, 1e-6},
      {"one body in, one out, no flag", big, insideSecond, origin, origin, noFlag, true, Kind::Clash, 2, 1e-6},
      {"both bodies in", bothInside, big, origin, origin, flag, true, Kind::Containment, 0.5, 1e-9},
      // A ball turned an eighth about z, 0.1 from a wall: the box of its own box, turned, reaches out of the big
      // box, the ball does not.
      {"turned ball near a wall", big, ball, origin, Turned({0, 0, 1}, std::acos(-1.0) / 4, {1.1, 1.5, 1.5}), flag,
       true, Kind::Containment, 0.1, 0.01},
  };
  for (const KindCase& c : cases) CheckKindCase(c);
}

TEST(ClashGeometry, DepthIsTheShortestMoveThatFreesTheProducts) {
  const std::string dir = duvtest::ScratchDir();
  const std::string block = WriteFileIn(dir, "block.obj", BoxObj({-10, -10, -20}, {10, 10, 0}));
  const std::string pin = WriteFileIn(dir, "pin.obj", BoxObj({-1, -1, -5}, {1, 1, 5}));          // 2 x 2, pushed 5 deep
  const std::string plate = WriteFileIn(dir, "plate.obj", BoxObj({-5, -0.5, -3}, {5, 0.5, 7}));  // 1 thick, 3 deep
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string sphere = WriteFileIn(dir, "sphere.obj", SphereObj(1.0, 24, 48));
  const std::string holed = WriteFileIn(dir, "holed.obj", HoledBlockObj(5, 1, 4));
  const std::string bolt = WriteFileIn(dir, "bolt.obj", CylinderObj(0.9, 10, 32));
  const std::string bar = WriteFileIn(dir, "bar.obj", BoxObj({-1, -1, 0}, {1, 1, 10}));
  // A bar through a slab: freed downwards (0.75), not upwards (0.85) or sideways (0.8).
  const std::string slab = WriteFileIn(dir, "slab.obj", BoxObj({0, 0, 0.25}, {1, 1, 0.85}));
  const std::string post = WriteFileIn(dir, "post.obj", BoxObj({0.2, 0.2, 0}, {0.8, 0.8, 1}));
  // A long bar turned a quarter about z lies across a slab: again freed downwards (0.75).
  const std::string wide = WriteFileIn(dir, "wide.obj", BoxObj({-2, 4, 0.25}, {2, 5, 0.85}));
  const std::string rail = WriteFileIn(dir, "rail.obj", BoxObj({0, 0, 0}, {10, 1, 1}));
  const Position quarter = Turned({0, 0, 1}, std::acos(-1.0) / 2, {0, 0, 0});
  // STL gives every triangle corners of its own: the same boxes must give the same depths.
  const std::string blockStl = WriteFileIn(dir, "block.stl", BoxStl({-10, -10, -20}, {10, 10, 0}));
  const std::string pinStl = WriteFileIn(dir, "pin.stl", BoxStl({-1, -1, -5}, {1, 1, 5}));
  const std::string unitStl = WriteFileIn(dir, "unit.stl", BoxStl({0, 0, 0}, {1, 1, 1}));
  // The same scenes turned as a whole (about an oblique axis) must give the same depth.
  const Position turn = Turned({0.48, 0.6, 0.64}, 0.7, {3, -2, 1});
  for (bool turned : {false, true}) {
    const auto at = [&](double x, double y, double z) { return turned ? Compose(turn, At(x, y, z)) : At(x, y, z); };
    const KindCase cases[] = {
        {"pin 5 deep in a block", block, pin, at(0, 0, 0), at(0, 0, 0), Spec(), true, Kind::Clash, 5, 1e-6},
        {"plate 3 deep in a block", block, plate, at(0, 0, 0), at(0, 0, 0), Spec(), true, Kind::Clash, 3, 1e-6},
        {"post through a slab", slab, post, at(0, 0, 0), at(0, 0, 0), Spec(), true, Kind::Clash, 0.75, 1e-6},
        {"slab around a post", post, slab, at(0, 0, 0), at(0, 0, 0), Spec(), true, Kind::Clash, 0.75, 1e-6},
        {"turned rail across a slab", wide, rail, at(0, 0, 0), turned ? Compose(turn, quarter) : quarter, Spec(), true,
         Kind::Clash, 0.75, 1e-6},
        {"pin 5 deep in a block (STL)", blockStl, pinStl, at(0, 0, 0), at(0, 0, 0), Spec(), true, Kind::Clash, 5, 1e-6},
        {"boxes offset along (0.3, 0.2, 0.1) (STL)", unitStl, unitStl, at(0, 0, 0), at(0.3, 0.2, 0.1), Spec(), true,
         Kind::Clash, 0.7, 1e-6},
        {"boxes offset along (0.3, 0.2, 0.1)", unit, unit, at(0, 0, 0), at(0.3, 0.2, 0.1), Spec(), true, Kind::Clash,
         0.7, 1e-6},
        {"boxes offset along (-0.25, 0.6, 0.1)", unit, unit, at(0, 0, 0), at(-0.25, 0.6, 0.1), Spec(), true,
         Kind::Clash, 0.4, 1e-6},
        {"boxes offset along (0.9, -0.95, 0.5)", unit, unit, at(0, 0, 0), at(0.9, -0.95, 0.5), Spec(), true,
         Kind::Clash, 0.05, 1e-6},
        // Round meshes: the tessellation takes a little off the true 0.5.
        {"spheres 1.5 apart", sphere, sphere, at(0, 0, 0), at(0.9, 1.2, 0), Spec(), true, Kind::Clash, 0.5, 0.01},
        // Not convex: the bolt grazes one wall of the hole by 0.1 (a vertex at angle 0 reaches x = 1.1).
        {"bolt grazing the wall of a hole", holed, bolt, at(0, 0, 0), at(0.2, 0, -3), Spec(), true, Kind::Clash, 0.1,
         1e-6},
        {"bar grazing the wall of a hole", holed, bar, at(0, 0, 0), at(0, 0.3, -3), Spec(), true, Kind::Clash, 0.3,
         1e-6},
    };
    for (const KindCase& c : cases) {
      SCOPED_TRACE(turned ? "turned" : "as built");
      CheckKindCase(c);
    }
  }
  // Unit boxes offset by d overlap by 1 - |d| along each axis: the depth is the least of the three, whichever
  // vertex the search starts from (STL corners are shared by no two triangles in the file).
  std::mt19937 random(7);
  std::uniform_real_distribution<double> offset(-0.9, 0.9);
  for (int k = 0; k < 24; ++k) {
    const double x = offset(random), y = offset(random), z = offset(random);
    const double depth = std::min({1 - std::abs(x), 1 - std::abs(y), 1 - std::abs(z)});
    const std::string what =
        "unit boxes offset along (" + std::to_string(x) + ", " + std::to_string(y) + ", " + std::to_string(z) + ")";
    for (const std::string& box : {unit, unitStl})
      CheckKindCase({what.c_str(), box, box, At(0, 0, 0), At(x, y, z), Spec(), true, Kind::Clash, depth, 1e-6});
  }
}

// Whether a point lies in the axis-aligned box lo..hi, within 1e-6.
bool InBoxOf(const std::array<double, 3>& p, V3 lo, V3 hi) {
  return p[0] >= lo.x - 1e-6 && p[0] <= hi.x + 1e-6 && p[1] >= lo.y - 1e-6 && p[1] <= hi.y + 1e-6 &&
         p[2] >= lo.z - 1e-6 && p[2] <= hi.z + 1e-6;
}

TEST(ClashGeometry, EachInterferenceSaysWhereItIs) {
  const std::string dir = duvtest::ScratchDir();
  const std::string block = WriteFileIn(dir, "block.obj", BoxObj({-10, -10, -20}, {10, 10, 0}));
  const std::string pin = WriteFileIn(dir, "pin.obj", BoxObj({-1, -1, -5}, {1, 1, 5}));
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string big = WriteFileIn(dir, "big.obj", BoxObj({0, 0, 0}, {10, 10, 10}));
  const auto near = [](const std::array<double, 3>& p, V3 q) {
    return std::abs(p[0] - q.x) < 1e-6 && std::abs(p[1] - q.y) < 1e-6 && std::abs(p[2] - q.z) < 1e-6;
  };
  // A clash: a point of the overlap, and the way the second product leaves: the pin upwards, or the block
  // downwards when the pin comes first in the table.
  for (bool pinFirst : {false, true}) {
    SCOPED_TRACE(pinFirst ? "pin first" : "block first");
    std::vector<DUVClashProduct> products = {Product("block", {block}, At(0, 0, 0)),
                                             Product("pin", {pin}, At(2, 3, 0))};
    if (pinFirst) std::swap(products[0], products[1]);
    const std::vector<DUVInterference> result = AmongAll(products, Spec());
    ASSERT_EQ(1u, result.size());
    EXPECT_NEAR(5.0, result[0].figure, 1e-6);
    EXPECT_TRUE(InBoxOf(result[0].point, {1, 2, -5}, {3, 4, 0})) << Describe(result);
    EXPECT_TRUE(near(result[0].direction, {0, 0, pinFirst ? -1.0 : 1.0}));
    // Moving the second product by figure * direction leaves them touching, not clashing.
    std::vector<DUVClashProduct> moved = products;
    for (int i = 0; i < 3; ++i) moved[1].position[9 + i] += result[0].figure * result[0].direction[i];
    EXPECT_TRUE(AmongAll(moved, Spec()).empty()) << Describe(AmongAll(moved, Spec()));
  }
  // A contact: the nearest points of the two surfaces.
  const std::vector<DUVInterference> contact =
      AmongAll({Product("A", {unit}, At(0, 0, 0)), Product("B", {unit}, At(1.3, 0.5, 0.2))}, Spec(4, 0.5));
  ASSERT_EQ(1u, contact.size());
  EXPECT_EQ(Kind::Contact, contact[0].kind);
  EXPECT_NEAR(1.0, contact[0].point[0], 1e-9);
  EXPECT_NEAR(1.3, contact[0].otherPoint[0], 1e-9);
  EXPECT_TRUE(InBoxOf(contact[0].point, {1, 0.5, 0.2}, {1, 1, 1}));
  EXPECT_NEAR(0.3,
              std::hypot(contact[0].point[0] - contact[0].otherPoint[0], contact[0].point[1] - contact[0].otherPoint[1],
                         contact[0].point[2] - contact[0].otherPoint[2]),
              1e-9);
  // A containment: the nearest points of the inner box's top and the outer box's top (2 apart), the first
  // product's own first, whichever order the table has.
  for (bool innerFirst : {false, true}) {
    std::vector<DUVClashProduct> products = {Product("outer", {big}, At(0, 0, 0)),
                                             Product("inner", {unit}, At(4, 5, 8 - 1))};
    products[1].shapeFiles = {WriteFileIn(dir, "tall.obj", BoxObj({0, 0, 0}, {1, 1, 1}))};
    products[1].position = At(4, 5, 7);
    if (innerFirst) std::swap(products[0], products[1]);
    const std::vector<DUVInterference> result = AmongAll(products, Spec());
    ASSERT_EQ(1u, result.size());
    EXPECT_EQ(Kind::Containment, result[0].kind);
    EXPECT_NEAR(2.0, result[0].figure, 1e-9);
    const std::array<double, 3>& onInner = innerFirst ? result[0].point : result[0].otherPoint;
    const std::array<double, 3>& onOuter = innerFirst ? result[0].otherPoint : result[0].point;
    EXPECT_TRUE(InBoxOf(onInner, {4, 5, 8}, {5, 6, 8})) << onInner[0] << ' ' << onInner[1] << ' ' << onInner[2];
    EXPECT_TRUE(InBoxOf(onOuter, {4, 5, 10}, {5, 6, 10})) << onOuter[0] << ' ' << onOuter[1] << ' ' << onOuter[2];
  }
}

TEST(ClashGeometry, ProductsThatCannotBeCheckedAreListed) {
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string broken = WriteFileIn(dir, "broken.stl", "solid x\n facet normal 0 0 1\n");
  std::vector<DUVClashProduct> products = {
      Product("frame", {unit}, At(0, 0, 0)), Product("guard", {broken, unit}, At(0.5, 0, 0)),
      Product("empty", {}, At(0, 0, 0)), Product("cover", {broken}, At(0.5, 0.5, 0))};
  products[1].shapeNames = {"shape 'shp-guard' (file '/repo/shp-guard.wvt')", ""};
  std::vector<DUVUncheckedProduct> unchecked;
  const std::vector<DUVInterference> result =
      DUVClashGeometry::Compute(products, {0, 1, 2, 3}, {}, Spec(), nullptr, &unchecked);
  // The guard's readable shape still clashes with the frame.
  ASSERT_EQ(1u, result.size()) << Describe(result);
  EXPECT_EQ("frame", result[0].firstId);
  EXPECT_EQ("guard", result[0].secondId);
  ASSERT_EQ(3u, unchecked.size());
  EXPECT_EQ(1u, unchecked[0].product);
  EXPECT_EQ("guard", unchecked[0].id);
  EXPECT_EQ(0u, unchecked[0].reason.rfind("shape 'shp-guard' (file '/repo/shp-guard.wvt'): ", 0))
      << unchecked[0].reason;
  EXPECT_EQ(std::string::npos, unchecked[0].reason.find(broken)) << unchecked[0].reason;
  EXPECT_EQ("empty", unchecked[1].id);
  EXPECT_EQ("has no shape", unchecked[1].reason);
  EXPECT_EQ("cover", unchecked[2].id);
  EXPECT_EQ(0u, unchecked[2].reason.rfind(broken + ": ", 0)) << unchecked[2].reason;  // no name given: the path
  // Without a list to fill, an unreadable file fails the computation as before.
  EXPECT_THROW(DUVClashGeometry::Compute(products, {0, 1}, {}, Spec()), DUVError);
}

// ---------------------------------------------------------------------------------------------------------------
// Placements.

TEST(ClashGeometry, RotationAxesAreTheColumnsOfThePlacement) {
  const std::string dir = duvtest::ScratchDir();
  // A thin bar along its own x axis, from 0 to 10, and a block around (0, 5, 0).
  const std::string bar = WriteFileIn(dir, "bar.obj", BoxObj({0, -0.1, -0.1}, {10, 0.1, 0.1}));
  const std::string block = WriteFileIn(dir, "block.stl", BoxStl({-1, 4, -1}, {1, 6, 1}));
  struct Case {
    const char* what;
    Position bar;
    bool clash;
  } cases[] = {
      {"unrotated: along x", At(0, 0, 0), false},
      // Rx = (0, 1, 0): the bar's x axis placed along world +y. Read as rows, the bar would point along -y.
      {"quarter turn about z", {0, 1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0}, true},
      {"quarter turn the other way", {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0}, false},
      {"other way, translated by 10 along y", {0, -1, 0, 1, 0, 0, 0, 0, 1, 0, 10, 0}, true},
      {"quarter turn, translated along x", {0, 1, 0, -1, 0, 0, 0, 0, 1, 3, 0, 0}, false},
      // Ry = (0, 0, 1), Rz = (0, -1, 0): a quarter turn about x leaves the bar along x.
      {"quarter turn about x", {1, 0, 0, 0, 0, 1, 0, -1, 0, 0, 0, 0}, false},
      {"quarter turn about x, translated", {1, 0, 0, 0, 0, 1, 0, -1, 0, -5, 5, 0}, true},
      // 90 degrees written with six decimals, as the exchange document carries it.
      {"printed rotation", {0.000001, 1.0, 0.0, -1.0, 0.000001, 0.0, 0.0, 0.0, 1.0, 0, 0, 0}, true},
      // Thirty degrees about z, then moved so that the bar's far end lands in the block.
      {"thirty degrees", {0.866025, 0.5, 0, -0.5, 0.866025, 0, 0, 0, 1, -8.660254 + 0.2, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<DUVClashProduct> products = {Product("bar", {bar}, c.bar),
                                                   Product("block", {block}, At(0, 0, 0))};
    const std::vector<DUVInterference> result = AmongAll(products, Spec());
    ASSERT_EQ(c.clash ? 1u : 0u, result.size()) << Describe(result);
    if (c.clash) {
      EXPECT_EQ(Kind::Clash, result[0].kind);
    }
  }
}

TEST(ClashGeometry, PlacementsThatScaleOrMirrorAreApplied) {
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string probe = WriteFileIn(dir, "probe.obj", BoxObj({1.5, 0.25, 0.25}, {2.5, 0.75, 0.75}));
  struct Case {
    const char* what;
    Position unit;
    bool clash;
  } cases[] = {
      {"identity", At(0, 0, 0), false},
      {"stretched twice along x", {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, true},
      {"stretched twice along y", {1, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}, false},
      {"mirrored in x, moved by 2", {-1, 0, 0, 0, 1, 0, 0, 0, 1, 2, 0, 0}, true},
      {"sheared: x gains y", {1, 0, 0, 1, 1, 0, 0, 0, 1, 0, 0, 0}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The same file placed both rigidly and otherwise in one computation.
    const std::vector<DUVClashProduct> products = {
        Product("unit", {unit}, c.unit), Product("probe", {probe}, At(0, 0, 0)), Product("far", {unit}, At(100, 0, 0))};
    const std::vector<DUVInterference> result = AmongAll(products, Spec());
    ASSERT_EQ(c.clash ? 1u : 0u, result.size()) << Describe(result);
    if (c.clash) {
      EXPECT_EQ(Kind::Clash, result[0].kind) << Describe(result);
    }
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Selections and pairing.

TEST(ClashGeometry, EveryPairOnceAndNeverAProductWithItself) {
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  // A overlaps B, B overlaps C, A and C apart; D far away; E has no shape.
  const std::vector<DUVClashProduct> products = {Product("A", {unit}, At(0, 0, 0)), Product("B", {unit}, At(0.8, 0, 0)),
                                                 Product("C", {unit}, At(1.6, 0, 0)),
                                                 Product("D", {unit}, At(50, 0, 0)), Product("E", {}, At(0, 0, 0))};
  struct Case {
    const char* what;
    int computationCase;
    std::vector<std::size_t> first, second;
    std::vector<std::pair<std::size_t, std::size_t>> expected;  // (first, second), in the order reported
  } cases[] = {
      {"among all", 0, {0, 1, 2, 3, 4}, {}, {{0, 1}, {1, 2}}},
      {"among all, listed backwards and twice", 0, {4, 3, 2, 1, 0, 2}, {}, {{0, 1}, {1, 2}}},
      {"among one", 0, {1}, {}, {}},
      {"B against the others", 3, {1}, {0, 2, 3, 4}, {{1, 0}, {1, 2}}},
      {"the others against B", 3, {0, 2, 3}, {1}, {{0, 1}, {2, 1}}},
      {"everyone in both selections", 3, {0, 1, 2, 3}, {3, 2, 1, 0}, {{0, 1}, {1, 2}}},
      {"B in both selections", 3, {0, 1}, {1, 2}, {{0, 1}, {1, 2}}},
      {"only itself on the other side", 3, {1}, {1}, {}},
      {"empty second selection", 3, {0, 1, 2}, {}, {}},
      {"empty first selection", 3, {}, {0, 1, 2}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    DUVClashSpec spec = Spec();
    spec.computationCase = c.computationCase;
    const std::vector<DUVInterference> result = DUVClashGeometry::Compute(products, c.first, c.second, spec);
    ASSERT_EQ(c.expected.size(), result.size()) << Describe(result);
    for (std::size_t i = 0; i < result.size(); ++i) {
      EXPECT_EQ(c.expected[i].first, result[i].first) << Describe(result);
      EXPECT_EQ(c.expected[i].second, result[i].second) << Describe(result);
      EXPECT_EQ(products[result[i].first].id, result[i].firstId);
      EXPECT_EQ(products[result[i].second].id, result[i].secondId);
      EXPECT_EQ(Kind::Clash, result[i].kind);
    }
  }
}

TEST(ClashGeometry, ProductsWithSeveralShapesPairAsWholes) {
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string shifted = WriteFileIn(dir, "shifted.obj", BoxObj({0.5, 0, 0}, {1.5, 1, 1}));
  const std::string inner = WriteFileIn(dir, "inner.obj", BoxObj({20.25, 0.25, 0.25}, {20.75, 0.75, 0.75}));
  const std::string far = WriteFileIn(dir, "far.obj", BoxObj({20, 0, 0}, {21, 1, 1}));
  // P's shapes overlap each other, which is no interference. P meets Q through three shape pairs: shifted clashes
  // with Q by 0.25, unit and far are only near it; the clash wins. P's far shape holds R's shape: a containment,
  // although P's other shapes are only near R. Q and R are 18 apart.
  const std::vector<DUVClashProduct> products = {Product("P", {unit, shifted, far}, At(0, 0, 0)),
                                                 Product("Q", {unit}, At(1.25, 0, 0)),
                                                 Product("R", {inner}, At(0, 0, 0))};
  const std::vector<DUVInterference> result = AmongAll(products, Spec(4, 20.0));
  ASSERT_EQ(3u, result.size()) << Describe(result);
  EXPECT_EQ(Kind::Clash, result[0].kind);
  EXPECT_EQ("Q", result[0].secondId);
  EXPECT_NEAR(0.25, result[0].figure, 1e-9);
  EXPECT_EQ(Kind::Containment, result[1].kind);
  EXPECT_EQ("R", result[1].secondId);
  EXPECT_NEAR(0.25, result[1].figure, 1e-9);
  EXPECT_EQ(Kind::Contact, result[2].kind);
  EXPECT_NEAR(18.0, result[2].figure, 1e-9);
}

TEST(ClashGeometry, ShapeFilesAreSharedAndFarPairsNeverCompared) {
  DUVClashGeometry::ClearShapeCache();
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string other = WriteFileIn(dir, "other.stl", BoxStl({0, 0, 0}, {1, 1, 1}));
  // 40 products in a row, 2 apart, on one file; three stretched ones (two alike) and one on another file, far off.
  std::vector<DUVClashProduct> products;
  for (int i = 0; i < 40; ++i) products.push_back(Product("P" + std::to_string(i), {unit}, At(2.0 * i, 0, 0)));
  products.push_back(Product("S1", {unit}, {2, 0, 0, 0, 1, 0, 0, 0, 1, 0, 10, 0}));
  products.push_back(Product("S2", {unit}, {2, 0, 0, 0, 1, 0, 0, 0, 1, 5, 10, 0}));
  products.push_back(Product("S3", {unit}, {1, 0, 0, 0, 3, 0, 0, 0, 1, 10, 10, 0}));
  products.push_back(Product("O", {other}, At(0, -10, 0)));
  std::vector<std::size_t> all;
  for (std::size_t i = 0; i < products.size(); ++i) all.push_back(i);
  DUVClashStats stats;
  stats.candidatePairs = 99;
  EXPECT_TRUE(DUVClashGeometry::Compute(products, all, {}, Spec(), &stats).empty());
  EXPECT_EQ(2u, stats.filesRead);
  EXPECT_EQ(0u, stats.filesReused);
  EXPECT_EQ(0u, stats.hierarchiesBuilt);  // no shape came near another
  EXPECT_EQ(products.size(), stats.shapesPlaced);
  EXPECT_EQ(0u, stats.candidatePairs);
  // One product moved onto its neighbour: one pair to compare, one clash, one hierarchy (the file's, shared by
  // both); the files are not read again.
  products[7].position = At(12.5, 0, 0);
  std::vector<DUVInterference> result = DUVClashGeometry::Compute(products, all, {}, Spec(), &stats);
  ASSERT_EQ(1u, result.size()) << Describe(result);
  EXPECT_EQ(6u, result[0].first);
  EXPECT_EQ(7u, result[0].second);
  EXPECT_EQ(1u, stats.candidatePairs);
  EXPECT_EQ(0u, stats.filesRead);
  EXPECT_EQ(2u, stats.filesReused);
  EXPECT_EQ(1u, stats.hierarchiesBuilt);
  // The stretched ones moved onto each other: one hierarchy per stretch, the rigid one is kept.
  products[41].position = {2, 0, 0, 0, 1, 0, 0, 0, 1, 1, 10, 0};
  products[42].position = {1, 0, 0, 0, 3, 0, 0, 0, 1, 2.5, 10, 0};
  result = DUVClashGeometry::Compute(products, all, {}, Spec(), &stats);
  ASSERT_EQ(3u, result.size()) << Describe(result);
  EXPECT_EQ(2u, stats.hierarchiesBuilt);
  // Contacts within 1.5 bring in the neighbours in the row (gaps of 1, and 1.5 from P5 to the moved P7).
  products[41].position = {2, 0, 0, 0, 1, 0, 0, 0, 1, 5, 10, 0};
  products[42].position = {1, 0, 0, 0, 3, 0, 0, 0, 1, 10, 10, 0};
  EXPECT_EQ(39u, DUVClashGeometry::Compute(products, all, {}, Spec(4, 1.5), &stats).size());
  EXPECT_EQ(39u, stats.candidatePairs);
  EXPECT_EQ(0u, stats.hierarchiesBuilt);
}

// Shapes are kept between computations; a kept shape is taken again only while its file is unchanged.
TEST(ClashGeometry, KeptShapesFollowTheirFiles) {
  DUVClashGeometry::ClearShapeCache();
  EXPECT_EQ(0u, DUVClashGeometry::CachedShapes());
  const std::string dir = duvtest::ScratchDir();
  const std::string probe = WriteFileIn(dir, "probe.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string moving = WriteFileIn(dir, "moving.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  // The probe at the origin, the other file placed as written and stretched twice along x, both at 0.5 along x.
  const std::vector<DUVClashProduct> products = {
      Product("probe", {probe}, At(0, 0, 0)), Product("rigid", {moving}, At(0.5, 0, 0)),
      Product("stretched", {moving}, {2, 0, 0, 0, 1, 0, 0, 0, 1, 0.5, 0, 0})};
  const std::vector<std::size_t> all = {0, 1, 2};
  auto pairs = [](const std::vector<DUVInterference>& iResult) {
    std::vector<std::pair<std::size_t, std::size_t>> found;
    for (const DUVInterference& i : iResult) found.emplace_back(i.first, i.second);
    return found;
  };
  const std::vector<std::pair<std::size_t, std::size_t>> together = {{0, 1}, {0, 2}, {1, 2}};
  DUVClashStats stats;
  EXPECT_EQ(together, pairs(DUVClashGeometry::Compute(products, all, {}, Spec(), &stats)));
  EXPECT_EQ(2u, stats.filesRead);
  EXPECT_EQ(3u, stats.hierarchiesBuilt);
  EXPECT_EQ(3u, DUVClashGeometry::CachedShapes());
  // Unchanged: nothing read or built again, the same answer.
  EXPECT_EQ(together, pairs(DUVClashGeometry::Compute(products, all, {}, Spec(), &stats)));
  EXPECT_EQ(0u, stats.filesRead);
  EXPECT_EQ(2u, stats.filesReused);
  EXPECT_EQ(0u, stats.hierarchiesBuilt);

  // Rewritten in place with a box moved by 5 along x: same inode, same size, and the modification time put back.
  // Only the bytes tell; both the rigid and the stretched shape follow the file (placed, they now lie at 5.5 and
  // 10.5 along x: nothing meets).
  const auto written = std::filesystem::last_write_time(moving);
  const std::string moved = BoxObj({5, 0, 0}, {6, 1, 1});
  ASSERT_EQ(std::filesystem::file_size(moving), moved.size());
  WriteFileIn(dir, "moving.obj", moved);
  std::filesystem::last_write_time(moving, written);
  EXPECT_TRUE(DUVClashGeometry::Compute(products, all, {}, Spec(), &stats).empty());
  EXPECT_EQ(1u, stats.filesRead);
  EXPECT_EQ(1u, stats.filesReused);
  EXPECT_EQ(0u, stats.hierarchiesBuilt);
  // Back to the first content, as a new file (another inode) with the same time.
  std::filesystem::remove(moving);
  WriteFileIn(dir, "moving.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  std::filesystem::last_write_time(moving, written);
  EXPECT_EQ(together, pairs(DUVClashGeometry::Compute(products, all, {}, Spec(), &stats)));
  EXPECT_EQ(1u, stats.filesRead);

  // Removed: the computation fails as it does for a file never seen, naming it.
  std::filesystem::remove(moving);
  try {
    DUVClashGeometry::Compute(products, all, {}, Spec());
    ADD_FAILURE() << "no error";
  } catch (const DUVError& e) {
    EXPECT_NE(std::string::npos, std::string(e.what()).find("moving.obj")) << e.what();
  }
  const std::vector<DUVClashProduct> probeOnly = {products[0], Product("again", {probe}, At(0.5, 0, 0))};
  EXPECT_EQ(1u, DUVClashGeometry::Compute(probeOnly, {0, 1}, {}, Spec(), &stats).size());
  EXPECT_EQ(0u, stats.filesRead);

  // Cleared: everything is read again.
  DUVClashGeometry::ClearShapeCache();
  EXPECT_EQ(0u, DUVClashGeometry::CachedShapes());
  EXPECT_EQ(1u, DUVClashGeometry::Compute(probeOnly, {0, 1}, {}, Spec(), &stats).size());
  EXPECT_EQ(1u, stats.filesRead);
  EXPECT_EQ(1u, stats.hierarchiesBuilt);
}

// Computations on several threads share kept shapes and build each hierarchy once.
TEST(ClashGeometry, ComputationsOnSeveralThreadsShareShapes) {
  DUVClashGeometry::ClearShapeCache();
  const std::string dir = duvtest::ScratchDir();
  const std::string sphere = WriteFileIn(dir, "sphere.obj", SphereObj(1.0, 12, 24));
  const std::string box = WriteFileIn(dir, "box.obj", FineBoxObj({-0.8, -0.8, -0.8}, {0.8, 0.8, 0.8}, 4));
  std::vector<DUVClashProduct> products;
  for (int i = 0; i < 8; ++i)
    products.push_back(
        Product("P" + std::to_string(i), {i % 2 ? box : sphere}, At(2.5 * (i / 2) + (i % 2 ? 1.5 : 0), 0, 0)));
  const std::vector<std::size_t> all = {0, 1, 2, 3, 4, 5, 6, 7};
  std::vector<std::size_t> built(4, 0), found(4, 0);
  std::vector<std::string> errors(4);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < 4; ++t)
    threads.emplace_back([&, t]() {
      try {
        for (int round = 0; round < 5; ++round) {
          DUVClashStats stats;
          found[t] += DUVClashGeometry::Compute(products, all, {}, Spec(), &stats).size();
          built[t] += stats.hierarchiesBuilt;
        }
      } catch (const std::exception& e) {
        errors[t] = e.what();
      }
    });
  for (std::thread& thread : threads) thread.join();
  std::size_t hierarchies = 0;
  for (std::size_t t = 0; t < 4; ++t) {
    EXPECT_EQ("", errors[t]);
    EXPECT_EQ(5u * 7u, found[t]) << "thread " << t;  // neighbours in the row, 1.0 and 1.5 apart: all overlap
    hierarchies += built[t];
  }
  EXPECT_EQ(2u, hierarchies);
}

// ---------------------------------------------------------------------------------------------------------------
// Bad requests.

TEST(ClashGeometry, BadRequestsRaiseClearErrors) {
  const std::string dir = duvtest::ScratchDir();
  const std::string unit = WriteFileIn(dir, "unit.obj", BoxObj({0, 0, 0}, {1, 1, 1}));
  const std::string broken =
      WriteFileIn(dir, "broken.stl", "solid b\n facet normal 0 0 1\n  outer loop\n   vertex 0 0");
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<DUVClashProduct> products;
    std::vector<std::size_t> first, second;
    DUVClashSpec spec;
    const char* message;  // part of the error
  };
  DUVClashSpec case2 = Spec(), case0WithSecond = Spec(), type5 = Spec(5), negative = Spec(4, -1.0),
               notANumber = Spec(4, nan);
  case2.computationCase = 2;
  const std::vector<DUVClashProduct> two = {Product("A", {unit}, At(0, 0, 0)), Product("B", {unit}, At(3, 0, 0))};
  const Case cases[] = {
      {"case 2", two, {0, 1}, {}, case2, "case 2"},
      {"case 0 with a second selection", two, {0}, {1}, case0WithSecond, "second selection holds 1"},
      {"type code 5", two, {0, 1}, {}, type5, "type code 5"},
      {"negative distance", two, {0, 1}, {}, negative, "distance"},
      {"distance not a number", two, {0, 1}, {}, notANumber, "distance"},
      {"position outside the table", two, {0, 2}, {}, Spec(), "position 2"},
      {"coefficient not a number", {Product("A", {unit}, At(nan, 0, 0)), two[1]}, {0, 1}, {}, Spec(), "'A'"},
      {"flattening matrix",
       {two[0], Product("B", {unit}, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0})},
       {0, 1},
       {},
       Spec(),
       "'B'"},
      {"all-zero position", {two[0], Product("B", {unit}, Position{})}, {0, 1}, {}, Spec(), "singular"},
      {"missing shape file",
       {two[0], Product("B", {dir + "/nowhere.stl"}, At(0, 0, 0))},
       {0, 1},
       {},
       Spec(),
       "nowhere.stl"},
      {"broken shape file", {two[0], Product("B", {broken}, At(0, 0, 0))}, {0, 1}, {}, Spec(), "broken.stl"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    try {
      DUVClashGeometry::Compute(c.products, c.first, c.second, c.spec);
      ADD_FAILURE() << "no error";
    } catch (const DUVError& e) {
      EXPECT_NE(std::string::npos, std::string(e.what()).find(c.message)) << e.what();
    }
  }
}

}  // namespace
