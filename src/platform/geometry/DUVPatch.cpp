// The triangles of a placed mesh near another mesh, and the pairs of them near each other.
#include "geometry/DUVPatch.h"

#include "geometry/DUVClosestPoints.h"
#include "geometry/DUVOuterBox.h"
#include "geometry/DUVUniformGrid.h"

#include <algorithm>

namespace duv_geometry {

namespace {

// Meshes up to this many triangles are scanned whole for the triangles near another mesh; larger ones are walked.
const int kLinearScanTriangles = 4096;

// The triangles of a small mesh that reach into the other mesh's outer box and ball, scanned whole. A triangle that
// misses the other's outer box lies wholly outside the other; this test alone keeps the few triangles of the outer
// box that the world box would leave out, and they meet nothing. Each vertex says which faces of that box it lies
// beyond: a triangle whose vertices share one misses the box. Vertices are placed in the world only for the
// triangles kept.
Patch ScanTrianglesNear(const Placed& iMesh, const Placed& iOther, double tol) {
  Patch patch;
  const BVH& mesh = *iMesh.bvh;
  const OuterBox otherBox(iOther, tol);
  Mat3 toBox;
  Vec3 shift;
  otherBox.From(iMesh, toBox, shift);
  std::vector<unsigned> beyond(static_cast<std::size_t>(mesh.num_vertices));
  for (int v = 0; v < mesh.num_vertices; ++v) beyond[v] = otherBox.BeyondOwn(toBox * mesh.vertices[v] + shift);
  std::vector<Vec3> world(beyond.size());
  std::vector<char> placed(beyond.size(), 0);
  const auto at = [&](int v) -> const Vec3& {
    if (!placed[v]) {
      world[v] = iMesh.World(v);
      placed[v] = 1;
    }
    return world[v];
  };
  // The other's ball, for the triangles its box keeps: a round mesh fills its box only in part.
  const Vec3 ballCentre = iOther.rotation * iOther.shape->centre + iOther.translation;
  const double ballReach = (iOther.shape->radius + tol) * (iOther.shape->radius + tol);
  for (int t = 0; t < mesh.num_tris; ++t) {
    const std::array<int, 3>& vertices = iMesh.Triangle(t);
    if (beyond[vertices[0]] & beyond[vertices[1]] & beyond[vertices[2]]) continue;
    const Vec3 &p = at(vertices[0]), &q = at(vertices[1]), &r = at(vertices[2]);
    if (SquaredDistanceToTriangle(ballCentre, p, q, r) > ballReach) continue;
    patch.triangles.push_back(t);
    patch.faces.emplace_back(std::array<Vec3, 3>{{p, q, r}});
  }
  return patch;
}

// The triangles of a mesh within the world box lo..hi and the other mesh's outermost box, through the mesh's
// hierarchy.
Patch WalkTrianglesInBox(const Placed& iMesh, const Vec3& lo, const Vec3& hi, const Placed& iOther, double tol) {
  Patch patch;
  fcl::OBBd query;  // the world box, in iMesh's frame
  query.axis = iMesh.rotation.transpose();
  query.To = iMesh.Local((lo + hi) / 2);
  query.extent = (hi - lo) / 2;
  const fcl::OBBd& outer = iOther.bvh->getBV(0).bv.obb;
  fcl::OBBd other;  // the other mesh's outermost box, in iMesh's frame
  other.axis = iMesh.rotation.transpose() * iOther.rotation * outer.axis;
  other.To = iMesh.Local(iOther.rotation * outer.To + iOther.translation);
  other.extent = outer.extent + Vec3::Constant(tol);
  const BVH& mesh = *iMesh.bvh;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const fcl::BVNode<fcl::OBBRSSd>& node = mesh.getBV(stack.back());
    stack.pop_back();
    if (!node.bv.obb.overlap(query) || !node.bv.obb.overlap(other)) continue;
    if (!node.isLeaf()) {
      stack.push_back(node.leftChild());
      stack.push_back(node.rightChild());
      continue;
    }
    Face face(iMesh.WorldTriangle(node.primitiveId()));
    if ((face.lo.array() > hi.array()).any() || (face.hi.array() < lo.array()).any()) continue;
    patch.triangles.push_back(node.primitiveId());
    patch.faces.push_back(std::move(face));
  }
  return patch;
}

// The bounding box of a patch's faces (not empty).
void BoxOf(const Patch& iPatch, Vec3& oLo, Vec3& oHi) {
  oLo = iPatch.faces[0].lo;
  oHi = iPatch.faces[0].hi;
  for (const Face& f : iPatch.faces) {
    oLo = oLo.cwiseMin(f.lo);
    oHi = oHi.cwiseMax(f.hi);
  }
}

// The faces of a patch whose boxes meet the box lo..hi.
std::vector<std::size_t> FacesWithin(const Patch& iPatch, const Vec3& lo, const Vec3& hi) {
  std::vector<std::size_t> kept;
  for (std::size_t f = 0; f < iPatch.faces.size(); ++f)
    if (!((iPatch.faces[f].lo.array() > hi.array()).any() || (iPatch.faces[f].hi.array() < lo.array()).any()))
      kept.push_back(f);
  return kept;
}

}  // namespace

Patch TrianglesInBox(const Placed& iMesh, const Vec3& lo, const Vec3& hi, const Placed& iOther, double tol) {
  // A small mesh is quicker to scan than to walk.
  if (iMesh.bvh->num_tris <= kLinearScanTriangles) return ScanTrianglesNear(iMesh, iOther, tol);
  return WalkTrianglesInBox(iMesh, lo, hi, iOther, tol);
}

std::vector<std::pair<std::size_t, std::size_t>> NearTriangles(const Patch& iA, const Patch& iB, Vec3 lo, Vec3 hi,
                                                               double tol) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  if (iA.faces.empty() || iB.faces.empty()) return pairs;
  // A face out of the other patch's box (grown by tol) meets none of its faces.
  Vec3 loA, hiA, loB, hiB;
  BoxOf(iA, loA, hiA);
  BoxOf(iB, loB, hiB);
  lo = lo.cwiseMax(loA.cwiseMax(loB) - Vec3::Constant(tol));
  hi = hi.cwiseMin(hiA.cwiseMin(hiB) + Vec3::Constant(tol));
  if ((lo.array() > hi.array()).any()) return pairs;
  const std::vector<std::size_t> as = FacesWithin(iA, lo, hi), bs = FacesWithin(iB, lo, hi);
  if (as.empty() || bs.empty()) return pairs;

  // Cells about the size of iB's faces, or 1/64 of the box; no more cells than a few per face.
  Vec3 size = Vec3::Zero();
  for (std::size_t b : bs) size += iB.faces[b].hi - iB.faces[b].lo;
  const double cell = std::max(size.maxCoeff() / static_cast<double>(bs.size()), (hi - lo).maxCoeff() / 64);
  UniformGrid grid(lo, hi, cell, 8 * (as.size() + bs.size()) + 512);
  grid.File(
      bs, [&](std::size_t b) -> const Face& { return iB.faces[b]; }, tol);
  // Each face of iA against the faces of iB in its cells, each once.
  const std::vector<std::size_t>& members = grid.Members();
  std::vector<std::size_t> seenBy(iB.faces.size(), iA.faces.size());
  for (std::size_t a : as) {
    const Face& face = iA.faces[a];
    grid.ForCells(face.lo, face.hi, tol, [&](int c) {
      for (std::size_t m = grid.Start(c); m < grid.Start(c + 1); ++m) {
        const std::size_t b = members[m];
        if (seenBy[b] == a) continue;
        seenBy[b] = a;
        const Face& other = iB.faces[b];
        if ((face.lo.array() > other.hi.array() + tol).any() || (other.lo.array() > face.hi.array() + tol).any())
          continue;
        pairs.emplace_back(a, b);
      }
    });
  }
  return pairs;
}

}  // namespace duv_geometry
