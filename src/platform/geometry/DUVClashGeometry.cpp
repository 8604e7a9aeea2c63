// The clash service's geometry. FCL finds the candidate pairs (broad phase on the placed bounding boxes), whether
// two placed meshes meet and how far apart they are (BVH meshes); this file adds what FCL does not give: the
// penetration depth (from the faces of the two meshes that come near each other and the vertices of each inside the
// other), the distinction between touching and overlapping, and the containment test (ray parity).
#include "geometry/DUVClashGeometry.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "geometry/DUVFlatHashSet.h"
#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVMeshReader.h"
#include "geometry/DUVShapeStore.h"

#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/geometry/shape/convex.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/collision_object.h>
#include <fcl/narrowphase/distance.h>

#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <list>
#include <map>
#include <tuple>
#include <memory>
#include <mutex>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace duv_geometry {
namespace {

// At most this many distinct face normals are tried as directions of the depth estimate.
const std::size_t kMaxNormalDirections = 24;
// Meshes up to this many triangles are scanned whole for the triangles near another mesh; larger ones are walked.
const int kLinearScanTriangles = 4096;
// A placement whose matrix R has R^T R within this of the identity (and a positive determinant) is a rotation
// written with six decimals; it is taken as the nearest rotation.
const double kRigidTolerance = 1e-4;

// ---------------------------------------------------------------------------------------------------------------
// Shapes and placements.

// A product's placement split into the rigid motion given to FCL and the linear part baked into the vertices.
struct Placement {
  bool rigid = true;
  Mat3 linear = Mat3::Identity();  // baked into the shape when not rigid
  Mat3 rotation = Mat3::Identity();
  Vec3 translation = Vec3::Zero();
};

Placement Analyse(const DUVClashProduct& iProduct) {
  const std::array<double, 12>& c = iProduct.position;
  for (int k = 0; k < 12; ++k)
    if (!std::isfinite(c[k]))
      throw DUVError("product '" + iProduct.id + "': position coefficient " + std::to_string(k) +
                     " is not a finite number");
  Mat3 m;
  m.col(0) = Vec3(c[0], c[1], c[2]);  // "Rx": the image of the product's x axis
  m.col(1) = Vec3(c[3], c[4], c[5]);  // "Ry"
  m.col(2) = Vec3(c[6], c[7], c[8]);  // "Rz"
  Placement placement;
  placement.translation = Vec3(c[9], c[10], c[11]);
  const double size = m.norm() / std::sqrt(3.0);
  const double det = m.determinant();
  if (!(size > 0) || !(std::abs(det) > 1e-9 * size * size * size))
    throw DUVError("product '" + iProduct.id + "': the matrix of its position is singular");
  const double skew = (m.transpose() * m - Mat3::Identity()).cwiseAbs().maxCoeff();
  if (det > 0 && skew <= 4 * std::numeric_limits<double>::epsilon()) {
    placement.rotation = m;  // a rotation to the last bit already
  } else if (det > 0 && skew <= kRigidTolerance) {
    // The nearest rotation is the orthogonal factor of the polar decomposition: Newton's iteration, which halves
    // the matrix with its inverse transpose, reaches it in a few steps from a matrix this close to one.
    Mat3 r = m;
    for (int step = 0; step < 20; ++step) {
      const Mat3 next = 0.5 * (r + r.inverse().transpose());
      const double change = (next - r).cwiseAbs().maxCoeff();
      r = next;
      if (change <= 1e-15) break;
    }
    placement.rotation = r;
  } else {
    placement.rigid = false;
    placement.linear = m;
  }
  return placement;
}

// One shape of one product, placed.
struct Placed {
  std::size_t product = 0;
  const Shape* shape = nullptr;          // held by the computation's ShapeCache
  const Hierarchy* hierarchy = nullptr;  // set by Prepare, once the shape meets another
  const BVH* bvh = nullptr;              // hierarchy->bvh
  Mat3 rotation = Mat3::Identity();
  Vec3 translation = Vec3::Zero();
  Vec3 lo = Vec3::Zero(), hi = Vec3::Zero();  // placed box of the mesh's own bounding box: holds the placed mesh
  double maxAbs = 0;                          // largest absolute coordinate of that box

  // Makes the hierarchy ready (building it when no computation has yet); counts a build in ioBuilt.
  void Prepare(std::size_t& ioBuilt) {
    if (hierarchy) return;
    bool built = false;
    hierarchy = &shape->Built(built);
    bvh = &hierarchy->bvh;
    if (built) ++ioBuilt;
  }
  fcl::Transform3d Motion() const {
    fcl::Transform3d motion = fcl::Transform3d::Identity();
    motion.linear() = rotation;
    motion.translation() = translation;
    return motion;
  }
  Vec3 World(int iVertex) const { return rotation * bvh->vertices[iVertex] + translation; }
  Vec3 Local(const Vec3& iWorld) const { return rotation.transpose() * (iWorld - translation); }
  const std::array<int, 3>& Triangle(int iTriangle) const { return shape->Triangles()[iTriangle]; }
  std::array<Vec3, 3> WorldTriangle(int iTriangle) const {
    const std::array<int, 3>& t = Triangle(iTriangle);
    return {World(t[0]), World(t[1]), World(t[2])};
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Point in mesh: parity of the crossings of a ray with the mesh, through its hierarchy.

enum class RayAnswer { Inside, Outside, On, Unsure };
enum class TriangleAnswer { Miss, Hit, On, Unsure };

// Whether q, a point of the triangle's plane, lies within iMargin of the triangle (n: the triangle's unit normal).
bool InsideTriangle(const Vec3& q, const std::array<const Vec3*, 3>& v, const Vec3& n, double iMargin) {
  for (int i = 0; i < 3; ++i) {
    const Vec3 inward = n.cross(*v[(i + 1) % 3] - *v[i]).normalized();
    if (inward.dot(q - *v[i]) < -iMargin) return false;
  }
  return true;
}

TriangleAnswer RayTriangle(const Vec3& a, const Vec3& b, const Vec3& c, const Vec3& o, const Vec3& d, double tol) {
  const Vec3 n = (b - a).cross(c - a);
  const double area2 = n.norm();
  if (!(area2 > 0)) return TriangleAnswer::Miss;  // a collapsed triangle bounds nothing
  const Vec3 nh = n / area2;
  const std::array<const Vec3*, 3> v{{&a, &b, &c}};
  const double s = nh.dot(o - a);
  if (std::abs(s) <= tol && InsideTriangle(o - s * nh, v, nh, tol)) return TriangleAnswer::On;
  const double dn = nh.dot(d);
  if (std::abs(dn) < 1e-9) return std::abs(s) <= tol ? TriangleAnswer::Unsure : TriangleAnswer::Miss;
  const double t = -s / dn;
  if (t <= tol) return TriangleAnswer::Miss;
  const Vec3 p = o + t * d;
  const double edgeBand = 1e-9 * ((b - a).norm() + (c - a).norm());
  bool unsure = false;
  for (int i = 0; i < 3; ++i) {
    const Vec3 inward = nh.cross(*v[(i + 1) % 3] - *v[i]).normalized();
    const double f = inward.dot(p - *v[i]);
    if (f < -edgeBand) return TriangleAnswer::Miss;
    if (f <= edgeBand) unsure = true;
  }
  return unsure ? TriangleAnswer::Unsure : TriangleAnswer::Hit;
}

bool RayMeetsBox(const fcl::OBBd& iBox, const Vec3& o, const Vec3& d, double tol) {
  const Vec3 lo = iBox.axis.transpose() * (o - iBox.To);
  const Vec3 ld = iBox.axis.transpose() * d;
  double t0 = -std::numeric_limits<double>::infinity(), t1 = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const double e = iBox.extent[i] + tol;
    if (std::abs(ld[i]) < 1e-300) {
      if (std::abs(lo[i]) > e) return false;
      continue;
    }
    double ta = (-e - lo[i]) / ld[i], tb = (e - lo[i]) / ld[i];
    if (ta > tb) std::swap(ta, tb);
    t0 = std::max(t0, ta);
    t1 = std::min(t1, tb);
    if (t0 > t1) return false;
  }
  return t1 >= 0;
}

RayAnswer CastRay(const BVH& iMesh, const std::vector<std::array<int, 3>>& iCorners, const Vec3& o, const Vec3& d,
                  double tol) {
  int crossings = 0;
  std::vector<int> stack{0};
  while (!stack.empty()) {
    const fcl::BVNode<fcl::OBBRSSd>& node = iMesh.getBV(stack.back());
    stack.pop_back();
    if (!RayMeetsBox(node.bv.obb, o, d, tol)) continue;
    if (!node.isLeaf()) {
      stack.push_back(node.leftChild());
      stack.push_back(node.rightChild());
      continue;
    }
    const std::array<int, 3>& t = iCorners[node.primitiveId()];
    switch (RayTriangle(iMesh.vertices[t[0]], iMesh.vertices[t[1]], iMesh.vertices[t[2]], o, d, tol)) {
      case TriangleAnswer::On:
        return RayAnswer::On;
      case TriangleAnswer::Unsure:
        return RayAnswer::Unsure;
      case TriangleAnswer::Hit:
        ++crossings;
        break;
      case TriangleAnswer::Miss:
        break;
    }
  }
  return crossings % 2 ? RayAnswer::Inside : RayAnswer::Outside;
}

// Where a world point lies with respect to a placed mesh: inside, outside, or on its surface (within tol; also
// a point that every ray grazes).
enum class Side { Inside, Outside, On };

Side Classify(const Vec3& iWorld, const Placed& iMesh, double tol) {
  static const Vec3 kDirections[] = {Vec3(0.5671, 0.7213, 0.3973).normalized(),
                                     Vec3(-0.6125, 0.3327, 0.7171).normalized(),
                                     Vec3(0.2713, -0.8191, 0.5054).normalized(),
                                     Vec3(-0.4409, -0.5237, -0.7289).normalized(),
                                     Vec3(0.8317, -0.1839, -0.5237).normalized()};
  if (((iWorld - iMesh.lo).array() < -tol).any() || ((iMesh.hi - iWorld).array() < -tol).any())
    return Side::Outside;
  const Vec3 o = iMesh.Local(iWorld);
  for (const Vec3& d : kDirections) {
    switch (CastRay(*iMesh.bvh, iMesh.shape->Triangles(), o, d, tol)) {
      case RayAnswer::Inside:
        return Side::Inside;
      case RayAnswer::Outside:
        return Side::Outside;
      case RayAnswer::On:
        return Side::On;
      case RayAnswer::Unsure:
        break;
    }
  }
  return Side::On;
}

// ---------------------------------------------------------------------------------------------------------------
// Penetration depth: thickness of the overlap region, represented by its corners.

// A placed triangle with what the segment tests need: its unit normal and the inward unit normals of its edges
// (edge i runs from v[i] to v[i + 1]). A collapsed triangle has a zero normal and meets nothing.
struct Face {
  std::array<Vec3, 3> v;
  Vec3 lo, hi;  // bounding box
  Vec3 normal = Vec3::Zero();
  std::array<Vec3, 3> inward;

  explicit Face(const std::array<Vec3, 3>& iCorners)
      : v(iCorners), lo(v[0].cwiseMin(v[1]).cwiseMin(v[2])), hi(v[0].cwiseMax(v[1]).cwiseMax(v[2])) {}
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

// Where the segment p0-p1, at signed distances d0 and d1 from the face's plane, meets the face (within tol): one
// point when it crosses, its ends when they lie on the face, the clipped part's two ends when it lies in the plane.
void SegmentFace(const Vec3& p0, const Vec3& p1, double d0, double d1, const Face& iFace, double tol,
                 std::vector<Vec3>& ioPoints) {
  if (std::abs(d0) <= tol && std::abs(d1) <= tol) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 3 && lo <= hi; ++i) {
      const double f0 = iFace.inward[i].dot(p0 - iFace.v[i]), f1 = iFace.inward[i].dot(p1 - iFace.v[i]);
      if (f0 < -tol && f1 < -tol) return;
      if (f0 >= -tol && f1 >= -tol) continue;
      // One end is out by more than tol: cut where the segment crosses the edge itself.
      const double s = std::min(1.0, std::max(0.0, -f0 / (f1 - f0)));
      if (f0 < -tol)
        lo = std::max(lo, s);
      else
        hi = std::min(hi, s);
    }
    if (lo <= hi) {
      ioPoints.push_back(p0 + lo * (p1 - p0));
      ioPoints.push_back(p0 + hi * (p1 - p0));
    }
    return;
  }
  if (std::abs(d0) <= tol && iFace.Holds(p0, tol)) ioPoints.push_back(p0);
  if (std::abs(d1) <= tol && iFace.Holds(p1, tol)) ioPoints.push_back(p1);
  if ((d0 > tol && d1 < -tol) || (d0 < -tol && d1 > tol)) {
    const Vec3 q = p0 + (d0 / (d0 - d1)) * (p1 - p0);
    if (iFace.Holds(q, tol)) ioPoints.push_back(q);
  }
}

// Whether the segment p0-p1, at signed distances d0 and d1 from the face's plane, goes from well on one side to
// well on the other through a point well inside the face (more than tol from its edges).
bool PassesThrough(const Vec3& p0, const Vec3& p1, double d0, double d1, const Face& iFace, double tol) {
  if (!((d0 > tol && d1 < -tol) || (d0 < -tol && d1 > tol))) return false;
  return iFace.Holds(p0 + (d0 / (d0 - d1)) * (p1 - p0), -tol);
}

// Directions whose unit vectors agree to three decimals count as one.
using DirectionKeys = std::vector<std::array<long long, 3>>;

void AddDirection(const Vec3& iDirection, DirectionKeys& ioSeen, std::vector<Vec3>& ioDirs) {
  const double length = iDirection.norm();
  if (!(length > 0)) return;
  Vec3 n = iDirection / length;
  // n and -n measure the same width: keep one sign
  for (int i = 0; i < 3; ++i) {
    if (std::abs(n[i]) < 1e-12) continue;
    if (n[i] < 0) n = -n;
    break;
  }
  const std::array<long long, 3> key{{Nearest(n[0] * 1000), Nearest(n[1] * 1000), Nearest(n[2] * 1000)}};
  for (const std::array<long long, 3>& seen : ioSeen)
    if (seen[0] == key[0] && seen[1] == key[1] && seen[2] == key[2]) return;
  ioSeen.push_back(key);
  ioDirs.push_back(n);
}

std::uint64_t EdgeKey(std::size_t u, std::size_t v) {
  return u < v ? (std::uint64_t(u) << 32 | v) : (std::uint64_t(v) << 32 | u);
}

// The edges of one mesh that faces of the other cut, each as EdgeKey; no key is ~0 (vertex numbers are below 2^31).
struct EdgeKeyTraits {
  static std::uint64_t Empty() { return ~std::uint64_t(0); }
  static std::size_t Hash(std::uint64_t iEdge) {
    const std::uint64_t h = iEdge * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};
using EdgeSet = FlatHashSet<std::uint64_t, EdgeKeyTraits>;

// The triangles of a placed mesh that reach into a world box (found through the mesh's hierarchy), with their placed
// corners and bounding boxes.
struct Patch {
  std::vector<int> triangles;
  std::vector<Face> faces;
};

// The smaller of a placed mesh's two outermost boxes, grown by the tolerance: its bounding box in its own frame,
// or the root of its hierarchy (an oriented box fitted to the mesh, smaller for a mesh that lies askew in its frame).
// Nothing of the mesh, its inside included, lies out of it.
class OuterBox {
public:
  OuterBox(const Placed& iMesh, double tol) {
    const fcl::OBBd& root = iMesh.bvh->getBV(0).bv.obb;
    const Vec3 half = (iMesh.shape->hi - iMesh.shape->lo) / 2;
    if (root.extent.prod() < half.prod()) {
      _axis = iMesh.rotation * root.axis;
      _centre = iMesh.rotation * root.To + iMesh.translation;
      _extent = root.extent + Vec3::Constant(tol);
    } else {
      _axis = iMesh.rotation;
      _centre = iMesh.rotation * ((iMesh.shape->lo + iMesh.shape->hi) / 2) + iMesh.translation;
      _extent = half + Vec3::Constant(tol);
    }
  }
  // Which of the box's six faces a world point lies beyond, one bit each: 0 when it lies in the box. A triangle
  // whose three corners share a bit misses the box.
  unsigned Beyond(const Vec3& iWorld) const { return BeyondOwn(_axis.transpose() * (iWorld - _centre)); }
  // The map from a placed mesh's own coordinates to the box's: own = oLinear * p + oShift.
  void From(const Placed& iMesh, Mat3& oLinear, Vec3& oShift) const {
    oLinear = _axis.transpose() * iMesh.rotation;
    oShift = _axis.transpose() * (iMesh.translation - _centre);
  }
  // The same for a point in the box's own coordinates.
  unsigned BeyondOwn(const Vec3& own) const {
    unsigned bits = 0;
    for (int i = 0; i < 3; ++i) {
      if (own[i] > _extent[i]) bits |= 1u << (2 * i);
      if (own[i] < -_extent[i]) bits |= 2u << (2 * i);
    }
    return bits;
  }

private:
  Mat3 _axis;  // the box's axes as columns, in world coordinates
  Vec3 _centre, _extent;
};

// The point of the triangle a, b, c closest to q (found region by region).
Vec3 ClosestOnTriangle(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
  const Vec3 ab = b - a, ac = c - a, ap = q - a;
  const double d1 = ab.dot(ap), d2 = ac.dot(ap);
  if (d1 <= 0 && d2 <= 0) return a;
  const Vec3 bp = q - b;
  const double d3 = ab.dot(bp), d4 = ac.dot(bp);
  if (d3 >= 0 && d4 <= d3) return b;
  const double vc = d1 * d4 - d3 * d2;
  if (vc <= 0 && d1 >= 0 && d3 <= 0) return a + (d1 / (d1 - d3)) * ab;
  const Vec3 cp = q - c;
  const double d5 = ab.dot(cp), d6 = ac.dot(cp);
  if (d6 >= 0 && d5 <= d6) return c;
  const double vb = d5 * d2 - d1 * d6;
  if (vb <= 0 && d2 >= 0 && d6 <= 0) return a + (d2 / (d2 - d6)) * ac;
  const double va = d3 * d6 - d5 * d4;
  if (va <= 0 && (d4 - d3) >= 0 && (d5 - d6) >= 0) return b + ((d4 - d3) / ((d4 - d3) + (d5 - d6))) * (c - b);
  const double sum = va + vb + vc;
  if (!(sum > 0)) {  // a collapsed triangle: its nearest corner
    const double da = ap.squaredNorm(), db = bp.squaredNorm(), dc = cp.squaredNorm();
    return da <= db && da <= dc ? a : db <= dc ? b : c;
  }
  return a + (vb / sum) * ab + (vc / sum) * ac;
}

// The squared distance from q to the triangle a, b, c.
double SquaredDistanceToTriangle(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
  return (q - ClosestOnTriangle(q, a, b, c)).squaredNorm();
}

// The closest points of the segments p0-p1 and q0-q1 (either may be collapsed).
void ClosestOfSegments(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1, Vec3& oOnP, Vec3& oOnQ) {
  const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = d1.squaredNorm(), e = d2.squaredNorm(), f = d2.dot(r);
  double s = 0, t = 0;
  if (a <= 0 && e <= 0) {
  } else if (a <= 0) {
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.dot(r);
    if (e <= 0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = d1.dot(d2), denom = a * e - b * b;
      s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  oOnP = p0 + s * d1;
  oOnQ = q0 + t * d2;
}

// The closest points of two triangles: of the corners of each against the other, of their edges against each
// other, and of each edge of one through the other (where they cross, the two points are one). Answers the distance.
double ClosestOfTriangles(const std::array<Vec3, 3>& iA, const std::array<Vec3, 3>& iB, Vec3& oOnA, Vec3& oOnB) {
  double best = std::numeric_limits<double>::infinity();
  const auto keep = [&](const Vec3& p, const Vec3& q) {
    const double d = (p - q).squaredNorm();
    if (d < best) {
      best = d;
      oOnA = p;
      oOnB = q;
    }
  };
  for (const Vec3& p : iA) keep(p, ClosestOnTriangle(p, iB[0], iB[1], iB[2]));
  for (const Vec3& q : iB) keep(ClosestOnTriangle(q, iA[0], iA[1], iA[2]), q);
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) {
      Vec3 p, q;
      ClosestOfSegments(iA[i], iA[(i + 1) % 3], iB[j], iB[(j + 1) % 3], p, q);
      keep(p, q);
    }
  const auto through = [&](const std::array<Vec3, 3>& iEdges, const std::array<Vec3, 3>& iFace, bool iEdgesOfA) {
    const Vec3 n = (iFace[1] - iFace[0]).cross(iFace[2] - iFace[0]);
    if (!(n.squaredNorm() > 0)) return;
    for (int i = 0; i < 3; ++i) {
      const Vec3 &p0 = iEdges[i], &p1 = iEdges[(i + 1) % 3];
      const double d0 = n.dot(p0 - iFace[0]), d1 = n.dot(p1 - iFace[0]);
      if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0) || d0 == d1) continue;
      const Vec3 x = p0 + (d0 / (d0 - d1)) * (p1 - p0);
      const Vec3 on = ClosestOnTriangle(x, iFace[0], iFace[1], iFace[2]);
      if (iEdgesOfA)
        keep(x, on);
      else
        keep(on, x);
    }
  };
  through(iA, iB, true);
  through(iB, iA, false);
  return std::sqrt(best);
}

// The triangles of iMesh within the world box lo..hi that also reach into the other mesh's outermost bounding box.
Patch TrianglesInBox(const Placed& iMesh, const Vec3& lo, const Vec3& hi, const Placed& iOther, double tol) {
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
  if (mesh.num_tris <= kLinearScanTriangles) {
    // A small mesh is quicker to scan than to walk. A triangle that misses the other's outer box lies wholly
    // outside the other; this test alone keeps the few triangles of the outer box that the world box would leave
    // out, and they meet nothing. Each vertex says which faces of that box it lies beyond: a triangle whose corners
    // share one misses the box. Vertices are placed in the world only for the triangles kept.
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
      const std::array<int, 3>& corners = iMesh.Triangle(t);
      if (beyond[corners[0]] & beyond[corners[1]] & beyond[corners[2]]) continue;
      const Vec3 &p = at(corners[0]), &q = at(corners[1]), &r = at(corners[2]);
      if (SquaredDistanceToTriangle(ballCentre, p, q, r) > ballReach) continue;
      patch.triangles.push_back(t);
      patch.faces.emplace_back(std::array<Vec3, 3>{{p, q, r}});
    }
    return patch;
  }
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

// The pairs (triangle of iA, triangle of iB) whose bounding boxes meet (within tol), through a uniform grid with
// cells about the size of the triangles over the part of the box lo..hi that both patches reach.
std::vector<std::pair<std::size_t, std::size_t>> NearTriangles(const Patch& iA, const Patch& iB, Vec3 lo, Vec3 hi,
                                                               double tol) {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  if (iA.faces.empty() || iB.faces.empty()) return pairs;
  // A face out of the other patch's box (grown by tol) meets none of its faces.
  const auto boxOf = [](const Patch& iPatch, Vec3& oLo, Vec3& oHi) {
    oLo = iPatch.faces[0].lo;
    oHi = iPatch.faces[0].hi;
    for (const Face& f : iPatch.faces) {
      oLo = oLo.cwiseMin(f.lo);
      oHi = oHi.cwiseMax(f.hi);
    }
  };
  Vec3 loA, hiA, loB, hiB;
  boxOf(iA, loA, hiA);
  boxOf(iB, loB, hiB);
  lo = lo.cwiseMax(loA.cwiseMax(loB) - Vec3::Constant(tol));
  hi = hi.cwiseMin(hiA.cwiseMin(hiB) + Vec3::Constant(tol));
  if ((lo.array() > hi.array()).any()) return pairs;
  const auto within = [&](const Patch& iPatch) {
    std::vector<std::size_t> kept;
    for (std::size_t f = 0; f < iPatch.faces.size(); ++f)
      if (!((iPatch.faces[f].lo.array() > hi.array()).any() || (iPatch.faces[f].hi.array() < lo.array()).any()))
        kept.push_back(f);
    return kept;
  };
  const std::vector<std::size_t> as = within(iA), bs = within(iB);
  if (as.empty() || bs.empty()) return pairs;

  Vec3 size = Vec3::Zero();
  for (std::size_t b : bs) size += iB.faces[b].hi - iB.faces[b].lo;
  double cell = std::max(size.maxCoeff() / static_cast<double>(bs.size()), (hi - lo).maxCoeff() / 64);
  int cells[3];
  // No more cells than a few per face: grow them when the faces are small for the box.
  const std::size_t most = 8 * (as.size() + bs.size()) + 512;
  for (;;) {
    for (int i = 0; i < 3; ++i)
      cells[i] = std::max(1, std::min(64, static_cast<int>(std::ceil((hi[i] - lo[i]) / cell))));
    if (static_cast<std::size_t>(cells[0]) * cells[1] * cells[2] <= most) break;
    cell *= 1.25;
  }
  const double inverse = 1.0 / cell;  // cell is at least the box's size / 64, and the box at least 2 tol wide
  auto range = [&](const Face& f, int axis, int& first, int& last) {
    const auto at = [&](double x) {
      const double offset = (x - lo[axis]) * inverse;  // truncated once clamped to 0..cells: the cell's number
      return offset <= 0 ? 0 : offset >= cells[axis] - 1 ? cells[axis] - 1 : static_cast<int>(offset);
    };
    first = at(f.lo[axis] - tol);
    last = at(f.hi[axis] + tol);
  };
  auto forCells = [&](const Face& f, const auto& iVisit) {
    int r[3][2];
    for (int axis = 0; axis < 3; ++axis) range(f, axis, r[axis][0], r[axis][1]);
    for (int i = r[0][0]; i <= r[0][1]; ++i)
      for (int j = r[1][0]; j <= r[1][1]; ++j)
        for (int k = r[2][0]; k <= r[2][1]; ++k) iVisit((i * cells[1] + j) * cells[2] + k);
  };
  // The faces of iB, cell by cell.
  std::vector<std::size_t> start(static_cast<std::size_t>(cells[0] * cells[1] * cells[2]) + 1, 0), members;
  for (std::size_t b : bs) forCells(iB.faces[b], [&](int c) { ++start[c + 1]; });
  for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
  members.resize(start.back());
  std::vector<std::size_t> fill(start.begin(), start.end() - 1);
  for (std::size_t b : bs) forCells(iB.faces[b], [&](int c) { members[fill[c]++] = b; });
  // Each face of iA against the faces of iB in its cells, each once.
  std::vector<std::size_t> seenBy(iB.faces.size(), iA.faces.size());
  for (std::size_t a : as) {
    const Face& face = iA.faces[a];
    forCells(face, [&](int c) {
      for (std::size_t m = start[c]; m < start[c + 1]; ++m) {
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

// A point's cell in a grid of cells one tolerance wide; no point is far enough out to have the empty key.
using CellKey = std::array<long long, 3>;
struct CellKeyTraits {
  static CellKey Empty() {
    const long long far = std::numeric_limits<long long>::min();
    return {{far, far, far}};
  }
  static std::size_t Hash(const CellKey& k) {
    std::uint64_t h = static_cast<std::uint64_t>(k[0]) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k[1]) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k[2]) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The corners of an overlap, each kept once: points closer than the tolerance count as one (coincident faces give
// the same corner over and over); the first added of those is kept, in the order added.
class Corners {
public:
  explicit Corners(double iTolerance) : _cell(iTolerance) {}
  void Add(const Vec3& p) {
    if (_cells.Insert(CellKey{{Nearest(p.x() / _cell), Nearest(p.y() / _cell), Nearest(p.z() / _cell)}}))
      points.push_back(p);
  }
  std::vector<Vec3> points;

private:
  double _cell;
  FlatHashSet<CellKey, CellKeyTraits> _cells;
};

// The vertices of iSelf's patch inside iOther (or on its surface), within the box lo..hi. Vertices joined by an
// edge that meets no face of iOther (iCut holds those that do) are on the same side of its surface, so one ray per
// connected group of vertices decides for the whole group.
// ioStrictly is set when a group lies inside, off the other's surface.
void VerticesInside(const Placed& iSelf, const Patch& iPatch, const Placed& iOther,
                    const EdgeSet& iCut, const Vec3& lo, const Vec3& hi, double tol,
                    Corners& ioCorners, bool& ioStrictly) {
  // The patch's vertices, numbered in order of appearance (slot: mesh vertex -> that number).
  std::vector<int> slot(static_cast<std::size_t>(iSelf.bvh->num_vertices), -1);
  std::vector<int> ids;
  std::vector<Vec3> world;
  for (std::size_t p = 0; p < iPatch.triangles.size(); ++p)
    for (int k = 0; k < 3; ++k) {
      const int v = iSelf.Triangle(iPatch.triangles[p])[k];
      if (slot[v] >= 0) continue;
      slot[v] = static_cast<int>(ids.size());
      ids.push_back(v);
      world.push_back(iPatch.faces[p].v[k]);
    }
  std::vector<char> pending(ids.size(), 0);
  for (std::size_t i = 0; i < ids.size(); ++i)
    pending[i] = !((world[i].array() < lo.array()).any() || (world[i].array() > hi.array()).any());
  // A group with a vertex out of the other's outer box is outside the other: no ray is cast for it.
  const OuterBox otherBox(iOther, tol);
  std::vector<std::size_t> group, stack;
  for (std::size_t seed = 0; seed < ids.size(); ++seed) {
    if (!pending[seed]) continue;
    group.clear();
    stack.assign(1, seed);
    pending[seed] = 0;
    bool outside = false;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      group.push_back(i);
      outside = outside || otherBox.Beyond(world[i]) != 0;
      const int v = ids[i];
      for (int k = iSelf.hierarchy->start[v]; k < iSelf.hierarchy->start[v + 1]; ++k) {
        const int u = iSelf.hierarchy->neighbours[k];
        if (slot[u] < 0) continue;
        const auto j = static_cast<std::size_t>(slot[u]);
        const std::uint64_t edge = EdgeKey(static_cast<std::size_t>(u), static_cast<std::size_t>(v));
        if (!pending[j] || iCut.Holds(edge)) continue;
        pending[j] = 0;
        stack.push_back(j);
      }
    }
    if (outside) continue;
    const Side side = Classify(world[seed], iOther, tol);
    if (side == Side::Outside) continue;
    ioStrictly = ioStrictly || side == Side::Inside;
    for (std::size_t i : group) ioCorners.Add(world[i]);
  }
}

// The overlap of two placed meshes whose surfaces meet, represented by its corners (the vertices of each mesh inside
// the other and the points where the edges of one meet the faces of the other, near where they cross), with the
// directions worth measuring it along, and its thickness: its smallest width over those directions (0 when the
// surfaces only touch, however widely).
struct Overlap {
  std::vector<Vec3> corners;
  std::vector<Vec3> directions;  // unit vectors, one sign of each
  double thickness = 0;
  // Whether the two volumes share more than their surfaces: faces cross, a vertex lies inside the other off its
  // surface, or the middle of the corners lies inside both. Without it the thickness is 0: the surfaces touch.
  bool volume = false;
};

// Directions along which an overlap is measured: the normals of the faces that cross (iDirections on entry), the
// world axes, both products' axes, thirteen diagonals and the principal axes of iPoints.
void AddFixedDirections(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, DirectionKeys& ioSeen,
                        std::vector<Vec3>& ioDirections) {
  for (int i = 0; i < 3; ++i) {
    AddDirection(Vec3::Unit(i), ioSeen, ioDirections);
    AddDirection(a.rotation.col(i), ioSeen, ioDirections);
    AddDirection(b.rotation.col(i), ioSeen, ioDirections);
  }
  for (const Vec3& diagonal : {Vec3(1, 1, 0), Vec3(1, -1, 0), Vec3(1, 0, 1), Vec3(1, 0, -1), Vec3(0, 1, 1),
                               Vec3(0, 1, -1), Vec3(1, 1, 1), Vec3(1, 1, -1), Vec3(1, -1, 1), Vec3(-1, 1, 1)})
    AddDirection(diagonal, ioSeen, ioDirections);
  if (iPoints.empty()) return;
  Vec3 mean = Vec3::Zero();
  for (const Vec3& p : iPoints) mean += p;
  mean /= static_cast<double>(iPoints.size());
  Mat3 covariance = Mat3::Zero();
  for (const Vec3& p : iPoints) covariance += (p - mean) * (p - mean).transpose();
  Eigen::SelfAdjointEigenSolver<Mat3> principal(covariance);
  if (principal.info() == Eigen::Success)
    for (int i = 0; i < 3; ++i) AddDirection(principal.eigenvectors().col(i), ioSeen, ioDirections);
}

Overlap OverlapOf(const Placed& a, const Placed& b, double tol) {
  Overlap result;
  const Vec3 lo = a.lo.cwiseMax(b.lo) - Vec3::Constant(tol), hi = a.hi.cwiseMin(b.hi) + Vec3::Constant(tol);
  Patch pa = TrianglesInBox(a, lo, hi, b, tol), pb = TrianglesInBox(b, lo, hi, a, tol);
  Corners overlap(tol);
  std::vector<Vec3> found;  // what one segment test found
  std::vector<Vec3> normals;
  DirectionKeys seen;
  EdgeSet cutA, cutB;  // edges of a that meet faces of b, and the other way round
  for (const auto& near : NearTriangles(pa, pb, lo, hi, tol)) {
    Face& fa = pa.faces[near.first];
    Face& fb = pb.faces[near.second];
    fa.Prepare();
    fb.Prepare();
    if (fa.Collapsed() || fb.Collapsed()) continue;  // a collapsed triangle bounds nothing
    // Distances of each triangle's corners from the other's plane: all on one side, they cannot meet.
    double da[3], db[3];
    for (int i = 0; i < 3; ++i) {
      da[i] = fb.normal.dot(fa.v[i] - fb.v[0]);
      db[i] = fa.normal.dot(fb.v[i] - fa.v[0]);
    }
    if ((da[0] > tol && da[1] > tol && da[2] > tol) || (da[0] < -tol && da[1] < -tol && da[2] < -tol) ||
        (db[0] > tol && db[1] > tol && db[2] > tol) || (db[0] < -tol && db[1] < -tol && db[2] < -tol))
      continue;
    fa.PrepareEdges();
    fb.PrepareEdges();
    const std::array<int, 3>& ia = a.Triangle(pa.triangles[near.first]);
    const std::array<int, 3>& ib = b.Triangle(pb.triangles[near.second]);
    bool meet = false;
    for (int i = 0; i < 3; ++i) {
      const int j = (i + 1) % 3;
      for (int side = 0; side < 2; ++side) {
        found.clear();
        if (side == 0)
          SegmentFace(fa.v[i], fa.v[j], da[i], da[j], fb, tol, found);
        else
          SegmentFace(fb.v[i], fb.v[j], db[i], db[j], fa, tol, found);
        if (found.empty()) continue;
        meet = true;
        (side == 0 ? cutA : cutB).Insert(side == 0 ? EdgeKey(ia[i], ia[j]) : EdgeKey(ib[i], ib[j]));
        for (const Vec3& p : found) overlap.Add(p);
      }
    }
    if (!meet) continue;
    // Faces that cross, rather than touch: an edge of one passes through the other well inside it.
    for (int i = 0; i < 3 && !result.volume; ++i) {
      const int j = (i + 1) % 3;
      result.volume = PassesThrough(fa.v[i], fa.v[j], da[i], da[j], fb, tol) ||
                      PassesThrough(fb.v[i], fb.v[j], db[i], db[j], fa, tol);
    }
    if (normals.size() < kMaxNormalDirections) AddDirection(fa.normal, seen, normals);
    if (normals.size() < kMaxNormalDirections) AddDirection(fb.normal, seen, normals);
  }
  VerticesInside(a, pa, b, cutA, lo, hi, tol, overlap, result.volume);
  VerticesInside(b, pb, a, cutB, lo, hi, tol, overlap, result.volume);
  result.corners = std::move(overlap.points);
  const std::vector<Vec3>& corners = result.corners;
  if (corners.empty()) return result;
  if (!result.volume) {
    // Surfaces that meet only where they touch, such as flush faces all round, may still bound a volume they
    // share (boxes with flush sides, one pushed into the other): then the middle of the corners lies inside both.
    Vec3 mean = Vec3::Zero();
    for (const Vec3& p : corners) mean += p;
    mean /= static_cast<double>(corners.size());
    result.volume = Classify(mean, a, tol) == Side::Inside && Classify(mean, b, tol) == Side::Inside;
  }

  std::vector<Vec3>& directions = result.directions;
  directions = normals;
  AddFixedDirections(a, b, corners, seen, directions);

  // The corners coordinate by coordinate, so that each direction's projections are taken a few at a time.
  const auto count = static_cast<Eigen::Index>(corners.size());
  Eigen::ArrayXd xs(count), ys(count), zs(count), along(count);
  for (Eigen::Index i = 0; i < count; ++i) {
    xs[i] = corners[static_cast<std::size_t>(i)].x();
    ys[i] = corners[static_cast<std::size_t>(i)].y();
    zs[i] = corners[static_cast<std::size_t>(i)].z();
  }
  double thickness = std::numeric_limits<double>::infinity();
  for (const Vec3& n : directions) {
    along = n.x() * xs + n.y() * ys + n.z() * zs;
    thickness = std::min(thickness, along.maxCoeff() - along.minCoeff());
  }
  result.thickness = result.volume ? thickness : 0.0;
  return result;
}

// ---------------------------------------------------------------------------------------------------------------
// Pairs of shapes.

// What two placed shapes do to each other, and where (see DUVInterference: `direction` frees b).
struct Outcome {
  bool found = false;
  DUVInterferenceKind kind = DUVInterferenceKind::Clash;
  double figure = 0;
  Vec3 point = Vec3::Zero(), otherPoint = Vec3::Zero(), direction = Vec3::Zero();
};

double Gap(const Placed& a, const Placed& b) {
  double gap = 0;
  for (int i = 0; i < 3; ++i) gap = std::max({gap, a.lo[i] - b.hi[i], b.lo[i] - a.hi[i]});
  return gap;
}

// The distance between the surfaces of two placed meshes, and their nearest points (world coordinates).
// Where the surfaces meet (FCL's distance 0), its nearest points may lie apart on the two triangles found: they
// are found again from those triangles, so touching surfaces give one point of both.
double Distance(const Placed& a, const Placed& b, Vec3& oOnA, Vec3& oOnB) {
  fcl::DistanceRequestd request;
  request.enable_nearest_points = true;
  fcl::DistanceResultd result;
  fcl::distance(a.bvh, a.Motion(), b.bvh, b.Motion(), request, result);
  oOnA = result.nearest_points[0];
  oOnB = result.nearest_points[1];
  const double distance = std::max(0.0, result.min_distance);
  const auto count = [](const Placed& m) { return static_cast<int>(m.shape->TriangleCount()); };
  if (distance < (oOnA - oOnB).norm() && result.b1 >= 0 && result.b1 < count(a) && result.b2 >= 0 &&
      result.b2 < count(b))
    ClosestOfTriangles(a.WorldTriangle(result.b1), b.WorldTriangle(result.b2), oOnA, oOnB);
  return distance;
}

bool Collide(const Placed& a, const Placed& b) {
  fcl::CollisionRequestd request;  // whether any two triangles meet: FCL stops at the first pair
  fcl::CollisionResultd result;
  fcl::collide(a.bvh, a.Motion(), b.bvh, b.Motion(), request, result);
  return result.isCollision();
}

// Whether one body of iSelf lies inside iOther, judged from its vertices: the first one not on iOther's surface
// decides (the surfaces do not cross, so every vertex off the other's surface is on the same side). A body whose
// every vertex tried lies on the other's surface is taken as outside. oInside receives the deciding vertex.
bool BodyInside(const Placed& iSelf, const Body& iBody, const Placed& iOther, double tol, Vec3& oInside) {
  // The centre of the body's own box lies within the body's hull: outside the other's box, the body cannot be
  // inside. (The box of the body's box turned is larger than the body: it may stick out of the other's box while
  // the body lies within.)
  const Vec3 centre = iSelf.rotation * ((iBody.lo + iBody.hi) / 2) + iSelf.translation;
  if (((centre - iOther.lo).array() < -tol).any() || ((iOther.hi - centre).array() < -tol).any()) return false;
  const std::size_t count = iBody.vertices.size(), tries = std::min<std::size_t>(count, 16);
  for (std::size_t k = 0; k < tries; ++k) {
    const Vec3 p = iSelf.World(iBody.vertices[k * count / tries]);
    switch (Classify(p, iOther, tol)) {
      case Side::Inside:
        oInside = p;
        return true;
      case Side::Outside:
        return false;
      case Side::On:
        break;
    }
  }
  return false;
}

// How the bodies of one shape lie with respect to another shape whose surface they do not cross.
struct Nesting {
  std::size_t inside = 0, bodies = 0;
  std::vector<Vec3> points;  // the vertices of the bodies inside
  Vec3 witness = Vec3::Zero();  // a vertex of a body inside: it lies in both volumes
  bool All() const { return bodies > 0 && inside == bodies; }
};

Nesting NestingOf(const Placed& iSelf, const Placed& iOther, double tol) {
  Nesting nesting;
  for (const Body& body : iSelf.hierarchy->bodies) {
    ++nesting.bodies;
    Vec3 witness;
    if (!BodyInside(iSelf, body, iOther, tol, witness)) continue;
    if (nesting.inside++ == 0) nesting.witness = witness;
    for (int v : body.vertices) nesting.points.push_back(iSelf.World(v));
  }
  return nesting;
}

// ---------------------------------------------------------------------------------------------------------------
// Penetration depth: the length of the shortest translation of b that frees it from a.

// The world positions of a placed mesh's vertices.
std::vector<Vec3> WorldPoints(const Placed& iMesh) {
  std::vector<Vec3> points(static_cast<std::size_t>(iMesh.bvh->num_vertices));
  for (std::size_t v = 0; v < points.size(); ++v) points[v] = iMesh.World(static_cast<int>(v));
  return points;
}

// The extent of a placed mesh along directions: the largest of n.p over its vertices p (world coordinates). A
// convex mesh of few corners is answered from its corners; another convex mesh is climbed vertex to neighbour from
// the last answer: on a convex polytope a vertex none of whose neighbours does better is the farthest, unless it
// lies inside a flat face cut into many triangles, whose vertices all do as well (to the rounding of single
// precision); such a plateau is searched for a way up. Any other mesh is scanned whole.
class Extent {
public:
  explicit Extent(const Placed& iMesh)
      : _points(WorldPoints(iMesh)), _hierarchy(*iMesh.hierarchy),
        _flat(8 * std::numeric_limits<float>::epsilon() *
              std::max(1e-3, (iMesh.shape->hi - iMesh.shape->lo).maxCoeff())) {}
  double Max(const Vec3& n) const {
    if (!_hierarchy.convex) {
      double high = -std::numeric_limits<double>::infinity();
      for (const Vec3& p : _points) high = std::max(high, n.dot(p));
      return high;
    }
    if (_hierarchy.FewCorners()) {
      // A polytope of few corners (a box cut into many triangles): its corners alone.
      double high = -std::numeric_limits<double>::infinity();
      for (int v : _hierarchy.corners) {
        const double value = n.dot(_points[v]);
        if (value > high) {
          high = value;
          _last = v;
        }
      }
      return high;
    }
    int at = _last;
    double high = n.dot(_points[at]);
    for (;;) {
      for (bool better = true; better;) {
        better = false;
        for (int k = _hierarchy.start[at]; k < _hierarchy.start[at + 1]; ++k) {
          const int next = _hierarchy.neighbours[k];
          const double value = n.dot(_points[next]);
          if (value > high) {
            high = value;
            at = next;
            better = true;
          }
        }
      }
      // A plateau: the vertices as high, to the rounding, joined to this one; any neighbour higher leads on.
      bool flat = false;
      for (int k = _hierarchy.start[at]; k < _hierarchy.start[at + 1] && !flat; ++k)
        flat = n.dot(_points[_hierarchy.neighbours[k]]) >= high - _flat;
      if (!flat) break;
      if (_seen.empty()) _seen.assign(_points.size(), 0);
      ++_stamp;
      _plateau.assign(1, at);
      _seen[at] = _stamp;
      int up = -1;
      for (std::size_t i = 0; i < _plateau.size() && up < 0; ++i)
        for (int k = _hierarchy.start[_plateau[i]]; k < _hierarchy.start[_plateau[i] + 1]; ++k) {
          const int next = _hierarchy.neighbours[k];
          const double value = n.dot(_points[next]);
          if (value > high) {
            up = next;
            break;
          }
          if (value >= high - _flat && _seen[next] != _stamp) {
            _seen[next] = _stamp;
            _plateau.push_back(next);
          }
        }
      if (up < 0) break;
      at = up;
      high = n.dot(_points[at]);
    }
    _last = at;
    return high;
  }
  double Min(const Vec3& n) const { return -Max(-n); }
  const std::vector<Vec3>& Points() const { return _points; }
  // The vertex of the last answer (convex meshes only).
  int Last() const { return _last; }

private:
  std::vector<Vec3> _points;
  const Hierarchy& _hierarchy;
  const double _flat;  // how far below the highest a vertex still lies on a flat face
  mutable int _last = 0;
  mutable unsigned _stamp = 0;
  mutable std::vector<unsigned> _seen;  // _stamp for the vertices of the plateau searched last
  mutable std::vector<int> _plateau;
};

// How far b must move along the unit vector n for a plane to separate it from a: max of a along n minus min of b
// along n. Always frees them; for two convex shapes it is exactly the shortest move along n.
double PlaneSeparation(const Extent& iA, const Extent& iB, const Vec3& n) { return iA.Max(n) - iB.Min(n); }

// Where the search for the nearest face of two convex shapes' difference body starts: the direction FCL's
// expanding polytope gives (from a towards b: the way b leaves), and the contact point it gives with it in
// *oContact when asked; false when it gives none.
bool NearestFaceStart(const Placed& a, const Placed& b, Vec3& oDirection, Vec3* oContact = nullptr) {
  fcl::CollisionRequestd request(1, true);
  request.gjk_solver_type = fcl::GST_LIBCCD;
  fcl::CollisionResultd result;
  fcl::collide(a.hierarchy->convex.get(), a.Motion(), b.hierarchy->convex.get(), b.Motion(), request, result);
  if (result.numContacts() == 0) return false;
  const Vec3 normal = result.getContact(0).normal;
  if (!normal.allFinite() || !(normal.norm() > 0.5)) return false;
  oDirection = normal.normalized();
  if (oContact) *oContact = result.getContact(0).pos;
  return true;
}

// The exact shortest translation of two convex shapes: the nearest face of their difference body (a minus b) to
// the origin. From a direction near it (NearestFaceStart), the faces around the touching features are searched
// until none is nearer: the faces of a around its vertices farthest along n, those of b
// around its vertices farthest against n, and the planes spanned by an edge of each.
double ConvexDepth(const Placed& a, const Placed& b, const Extent& iExtentA, const Extent& iExtentB,
                   Vec3& ioDirection) {
  const std::vector<Vec3>&iA = iExtentA.Points(), &iB = iExtentB.Points();
  Vec3 n = ioDirection;
  double best = PlaneSeparation(iExtentA, iExtentB, n);
  const double scale = std::max(1.0, std::max((a.hi - a.lo).maxCoeff(), (b.hi - b.lo).maxCoeff()));
  const double tie = 1e-9 * scale;
  std::vector<int> sa, sb;
  std::vector<Vec3> candidates;
  for (int round = 0; round < 32; ++round) {
    // The vertices farthest along n (a) and against it (b): around the one found by climbing, those as far.
    const double high = iExtentA.Max(n), low = iExtentB.Min(n);
    const auto touching = [&](const std::vector<Vec3>& iPoints, const Hierarchy& iHierarchy, int iFrom,
                              double iSign, double iLevel, std::vector<int>& oVertices) {
      oVertices.assign(1, iFrom);
      if (iHierarchy.FewCorners()) {
        // A polytope of few corners: its corners as far (the vertices inside its flat faces add nothing).
        for (int w : iHierarchy.corners)
          if (w != iFrom && iSign * n.dot(iPoints[w]) >= iSign * iLevel - tie && oVertices.size() < 8)
            oVertices.push_back(w);
        return;
      }
      for (std::size_t i = 0; i < oVertices.size() && oVertices.size() < 8; ++i)
        for (int k = iHierarchy.start[oVertices[i]]; k < iHierarchy.start[oVertices[i] + 1]; ++k) {
          const int w = iHierarchy.neighbours[k];
          if (iSign * n.dot(iPoints[w]) >= iSign * iLevel - tie &&
              std::find(oVertices.begin(), oVertices.end(), w) == oVertices.end() && oVertices.size() < 8)
            oVertices.push_back(w);
        }
    };
    touching(iA, *a.hierarchy, iExtentA.Last(), 1.0, high, sa);
    touching(iB, *b.hierarchy, iExtentB.Last(), -1.0, low, sb);
    candidates.clear();
    const auto normal = [](const std::vector<Vec3>& iPoints, const std::array<int, 3>& t) {
      return Vec3((iPoints[t[1]] - iPoints[t[0]]).cross(iPoints[t[2]] - iPoints[t[0]]));
    };
    // Each candidate taken the way n points (faces may be wound either way).
    for (int v : sa)
      for (int k = a.hierarchy->faceStart[v]; k < a.hierarchy->faceStart[v + 1]; ++k)
        candidates.push_back(normal(iA, a.Triangle(a.hierarchy->faces[k])));
    for (int v : sb)
      for (int k = b.hierarchy->faceStart[v]; k < b.hierarchy->faceStart[v + 1]; ++k)
        candidates.push_back(normal(iB, b.Triangle(b.hierarchy->faces[k])));
    // The planes spanned by an edge of each, around the farthest vertices (those of one vertex of each alone miss
    // the nearest face where several vertices are as far).
    for (int va : sa)
      for (int i = a.hierarchy->start[va]; i < a.hierarchy->start[va + 1]; ++i) {
        const Vec3 ea = iA[a.hierarchy->neighbours[i]] - iA[va];
        for (int vb : sb)
          for (int j = b.hierarchy->start[vb]; j < b.hierarchy->start[vb + 1]; ++j)
            candidates.push_back(ea.cross(iB[b.hierarchy->neighbours[j]] - iB[vb]));
      }
    // As unit vectors the way n points, each once (the triangles of a flat face share one normal).
    std::size_t kept = 0;
    for (const Vec3& c : candidates) {
      const double length = c.norm();
      if (!(length > 1e-300) || c.dot(n) == 0) continue;
      candidates[kept++] = c.dot(n) > 0 ? Vec3(c / length) : Vec3(-c / length);
    }
    candidates.resize(kept);
    std::sort(candidates.begin(), candidates.end(), [](const Vec3& x, const Vec3& y) {
      return std::tie(x.x(), x.y(), x.z()) < std::tie(y.x(), y.y(), y.z());
    });
    candidates.erase(std::unique(candidates.begin(), candidates.end(),
                                 [](const Vec3& x, const Vec3& y) { return (x - y).cwiseAbs().maxCoeff() < 1e-12; }),
                     candidates.end());
    Vec3 next = n;
    double nextBest = best;
    for (const Vec3& unit : candidates) {
      const double t = PlaneSeparation(iExtentA, iExtentB, unit);
      if (t < nextBest - 1e-15 * scale) {
        nextBest = t;
        next = unit;
      }
    }
    if (next == n) break;
    n = next;
    best = nextBest;
  }
  ioDirection = n;
  return best;
}

// Whether moving b by iShift leaves the two shapes apart or touching (overlapping by no more than tol) with neither
// inside the other.
bool Frees(const Placed& a, const Placed& b, const Vec3& iShift, double tol) {
  Placed moved = b;
  moved.translation += iShift;
  moved.lo += iShift;
  moved.hi += iShift;
  if (Gap(a, moved) > tol) return true;
  if (Collide(a, moved) && OverlapOf(a, moved, tol).thickness > tol) return false;
  return NestingOf(moved, a, tol).inside == 0 && NestingOf(a, moved, tol).inside == 0;
}

// Lengths worth trying for a move along the unit vector n that frees an overlap whose known points are iPoints:
// the distances from each level of the points along n (rounded to tol) to their lowest and highest level, at most
// kMaxLevels levels spread over them. The whole width is one of them; the others help where the points gather in
// several places, such as an overlap beside faces that only touch.
const std::size_t kMaxLevels = 16;

void AddLengths(const std::vector<Vec3>& iPoints, const Vec3& n, double tol, std::vector<std::pair<double, Vec3>>& ioTries) {
  std::vector<double> levels;
  levels.reserve(iPoints.size());
  for (const Vec3& p : iPoints) levels.push_back(n.dot(p));
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end(), [&](double x, double y) { return y - x <= tol; }),
               levels.end());
  if (levels.empty()) return;
  const double low = levels.front(), high = levels.back();
  const std::size_t count = levels.size(), kept = std::min(count, kMaxLevels);
  for (std::size_t k = 0; k < kept; ++k) {
    const double level = levels[kept == 1 ? 0 : k * (count - 1) / (kept - 1)];
    if (level - low > tol) ioTries.emplace_back(level - low, n);      // the part below the level leaves
    if (high - level > tol) ioTries.emplace_back(high - level, -n);  // the part above it leaves the other way
  }
}

// The penetration depth of two shapes that clash, and the unit vector along which it frees b; iPoints is the part
// of their overlap known (crossing corners, the vertices of bodies inside the other), iDirections the directions
// to measure it along. Two convex shapes: exact (ConvexDepth). Others: the shortest of the plane separations along
// every direction (both ways), which always free them, and of the lengths from AddLengths that check to free them
// (Frees), so the figure is never below a move that frees them.
double Depth(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, const std::vector<Vec3>& iDirections,
             double tol, Vec3& oDirection, Vec3* oContact = nullptr) {
  const Extent worldA(a), worldB(b);
  double best = std::numeric_limits<double>::infinity();
  Vec3 bestDirection = Vec3::UnitZ();
  const auto sweep = [&]() {
    for (const Vec3& n : iDirections)
      for (const Vec3& way : {n, Vec3(-n)}) {
        const double separation = PlaneSeparation(worldA, worldB, way);
        if (separation < best) {
          best = separation;
          bestDirection = way;
        }
      }
  };
  if (a.hierarchy->convex && b.hierarchy->convex) {
    // The search goes from face to neighbouring face and can stop at a face nearer than its neighbours but not
    // the nearest (a box has one such face per side): it starts from the polytope's direction, and again from the
    // best of the given directions when that alone is already nearer than where the first search stopped.
    sweep();
    const double swept = best;
    const Vec3 sweptDirection = bestDirection;
    Vec3 n = Vec3::UnitZ();
    if (NearestFaceStart(a, b, n, oContact)) {
      const double exact = ConvexDepth(a, b, worldA, worldB, n);
      if (exact < best) {
        best = exact;
        bestDirection = n;
      }
    }
    if (swept <= best) {
      Vec3 start = sweptDirection;
      const double exact = ConvexDepth(a, b, worldA, worldB, start);
      if (exact < best) {
        best = exact;
        bestDirection = start;
      }
    }
  } else {
    sweep();
    std::vector<std::pair<double, Vec3>> tries;
    for (const Vec3& n : iDirections) AddLengths(iPoints, n, tol, tries);
    std::stable_sort(tries.begin(), tries.end(), [](const std::pair<double, Vec3>& x,
                                                     const std::pair<double, Vec3>& y) { return x.first < y.first; });
    // Shortest first: the first that frees them is the shortest that does.
    for (const auto& entry : tries) {
      if (entry.first >= best) break;
      if (Frees(a, b, entry.first * entry.second, tol)) {
        best = entry.first;
        bestDirection = entry.second;
        break;
      }
    }
  }
  oDirection = bestDirection;
  return std::max(0.0, best);
}

// A point of the overlap: the mean of its known points when it lies in both volumes, otherwise the known point
// nearest to it (the known points lie in both, on their surfaces or inside).
Vec3 OverlapPoint(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, double tol) {
  Vec3 mean = Vec3::Zero();
  for (const Vec3& p : iPoints) mean += p;
  mean /= static_cast<double>(std::max<std::size_t>(1, iPoints.size()));
  if (iPoints.empty() || (Classify(mean, a, tol) != Side::Outside && Classify(mean, b, tol) != Side::Outside))
    return mean;
  Vec3 nearest = iPoints.front();
  for (const Vec3& p : iPoints)
    if ((p - mean).squaredNorm() < (nearest - mean).squaredNorm()) nearest = p;
  return nearest;
}

// Shapes of at most this many triangles are coarse: the depth of two of them is also searched from each face.
constexpr std::size_t kCoarseFaces = 256;

// Two convex shapes whose surfaces meet: a clash when the shortest move that frees them (exact) is longer than tol,
// found false when they only touch. The point is the middle of the common part of their boxes when it lies in both
// volumes, else the expanding polytope's contact point when it does, otherwise one found from the crossing
// triangles.
Outcome ConvexClashOf(const Placed& a, const Placed& b, double tol) {
  Outcome outcome;
  const std::vector<Vec3> axes = {a.rotation.col(0), a.rotation.col(1), a.rotation.col(2),
                                  b.rotation.col(0), b.rotation.col(1), b.rotation.col(2)};
  std::vector<Vec3> directions;
  for (const Vec3& axis : axes)
    if (axis.norm() > 0) directions.push_back(axis.normalized());
  // Coarse shapes (few faces, where a face nearer than its neighbours need not be the nearest): every face's
  // normal too, so the nearest face of each is a start.
  if (a.shape->TriangleCount() <= kCoarseFaces && b.shape->TriangleCount() <= kCoarseFaces)
    for (const Placed* shape : {&a, &b})
      for (std::size_t t = 0; t < shape->shape->TriangleCount(); ++t) {
        const std::array<Vec3, 3> c = shape->WorldTriangle(static_cast<int>(t));
        const Vec3 n = (c[1] - c[0]).cross(c[2] - c[0]);
        if (n.norm() > 0) directions.push_back(n.normalized());
      }
  Vec3 contact = Vec3::Constant(std::numeric_limits<double>::quiet_NaN());
  const double depth = Depth(a, b, {}, directions, tol, outcome.direction, &contact);
  if (depth <= tol) return outcome;
  outcome.found = true;
  outcome.kind = DUVInterferenceKind::Clash;
  outcome.figure = depth;
  const auto inBoth = [&](const Vec3& p) {
    return p.allFinite() && Classify(p, a, tol) != Side::Outside && Classify(p, b, tol) != Side::Outside;
  };
  const Vec3 middle = (a.lo.cwiseMax(b.lo) + a.hi.cwiseMin(b.hi)) / 2;  // of the boxes' common part
  if (inBoth(middle))
    outcome.point = middle;
  else if (inBoth(contact))
    outcome.point = contact;
  else
    outcome.point = OverlapPoint(a, b, OverlapOf(a, b, tol).corners, tol);
  return outcome;
}

Outcome ClashOf(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints,
                const std::vector<Vec3>& iDirections, double tol) {
  Outcome outcome;
  outcome.found = true;
  outcome.kind = DUVInterferenceKind::Clash;
  outcome.figure = Depth(a, b, iPoints, iDirections, tol, outcome.direction);
  outcome.point = OverlapPoint(a, b, iPoints, tol);
  return outcome;
}

// Compares two placed shapes; their hierarchies are made ready (and counted in ioBuilt when built) only when their
// boxes come within reach.
Outcome Compare(Placed& a, Placed& b, const DUVClashSpec& iSpec, std::size_t& ioBuilt) {
  const double tol = Tolerance(std::max(a.maxAbs, b.maxAbs));
  const bool contacts = iSpec.typeCode == DUVClashSpec::TypeWithContacts;
  const double reach = contacts ? iSpec.distance : 0.0;
  Outcome outcome;
  if (Gap(a, b) > reach + tol) return outcome;
  a.Prepare(ioBuilt);
  b.Prepare(ioBuilt);

  // Whether the surfaces cross; when they only touch, the distance is 0.
  bool touching = false;
  if (Collide(a, b)) {
    if (a.hierarchy->convex && b.hierarchy->convex) {
      Outcome crossing = ConvexClashOf(a, b, tol);
      if (crossing.found) return crossing;
    } else {
      Overlap overlap = OverlapOf(a, b, tol);
      if (overlap.thickness > tol) return ClashOf(a, b, overlap.corners, overlap.directions, tol);
    }
    touching = true;
  }
  double distance = -1;  // not measured yet
  Vec3 onA = Vec3::Zero(), onB = Vec3::Zero();
  const auto measure = [&]() {
    if (distance >= 0) return;
    distance = Distance(a, b, onA, onB);
    if (!touching && distance > tol) return;
    distance = 0;

  };
  // The surfaces do not cross: each body of one lies inside the other or outside it.
  const Nesting aInB = NestingOf(a, b, tol), bInA = NestingOf(b, a, tol);
  if (aInB.inside > 0 || bInA.inside > 0) {
    const bool whole = (aInB.All() && bInA.inside == 0) || (bInA.All() && aInB.inside == 0);
    if (whole) measure();
    if (!whole || distance <= tol) {
      // Touching the other's surface from within, or partly inside and partly out: a clash.
      std::vector<Vec3> points = aInB.points;
      points.insert(points.end(), bInA.points.begin(), bInA.points.end());
      std::vector<Vec3> directions;
      DirectionKeys seen;
      AddFixedDirections(a, b, points, seen, directions);
      Outcome clash = ClashOf(a, b, points, directions, tol);
      clash.point = aInB.inside > 0 ? aInB.witness : bInA.witness;
      return clash;
    }
    if (iSpec.flagWord & DUVClashSpec::FlagContainment) {
      outcome.found = true;
      outcome.kind = DUVInterferenceKind::Containment;
      outcome.figure = distance;
      outcome.point = onA;
      outcome.otherPoint = onB;
      return outcome;
    }
  }
  if (!contacts) return outcome;
  measure();
  if (distance <= reach + tol) {
    outcome.found = true;
    outcome.kind = DUVInterferenceKind::Contact;
    outcome.figure = distance;
    outcome.point = onA;
    outcome.otherPoint = onB;
  }
  return outcome;
}

// ---------------------------------------------------------------------------------------------------------------
// Broad phase: one axis-aligned box per placed shape, grown so that shapes within the asked distance meet.

struct Candidates {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

bool CollectCandidate(fcl::CollisionObjectd* o1, fcl::CollisionObjectd* o2, void* iData) {
  auto* candidates = static_cast<Candidates*>(iData);
  const auto i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(o1->getUserData()));
  const auto j = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(o2->getUserData()));
  candidates->pairs.emplace_back(std::min(i, j), std::max(i, j));
  return false;  // go on
}

// What two products do to each other over all their shapes: the outcome of each kind that decides the figure
// (the deepest clash, the smallest clearance, the nearest contact).
struct Verdict {
  Outcome clash, containment, contact;

  void Add(const Outcome& iOutcome) {
    switch (iOutcome.kind) {
      case DUVInterferenceKind::Clash:
        if (!clash.found || iOutcome.figure > clash.figure) clash = iOutcome;
        break;
      case DUVInterferenceKind::Containment:
        if (!containment.found || iOutcome.figure < containment.figure) containment = iOutcome;
        break;
      case DUVInterferenceKind::Contact:
        if (!contact.found || iOutcome.figure < contact.figure) contact = iOutcome;
        break;
    }
  }
  const Outcome& Decided() const { return clash.found ? clash : containment.found ? containment : contact; }
};

void CheckSpec(const DUVClashSpec& iSpec, const std::vector<std::size_t>& iSecond) {
  if (iSpec.computationCase != DUVClashSpec::CaseAmongFirst &&
      iSpec.computationCase != DUVClashSpec::CaseFirstAgainstSecond)
    throw DUVError("clash computation case " + std::to_string(iSpec.computationCase) +
                   " is not supported (0: among the first selection, 3: first selection against the second)");
  if (iSpec.computationCase == DUVClashSpec::CaseAmongFirst && !iSecond.empty())
    throw DUVError("clash computation case 0 takes one selection, but the second selection holds " +
                   std::to_string(iSecond.size()) + " products");
  if (iSpec.typeCode != DUVClashSpec::TypeInterferences && iSpec.typeCode != DUVClashSpec::TypeWithContacts)
    throw DUVError("clash type code " + std::to_string(iSpec.typeCode) +
                   " is not supported (3: interferences, 4: interferences and contacts)");
  if (!std::isfinite(iSpec.distance) || iSpec.distance < 0)
    throw DUVError("clash distance " + std::to_string(iSpec.distance) + " is not a finite number >= 0");
}

std::vector<std::size_t> Selection(const std::vector<std::size_t>& iSelection, std::size_t iTableSize,
                                   const char* iName) {
  std::vector<std::size_t> selection(iSelection);
  for (std::size_t position : selection)
    if (position >= iTableSize)
      throw DUVError(std::string(iName) + " selection: product position " + std::to_string(position) +
                     " outside a table of " + std::to_string(iTableSize));
  std::sort(selection.begin(), selection.end());
  selection.erase(std::unique(selection.begin(), selection.end()), selection.end());
  return selection;
}

}  // namespace
}  // namespace duv_geometry

using namespace duv_geometry;

std::vector<DUVInterference> DUVClashGeometry::Compute(const std::vector<DUVClashProduct>& iProducts,
                                                       const std::vector<std::size_t>& iFirst,
                                                       const std::vector<std::size_t>& iSecond,
                                                       const DUVClashSpec& iSpec, DUVClashStats* oStats,
                                                       std::vector<DUVUncheckedProduct>* oUnchecked) {
  CheckSpec(iSpec, iSecond);
  const std::vector<std::size_t> first = Selection(iFirst, iProducts.size(), "first");
  const std::vector<std::size_t> second = Selection(iSecond, iProducts.size(), "second");
  const bool against = iSpec.computationCase == DUVClashSpec::CaseFirstAgainstSecond;
  if (oStats) *oStats = DUVClashStats();
  if (first.empty() || (against && second.empty())) return {};

  // Place every shape of every selected product once.
  std::vector<std::size_t> involved;
  std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(involved));
  ShapeCache cache;
  std::vector<Placed> placed;
  // product -> its entries in placed, which follow one another: [first, second)
  std::vector<std::pair<std::size_t, std::size_t>> shapesOf(iProducts.size(), std::make_pair(0, 0));
  double maxAbs = 0;
  const auto unchecked = [&](std::size_t iProduct, std::string iReason) {
    DUVUncheckedProduct entry;
    entry.product = iProduct;
    entry.id = iProducts[iProduct].id;
    entry.reason = std::move(iReason);
    oUnchecked->push_back(std::move(entry));
  };
  for (std::size_t product : involved) {
    const DUVClashProduct& source = iProducts[product];
    if (source.shapeFiles.empty()) {
      if (oUnchecked) unchecked(product, "has no shape");
      continue;
    }
    const Placement placement = Analyse(source);
    shapesOf[product].first = placed.size();
    std::string unreadable;
    for (std::size_t f = 0; f < source.shapeFiles.size(); ++f) {
      const std::string& file = source.shapeFiles[f];
      Placed shape;
      shape.product = product;
      try {
        shape.shape = (placement.rigid ? cache.Rigid(file) : cache.Transformed(file, placement.linear)).get();
      } catch (const DUVMeshFileError& e) {
        if (!oUnchecked) throw;
        const std::string& name =
            f < source.shapeNames.size() && !source.shapeNames[f].empty() ? source.shapeNames[f] : file;
        unreadable += (unreadable.empty() ? "" : "; ") + name + ": " + e.Reason();
        continue;
      }
      shape.rotation = placement.rotation;
      shape.translation = placement.translation;
      // The placed box of the mesh's own box: exact for unturned shapes, a little larger for turned ones.
      const Vec3 centre = shape.rotation * ((shape.shape->lo + shape.shape->hi) / 2) + shape.translation;
      const Vec3 reach = shape.rotation.cwiseAbs() * ((shape.shape->hi - shape.shape->lo) / 2);
      shape.lo = centre - reach;
      shape.hi = centre + reach;
      shape.maxAbs = std::max(shape.lo.cwiseAbs().maxCoeff(), shape.hi.cwiseAbs().maxCoeff());
      maxAbs = std::max(maxAbs, shape.maxAbs);
      placed.push_back(std::move(shape));
    }
    shapesOf[product].second = placed.size();
    if (!unreadable.empty()) unchecked(product, unreadable);
  }

  // Broad phase.
  const double margin =
      (iSpec.typeCode == DUVClashSpec::TypeWithContacts ? iSpec.distance / 2 : 0.0) + Tolerance(maxAbs);
  std::vector<std::unique_ptr<fcl::CollisionObjectd>> proxies;
  proxies.reserve(placed.size() * (against ? 2 : 1));
  auto proxiesOf = [&](const std::vector<std::size_t>& iSelection) {
    std::vector<fcl::CollisionObjectd*> objects;
    for (std::size_t product : iSelection) {
      for (std::size_t index = shapesOf[product].first; index < shapesOf[product].second; ++index) {
        const Placed& shape = placed[index];
        const Vec3 size = shape.hi - shape.lo + Vec3::Constant(2 * margin);
        fcl::Transform3d at = fcl::Transform3d::Identity();
        at.translation() = (shape.lo + shape.hi) / 2;
        proxies.push_back(std::make_unique<fcl::CollisionObjectd>(std::make_shared<fcl::Boxd>(size), at));
        proxies.back()->setUserData(reinterpret_cast<void*>(static_cast<std::uintptr_t>(index)));
        objects.push_back(proxies.back().get());
      }
    }
    return objects;
  };
  Candidates candidates;
  // FCL's manager, its tree built at once from the boxes sorted along a space-filling curve (init level 1): for
  // boxes registered in bulk, several times quicker to build and to query than its default top-down build. (FCL
  // 0.7's array-based manager would be a little quicker still, but loses its node arrays on every build.)
  fcl::DynamicAABBTreeCollisionManagerd firstManager;
  firstManager.tree_init_level = 1;
  firstManager.registerObjects(proxiesOf(first));
  firstManager.setup();
  if (against) {
    fcl::DynamicAABBTreeCollisionManagerd secondManager;
    secondManager.tree_init_level = 1;
    secondManager.registerObjects(proxiesOf(second));
    secondManager.setup();
    firstManager.collide(&secondManager, &candidates, CollectCandidate);
  } else {
    firstManager.collide(&candidates, CollectCandidate);
  }
  std::vector<std::pair<std::size_t, std::size_t>>& pairs = candidates.pairs;
  std::sort(pairs.begin(), pairs.end());
  pairs.erase(std::unique(pairs.begin(), pairs.end()), pairs.end());

  // Narrow phase, shape pair by shape pair, gathered per product pair.
  std::map<std::pair<std::size_t, std::size_t>, Verdict> verdicts;
  std::size_t compared = 0, hierarchiesBuilt = 0;
  for (const auto& pair : pairs) {
    Placed& a = placed[pair.first];
    Placed& b = placed[pair.second];
    if (a.product == b.product) continue;
    ++compared;
    const Outcome outcome = Compare(a, b, iSpec, hierarchiesBuilt);
    if (!outcome.found) continue;
    // a is the shape of the lower product position (shapes are placed in product order): it is first in the key.
    verdicts[std::make_pair(a.product, b.product)].Add(outcome);
  }

  if (oStats) {
    oStats->filesRead = cache.filesRead;
    oStats->filesReused = cache.FilesUsed() - cache.filesRead;
    oStats->hierarchiesBuilt = hierarchiesBuilt;
    oStats->shapesPlaced = placed.size();
    oStats->candidatePairs = compared;
  }

  std::vector<DUVInterference> interferences;
  for (const auto& entry : verdicts) {
    std::size_t one = entry.first.first, other = entry.first.second;
    if (against) {
      // The first product comes from the first selection, unless both orders are possible.
      const bool forward = std::binary_search(first.begin(), first.end(), one) &&
                           std::binary_search(second.begin(), second.end(), other);
      if (!forward) std::swap(one, other);
    }
    const Outcome& decided = entry.second.Decided();
    DUVInterference interference;
    interference.first = one;
    interference.second = other;
    interference.firstId = iProducts[one].id;
    interference.secondId = iProducts[other].id;
    interference.kind = decided.kind;
    interference.figure = decided.figure;
    const bool swapped = one != entry.first.first;
    const Vec3 point = decided.kind != DUVInterferenceKind::Clash && swapped ? decided.otherPoint : decided.point;
    const Vec3 otherPoint = swapped ? decided.point : decided.otherPoint;
    // Moving the second product along the direction frees it: swapped, the first one moves the other way.
    const Vec3 direction = swapped ? Vec3(-decided.direction) : decided.direction;
    for (int i = 0; i < 3; ++i) {
      interference.point[i] = point[i];
      interference.otherPoint[i] = decided.kind == DUVInterferenceKind::Clash ? 0.0 : otherPoint[i];
      interference.direction[i] = decided.kind == DUVInterferenceKind::Clash ? direction[i] : 0.0;
    }
    interferences.push_back(std::move(interference));
  }
  std::sort(interferences.begin(), interferences.end(), [](const DUVInterference& x, const DUVInterference& y) {
    return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
  });
  return interferences;
}

void DUVClashGeometry::ClearShapeCache() { ShapeStore::Instance().Clear(); }

std::size_t DUVClashGeometry::CachedShapes() { return ShapeStore::Instance().Size(); }
