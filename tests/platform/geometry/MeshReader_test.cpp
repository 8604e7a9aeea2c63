// The shape file reader on what real files hold beside triangles, and on faulty files: what is read, and what a
// refusal tells the user.
#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "TestSupport.h"
#include "geometry/DUVMeshReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The eight corners of the unit cube, as OBJ vertices (lines 1 to 8).
const std::string kCubeVertices = "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nv 1 1 1\nv 0 1 1\n";

// The cube's six sides as OBJ faces, each corner written as iCorner with "#" for the vertex index (so "#/#" names
// a texture coordinate of the same number).
std::string CubeFaces(const std::string& iCorner = "#") {
  static const int sides[6][4] = {{1, 4, 3, 2}, {5, 6, 7, 8}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 4, 8, 7}, {4, 1, 5, 8}};
  std::string faces;
  for (const auto& side : sides) {
    faces += "f";
    for (int v : side) {
      std::string corner = iCorner;
      for (std::size_t at = corner.find('#'); at != std::string::npos; at = corner.find('#'))
        corner.replace(at, 1, std::to_string(v));
      faces += " " + corner;
    }
    faces += "\n";
  }
  return faces;
}

// The unit cube as OFF: eight vertices, six quadrilaterals (face lines from line 11).
const std::string kCubeOff =
    "OFF\n8 6 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n"
    "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";

// An ASCII PLY header for four vertices and the given face count (ten lines: the body starts on line 11).
std::string PlyHeader(int iFaces) {
  return "ply\nformat ascii 1.0\nelement vertex 4\nproperty float x\nproperty float y\nproperty float z\n"
         "element face " +
         std::to_string(iFaces) +
         "\nproperty list uchar int vertex_indices\ncomment four corners\n"
         "end_header\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
}

// One ASCII STL facet with the given vertex lines.
std::string Facet(const std::string& iVertices) {
  return "facet normal 0 0 1\n outer loop\n" + iVertices + " endloop\nendfacet\n";
}
const std::string kTriangleVertices = "  vertex 0 0 0\n  vertex 1 0 0\n  vertex 0 1 0\n";

// A binary STL: an 80-byte header, the count, then per triangle a normal, three corners and two spare bytes. The
// machine is little-endian, as the format. iCount is the count written, which may differ from the triangles given.
std::string BinaryStl(const std::vector<std::array<float, 9>>& iTriangles, std::uint32_t iCount) {
  std::string data = "solid (a binary file's header may start so)";
  data.resize(80, ' ');
  data.append(reinterpret_cast<const char*>(&iCount), 4);
  for (const auto& t : iTriangles) {
    const float normal[3] = {0, 0, 1};
    data.append(reinterpret_cast<const char*>(normal), sizeof normal);
    data.append(reinterpret_cast<const char*>(t.data()), 9 * sizeof(float));
    data.append(2, '\0');
  }
  return data;
}

// The binary little-endian PLY of a triangle (0, 1, 2) and a face whose third corner is iCorner, of four vertices.
std::string BinaryPly(std::int32_t iCorner) {
  std::string s =
      "ply\nformat binary_little_endian 1.0\nelement vertex 4\nproperty float x\nproperty float y\n"
      "property float z\nelement face 2\nproperty list uchar int vertex_indices\nend_header\n";
  const float corners[12] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
  s.append(reinterpret_cast<const char*>(corners), sizeof corners);
  for (const std::int32_t third : {std::int32_t(2), iCorner}) {
    const std::int32_t face[3] = {0, 1, third};
    s += '\3';
    s.append(reinterpret_cast<const char*>(face), sizeof face);
  }
  return s;
}

// The smallest and the largest coordinates of a mesh's vertices: x y z, then x y z.
std::array<double, 6> Extent(const DUVMesh& iMesh) {
  std::array<double, 6> e = {1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (std::size_t v = 0; v < iMesh.VertexCount(); ++v)
    for (std::size_t k = 0; k < 3; ++k) {
      e[k] = std::min(e[k], iMesh.vertices[3 * v + k]);
      e[k + 3] = std::max(e[k + 3], iMesh.vertices[3 * v + k]);
    }
  return e;
}

// The reason DUVMeshReader::Read gives for refusing the file at iPath, checked to be told as the file's name then
// the reason; "" (and a test failure) when it reads the file.
std::string Refusal(const std::string& iPath) {
  try {
    DUVMeshReader::Read(iPath);
  } catch (const DUVMeshFileError& e) {
    EXPECT_EQ("mesh file '" + iPath + "': " + e.Reason(), e.what());
    return e.Reason();
  }
  ADD_FAILURE() << iPath << " read without an error";
  return "";
}

// ---------------------------------------------------------------------------------------------------------------
// What is read.

TEST(MeshReader, ReadsTheTrianglesWhateverElseTheFileHolds) {
  struct Case {
    const char* name;
    std::string content;
    std::size_t triangles, vertices;
    std::array<double, 6> extent;  // of the vertices kept: the smallest x y z, then the largest
  } cases[] = {
      // Lines and points beside triangles are left out, their vertices too (the far corner 9 of the line).
      {"cube-and-line.obj", kCubeVertices + "v 5 5 5\n" + CubeFaces() + "l 1 9\n", 12, 8, {0, 0, 0, 1, 1, 1}},
      {"cube-and-two-corner-face.obj",
       kCubeVertices + "v 5 5 5\n" + CubeFaces() + "f 1 9\n",
       12,
       8,
       {0, 0, 0, 1, 1, 1}},
      {"cube-points-polyline.obj", kCubeVertices + CubeFaces() + "p 1 2\nl 1 7 3 5\n", 12, 8, {0, 0, 0, 1, 1, 1}},
      {"cube-and-line.off",
       "OFF\n9 7 0\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n0 0 1\n1 0 1\n1 1 1\n0 1 1\n5 5 5\n"
       "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n2 0 8\n4 2 3 7 6\n4 3 0 4 7\n",
       12,
       8,
       {0, 0, 0, 1, 1, 1}},
      {"triangle-and-line.ply", PlyHeader(2) + "3 0 1 2\n2 0 3\n", 1, 3, {0, 0, 0, 1, 1, 0}},
      // Corners naming texture coordinates or normals the file never defines: the shape does not need them.
      {"cube-undefined-texture-coordinates.obj", kCubeVertices + CubeFaces("#/#"), 12, 8, {0, 0, 0, 1, 1, 1}},
      {"cube-undefined-texture-coordinates-with-normals.obj",
       kCubeVertices + "vn 0 0 1\n" + CubeFaces("#/#/1"),
       12,
       8,
       {0, 0, 0, 1, 1, 1}},
      {"cube-undefined-normals.obj", kCubeVertices + CubeFaces("#//#"), 12, 8, {0, 0, 0, 1, 1, 1}},
      // Indexes counted back from the last vertex defined, and a face naming vertices defined after it.
      {"relative-indexes.obj",
       "v 0 0 0\nv 2 0 0\nv 0 3 0\nf -3 -2 -1\nv 0 0 4\nf -4 -2 -1\n",
       2,
       4,
       {0, 0, 0, 2, 3, 4}},
      {"vertices-after-faces.obj", "f 1 2 3\nv 0 0 0\nv 2 0 0\nv 0 3 0\n", 1, 3, {0, 0, 0, 2, 3, 0}},
      // A statement continued on the next line; a weight w divides x y z; colours after x y z are not coordinates.
      {"continued-face.obj", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 \\\n  3\n", 1, 3, {0, 0, 0, 1, 1, 0}},
      {"weighted-vertices.obj",
       "v 0 0 0 2\nv 4 0 0 2\nv 0 4 0 2\nv 0 0 1 0.5 0.5 0.5\nf 1 2 3\nf 1 2 4\n",
       2,
       4,
       {0, 0, 0, 2, 2, 1}},
      // A polygon of ten corners (a ring around the origin) is split, not dropped.
      {"decagon.off",
       "OFF\n10 1 0\n1 0 0\n0.8 0.6 0\n0.3 0.95 0\n-0.3 0.95 0\n-0.8 0.6 0\n-1 0 0\n-0.8 -0.6 0\n"
       "-0.3 -0.95 0\n0.3 -0.95 0\n0.8 -0.6 0\n10 0 1 2 3 4 5 6 7 8 9\n",
       8,
       10,
       {-1, -0.95, 0, 1, 0.95, 0}},
      // Two solids in one ASCII STL, keywords in capitals in the second.
      {"two-solids.stl",
       "solid a\n" + Facet(kTriangleVertices) +
           "endsolid a\nSOLID B\nFACET NORMAL 0 0 1\n"
           "OUTER LOOP\nVERTEX 0 0 0\nVERTEX 0 1 0\nVERTEX 0 0 7\nENDLOOP\nENDFACET\nENDSOLID B\n",
       2,
       4,
       {0, 0, 0, 1, 1, 7}},
      // First coordinates whose lowest byte, as stored in a double, is a line end, a space, a tab or a carriage
      // return (-0.026375183016080363 is 0x...9a0a): the text is read whatever the bytes of its numbers.
      {"first-byte-line-end.obj",
       "v -0.026375183016080363 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       1,
       3,
       {-0.026375183016080363, 0, 0, 1, 1, 0}},
      {"first-byte-space.off", "OFF\n3 1 0\n0.5000000000000036 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", 1, 3, {0, 0, 0, 1, 1, 0}},
      {"first-byte-tab.stl",
       "solid t\nfacet normal 0 0 1\nouter loop\nvertex 0.500000000000001 0 0\nvertex 1 0 0\n"
       "vertex 0 1 0\nendloop\nendfacet\nendsolid t\n",
       1,
       3,
       {0, 0, 0, 1, 1, 0}},
      {"first-byte-carriage-return.obj",
       "v 0.5000000000000014 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n",
       1,
       3,
       {0, 0, 0, 1, 1, 0}},
      {"binary.stl",
       BinaryStl({{0, 0, 0, 2, 0, 0, 0, 3, 0}, {0, 0, 0, 0, 3, 0, 0, 0, 4}}, 2),
       2,
       4,
       {0, 0, 0, 2, 3, 4}},
      {"binary-stl-content.wvt", BinaryStl({{0, 0, 0, 2, 0, 0, 0, 3, 0}}, 1), 1, 3, {0, 0, 0, 2, 3, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DUVMesh mesh;
    try {
      mesh = DUVMeshReader::Read(duvtest::WriteFile(c.name, c.content));
    } catch (const DUVError& e) {
      ADD_FAILURE() << e.what();
      continue;
    }
    EXPECT_EQ(c.triangles, mesh.TriangleCount());
    EXPECT_EQ(c.vertices, mesh.VertexCount());
    std::vector<int> uses(mesh.VertexCount(), 0);
    for (int index : mesh.triangles) {
      ASSERT_TRUE(index >= 0 && static_cast<std::size_t>(index) < mesh.VertexCount());
      ++uses[static_cast<std::size_t>(index)];
    }
    EXPECT_EQ(0, std::count(uses.begin(), uses.end(), 0)) << "every vertex kept is a corner of a triangle";
    // Coordinates are single precision once read.
    const std::array<double, 6> extent = Extent(mesh);
    for (std::size_t k = 0; k < 6; ++k) EXPECT_NEAR(c.extent[k], extent[k], 1e-6) << "extent " << k;
  }
}

// ---------------------------------------------------------------------------------------------------------------
// What is refused, and how.

TEST(MeshReader, RefusalsSayWhatIsWrongAndWhere) {
  struct Case {
    const char* name;
    std::string content;
    const char* reason;
  } cases[] = {
      // Nothing that bounds a volume.
      {"lines-only.obj", kCubeVertices + "l 1 2\nl 2 3 4\nf 5 6\n",
       "holds no triangle, only 3 points or lines, which bound no volume"},
      {"one-point.obj", "v 0 0 0\np 1\n", "holds no triangle, only 1 point or line, which bound no volume"},
      {"line-only.off", "OFF\n2 1 0\n0 0 0\n1 0 0\n2 0 1\n",
       "holds no triangle, only 1 point or line, which bound no volume"},
      {"vertices-only.obj", kCubeVertices, "holds no triangle"},
      {"empty-solid.stl", "solid nothing\nendsolid nothing\n", "holds no triangle"},
      {"collapsed-triangle.ply", PlyHeader(1) + "3 0 1 1\n",
       "holds no triangle, only 1 triangle with two corners at one place"},
      // OBJ faces naming what the file does not define, or not naming anything.
      {"undefined-vertex.obj", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv 0 0 1\nv 1 0 1\nf 1 2 9\nv 1 1 1\nv 0 1 1\n",
       "line 7: face refers to vertex index 9, but only 8 vertices are defined"},
      {"undefined-relative-vertex.obj", kCubeVertices + "f -1 -2 -9\n",
       "line 9: face refers to vertex index -9, but only 8 vertices are defined before it"},
      {"relative-vertex-before-it-is-defined.obj", "v 0 0 0\nf -1 -2 -3\nv 1 0 0\nv 0 1 0\n",
       "line 2: face refers to vertex index -2, but only 1 vertex is defined before it"},
      {"vertex-zero.obj", kCubeVertices + "f 0 1 2\n",
       "line 9: face refers to vertex index 0; indexes count from 1, or back from -1"},
      {"line-to-undefined-vertex.obj", kCubeVertices + CubeFaces() + "l 1 12\n",
       "line 15: line (l) refers to vertex index 12, but only 8 vertices are defined"},
      {"word-for-index.obj", kCubeVertices + "f 1 2 three\n",
       "line 9: face corner 'three': 'three' is not a vertex index"},
      {"word-for-texture-coordinate.obj", kCubeVertices + "# textured\nf 1/a 2/2 3/3\n",
       "line 10: face corner '1/a': 'a' is not a texture coordinate index"},
      {"normal-zero.obj", kCubeVertices + "f 1//0 2//1 3//1\n",
       "line 9: face corner '1//0': '0' is not a normal index"},
      {"four-part-corner.obj", kCubeVertices + "f 1/1/1/1 2 3\n",
       "line 9: '1/1/1/1' is not a corner (v, v/vt, v//vn or v/vt/vn)"},
      {"face-without-corners.obj", kCubeVertices + "f\n", "line 9: a face without corners"},
      // OBJ vertices.
      {"two-coordinates.obj", "v 0 0 0\nv 1 0\n",
       "line 2: a vertex takes x y z, x y z w or x y z r g b; this one has 2 values"},
      {"word-coordinate.obj", "# corners\nv 0 zero 0\n", "line 2: 'zero' is not a number"},
      {"infinite-coordinate.obj", "v 0 0 1e999\n", "line 1: coordinate '1e999' is not a finite number"},
      {"nan-coordinate.obj", "v nan 0 0\n", "line 1: coordinate 'nan' is not a finite number"},
      {"weight-zero.obj", "v 1 1 1 0\n", "line 1: a vertex of weight w 0"},
      {"free-form-surface.obj", kCubeVertices + "cstype bspline\nsurf 0 1 0 1 1 2 3 4\nend\n",
       "line 10: a free-form surface (\"surf\"), which is not read: export the shape as a mesh"},
      // OFF.
      {"undefined-vertex.off", kCubeOff.substr(0, kCubeOff.size() - 10) + "4 3 0 4 8\n",
       "line 16: face refers to vertex index 8, but only 8 vertices are defined (indexes count from 0)"},
      {"negative-index.off", kCubeOff.substr(0, kCubeOff.size() - 10) + "4 3 0 4 -1\n",
       "line 16: '-1' is not a vertex index"},
      {"short-face.off", kCubeOff.substr(0, kCubeOff.size() - 10) + "4 3 0 4\n",
       "line 16: a face announces 4 corners but gives 3"},
      {"cornerless-face.off", kCubeOff.substr(0, kCubeOff.size() - 10) + "0\n", "line 16: a face without corners"},
      {"short-vertex.off", "OFF\n3 1 0\n0 0 0\n1 0\n0 1 0\n3 0 1 2\n",
       "line 4: a vertex of 2 values, 3 coordinates expected"},
      {"missing-faces.off", kCubeOff.substr(0, kCubeOff.size() - 20) + "\n# the end\n",
       "the file ends after 4 of the 6 faces its header announces"},
      {"lines-after-faces.off", kCubeOff + "3 0 1 2\n",
       "line 17: more lines than the 8 vertices and 6 faces the header announces"},
      {"words-after-counts.off", "OFF\n3 1 0 tri\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
       "line 2: only the edge count may follow the vertex and face counts"},
      // PLY.
      {"undefined-vertex.ply", PlyHeader(2) + "3 0 1 2\n3 0 1 9\n",
       "line 16, PLY body line 6 (face 2): refers to vertex index 9, but only 4 vertices are defined (indexes count "
       "from 0)"},
      {"negative-index.ply", PlyHeader(2) + "3 0 1 2\n3 0 -1 2\n",
       "line 16, PLY body line 6 (face 2): refers to vertex index -1, but only 4 vertices are defined (indexes "
       "count from 0)"},
      {"fractional-index.ply", PlyHeader(2) + "3 0 1 2\n3 0 1.5 2\n",
       "line 16, PLY body line 6 (face 2): vertex index 1.5 is not a whole number"},
      {"word-coordinate.ply", PlyHeader(1).substr(0, PlyHeader(1).size() - 6) + "0 one 0\n3 0 1 2\n",
       "line 14, PLY body line 4 (vertex 4): 'one' is not a number"},
      {"undefined-vertex-binary.ply", BinaryPly(4),
       "PLY body, face 2: refers to vertex index 4, but only 4 vertices are defined (indexes count from 0)"},
      {"negative-index-binary.ply", BinaryPly(-2),
       "PLY body, face 2: refers to vertex index -2, but only 4 vertices are defined (indexes count from 0)"},
      // ASCII STL, and what is neither it nor binary STL.
      {"quadrilateral-facet.stl", "solid q\n" + Facet(kTriangleVertices + "  vertex 1 1 0\n") + "endsolid q\n",
       "line 2: a facet of 4 vertices; an STL facet is a triangle"},
      {"two-vertex-facet.stl",
       "solid q\n" + Facet(kTriangleVertices) + Facet("  vertex 0 0 0\n  vertex 1 0 0\n") + "endsolid q\n",
       "line 9: a facet of 2 vertices; an STL facet is a triangle"},
      {"word-coordinate.stl", "solid q\n" + Facet("  vertex 0 0 0\n  vertex 1 O 0\n  vertex 0 1 0\n") + "endsolid\n",
       "line 5: a number expected, found 'O'"},
      {"no-endsolid.stl", "solid q\n" + Facet(kTriangleVertices),
       "the file ends after line 8, where \"facet\" or \"endsolid\" should be"},
      {"cut-in-a-facet.stl", "solid q\n" + Facet(kTriangleVertices).substr(0, 46),
       "the file ends after line 4, where \"vertex\" or \"endloop\" should be"},
      {"not-solid.stl", "facet normal 0 0 1\n", "line 1: \"solid\" (the start of a text STL) expected, found 'facet'"},
      {"cut-binary.stl", BinaryStl({{0, 0, 0, 2, 0, 0, 0, 3, 0}, {0, 0, 0, 0, 3, 0, 0, 0, 4}}, 3),
       "line 1: bytes that are not text, and the file is not a binary STL either (a binary STL has 84 bytes and 50 "
       "per triangle: its header announces 3 triangles (234 bytes), the file has 184)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string path = duvtest::WriteFile(c.name, c.content);
    const std::string reason = Refusal(path);
    EXPECT_EQ(c.reason, reason);
    // The reason names no file (assimp is given some formats under a name of its own).
    EXPECT_EQ(std::string::npos, reason.find(c.name)) << reason;
  }
}

// The file is named as the caller named it, also by a relative path.
TEST(MeshReader, RefusalsNameTheFileAsTheCallerDid) {
  const std::filesystem::path dir =
      std::filesystem::path(duvtest::WriteFile("relative-lines.obj", kCubeVertices + "l 1 2\n")).parent_path();
  duvtest::WriteFile("relative-face.wvt", kCubeOff + "3 0 1 2\n");
  duvtest::WriteFile("relative-short.ply", PlyHeader(2) + "3 0 1 2\n");
  struct Cwd {
    std::filesystem::path before = std::filesystem::current_path();
    ~Cwd() { std::filesystem::current_path(before); }
  } restore;
  std::filesystem::current_path(dir);
  const std::string paths[] = {"relative-lines.obj", "./relative-face.wvt",
                               "../" + dir.filename().string() + "/relative-short.ply"};
  for (const std::string& path : paths) {
    SCOPED_TRACE(path);
    const std::string reason = Refusal(path);
    EXPECT_NE("", reason);
    EXPECT_EQ(std::string::npos, reason.find(dir.string())) << reason;
  }
}

}  // namespace
