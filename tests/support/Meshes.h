// Closed meshes made in code for the tests and benchmarks (boxes, spheres, cylinders, an L-bracket, several bodies in
// one mesh) and their text in each format the shape file reader takes: Wavefront OBJ, OFF, PLY (ASCII and binary)
// and STL (ASCII and binary).
#ifndef DUVKEL_TEST_MESHES_H
#define DUVKEL_TEST_MESHES_H

#include <array>
#include <string>
#include <vector>

namespace duvtest {

using Point3 = std::array<double, 3>;

// A triangle mesh: corners are 0-based vertex positions, counter-clockwise seen from outside.
struct Mesh {
  std::vector<Point3> vertices;
  std::vector<std::array<int, 3>> triangles;
};

// A mesh of polygons: each face lists its corners (0-based), counter-clockwise seen from outside.
struct PolygonMesh {
  std::vector<Point3> vertices;
  std::vector<std::vector<int>> faces;
};

// The axis-aligned box [lo, hi] with its six faces as quadrilaterals: 8 vertices, vertex i at (i & 1 ? hi : lo) in
// x, (i & 2 ? ...) in y, (i & 4 ? ...) in z.
PolygonMesh BoxQuads(const Point3& iLo, const Point3& iHi);
// The same box with each face cut into n x n quadrilaterals, each face with vertices of its own ((n + 1)^2 a face).
// Faces x = lo, y = lo and z = lo are wound the other way round (inwards).
PolygonMesh GridBoxQuads(const Point3& iLo, const Point3& iHi, int iCuts);
// Each face fanned into triangles from its first corner.
Mesh Triangulated(const PolygonMesh& iMesh);
// Each triangle a face.
PolygonMesh Polygons(const Mesh& iMesh);

// The axis-aligned box [lo, hi]: BoxQuads triangulated, 8 vertices, 12 triangles.
Mesh BoxMesh(const Point3& iLo, const Point3& iHi);
// A sphere of radius r about the origin: `rings` latitude bands of `segments` quadrilaterals (triangles at the poles);
// its vertices lie on the sphere, so the mesh is inside it.
Mesh SphereMesh(double iRadius, int iRings, int iSegments);
// A cylinder of radius r along z from 0 to h, its side cut into n faces (a vertex at angle 0).
Mesh CylinderMesh(double iRadius, double iHeight, int iSides);
// An L-shaped bracket: the profile x in [0, a], y in [0, b] less the corner x > t, y > t (legs t thick), drawn
// from z = 0 to z = w. One closed body that is not convex.
Mesh LBracketMesh(double iLengthX, double iLengthY, double iThickness, double iWidth);
// The mesh moved by iOffset.
Mesh Translated(Mesh iMesh, const Point3& iOffset);
// Several meshes as one (each keeps its own vertices: the bodies stay unconnected).
Mesh Concatenated(const std::vector<Mesh>& iBodies);
// The text forms write coordinates with kAllDigits significant digits unless told otherwise: every digit a double
// needs.
constexpr int kAllDigits = 17;

// Wavefront OBJ: "v" lines, then one "f" line per face (1-based).
std::string ObjText(const PolygonMesh& iMesh, int iDigits = kAllDigits);
std::string ObjText(const Mesh& iMesh, int iDigits = kAllDigits);
// OFF: "OFF", the counts, the vertices, then each face as its corner count and its corners.
std::string OffText(const PolygonMesh& iMesh, int iDigits = kAllDigits);

enum class PlyEncoding { Ascii, BinaryLittleEndian, BinaryBigEndian };
struct PlyForm {
  PlyEncoding encoding = PlyEncoding::Ascii;
  std::string comment;      // a "comment" line after the format line when not empty
  int digits = kAllDigits;  // ASCII only
};
// PLY: float coordinates, faces as a list with an unsigned char count and int corners.
std::string PlyText(const PolygonMesh& iMesh, const PlyForm& iForm = PlyForm());

enum class StlNormals {
  Computed,  // each facet's unit normal, as real files have
  Zero       // "0 0 0": the reader must not depend on them
};
// ASCII STL: a solid "box" of one facet per triangle, the corners in full (each facet has corners of its own).
std::string StlText(const Mesh& iMesh, StlNormals iNormals = StlNormals::Computed);
// Binary STL: 80 spaces of header, the count, then each facet as twelve little-endian floats (a zero normal and
// the corners) and a zero attribute word.
std::string StlBinary(const Mesh& iMesh);

}  // namespace duvtest

#endif
