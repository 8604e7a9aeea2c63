// The triangles of a placed mesh near another mesh, and the pairs of them near each other (internal to the
// library).
#ifndef DUVPatch_H
#define DUVPatch_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

#include <array>
#include <cstddef>
#include <utility>
#include <vector>

namespace duv_geometry {

// A placed triangle with what the segment tests need: its unit normal and the inward unit normals of its edges
// (edge i runs from v[i] to v[i + 1]). A collapsed triangle has a zero normal and meets nothing.
struct Face {
  std::array<Vec3, 3> v;
  Vec3 lo, hi;  // bounding box
  Vec3 normal = Vec3::Zero();
  std::array<Vec3, 3> inward{{Vec3::Zero(), Vec3::Zero(), Vec3::Zero()}};  // set by PrepareEdges

  explicit Face(const std::array<Vec3, 3>& iVertices)
      : v(iVertices), lo(v[0].cwiseMin(v[1]).cwiseMin(v[2])), hi(v[0].cwiseMax(v[1]).cwiseMax(v[2])) {}
  // Computes the unit normal, once: only the faces that come near the other mesh need it.
  void Prepare() {
    if (_prepared) return;
    _prepared = true;
    const Vec3 n = (v[1] - v[0]).cross(v[2] - v[0]);
    const double area2 = n.norm();
    if (!(area2 > 0)) return;
    normal = n / area2;
  }
  // Computes the edges' inward normals, once (after Prepare, for a face that is not collapsed): only the faces that
  // may cross the other mesh need them.
  void PrepareEdges() {
    if (_edges) return;
    _edges = true;
    for (int i = 0; i < 3; ++i) inward[i] = normal.cross(v[(i + 1) % 3] - v[i]).normalized();
  }
  bool Collapsed() const { return normal.isZero(); }
  bool Holds(const Vec3& q, double iMargin) const {
    for (int i = 0; i < 3; ++i)
      if (inward[i].dot(q - v[i]) < -iMargin) return false;
    return true;
  }

private:
  bool _prepared = false, _edges = false;
};

// The triangles of a placed mesh that reach into a world box, with their placed vertices and bounding boxes.
struct Patch {
  std::vector<int> triangles;
  std::vector<Face> faces;
};

// The triangles of iMesh within the world box lo..hi that also reach into the other mesh's outermost bounding box
// (the hierarchies of both ready).
Patch TrianglesInBox(const Placed& iMesh, const Vec3& lo, const Vec3& hi, const Placed& iOther, double tol);

// The pairs (face of iA, face of iB) whose bounding boxes meet (within tol) in the box lo..hi, each once, by face of
// iA and then as met in the grid.
std::vector<std::pair<std::size_t, std::size_t>> NearTriangles(const Patch& iA, const Patch& iB, Vec3 lo, Vec3 hi,
                                                               double tol);

}  // namespace duv_geometry

#endif
