// Closed triangle meshes made in code for the tests (boxes, spheres, cylinders, an L-bracket, several bodies in one
// mesh) and their text as Wavefront OBJ.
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

// The axis-aligned box [lo, hi]: 8 vertices, 12 triangles.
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
// Wavefront OBJ text: "v" lines with every digit a double needs, then one "f" line per triangle (1-based).
std::string ObjText(const Mesh& iMesh);

}  // namespace duvtest

#endif
