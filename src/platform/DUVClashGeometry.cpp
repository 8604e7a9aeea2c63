// The clash service's geometry: FCL finds the candidate pairs (broad phase on the placed bounding boxes) and the
// crossing triangles (BVH meshes); this file adds what FCL does not give: a penetration depth, the distinction
// between touching and overlapping, and the containment test.
#include "platform/DUVClashGeometry.h"

#include "DUVKelXMLExportUtils/platform/DUVError.h"
#include "platform/DUVMeshReader.h"

#include <fcl/broadphase/broadphase_dynamic_AABB_tree.h>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/geometry/shape/box.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/collision_object.h>
#include <fcl/narrowphase/distance.h>

#include <Eigen/Eigenvalues>
#include <Eigen/SVD>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <limits>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <utility>

namespace {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
using BVH = fcl::BVHModel<fcl::OBBRSSd>;

// At most this many crossing triangle pairs are gathered per pair of shapes; the depth is estimated from them.
const std::size_t kMaxCrossingPairs = 100000;
// At most this many distinct face normals are tried as directions of the depth estimate.
const std::size_t kMaxNormalDirections = 64;
// A placement whose matrix R has R^T R within this of the identity (and a positive determinant) is a rotation
// written with six decimals; it is taken as the nearest rotation.
const double kRigidTolerance = 1e-4;

// The tolerance grows with the size of the coordinates, at four float epsilons per unit and never
// below 1e-6. For example, a largest coordinate of 1000 gives about 4.8e-4, and anything below
// about 2.1 gives the 1e-6 floor.
double Tolerance(double iMaxAbsCoordinate) {
  return std::max(1e-6, 4.0 * std::numeric_limits<float>::epsilon() * iMaxAbsCoordinate);
}

// ---------------------------------------------------------------------------------------------------------------
// Shapes and placements.

// A shape file's mesh with its hierarchy, in the frame FCL places with a rigid motion.
struct Shape {
  std::shared_ptr<BVH> bvh;
};

// Builds the hierarchy from the mesh's flat arrays: three coordinates per vertex and three vertex
// indices per triangle. Any failing FCL build step becomes a DUVError that names the file.
std::shared_ptr<BVH> BuildHierarchy(const std::string& iPath, const DUVMesh& iMesh, const Mat3* iLinear) {
  std::vector<Vec3> points(iMesh.VertexCount());
  for (std::size_t v = 0; v < points.size(); ++v) {
    points[v] = Vec3(iMesh.vertices[3 * v], iMesh.vertices[3 * v + 1], iMesh.vertices[3 * v + 2]);
    // The linear part is applied in the product's own frame, before FCL's rigid motion; for such
    // placements that motion is a pure translation.
    if (iLinear) points[v] = *iLinear * points[v];
  }
  std::vector<fcl::Triangle> triangles(iMesh.TriangleCount());
  for (std::size_t t = 0; t < triangles.size(); ++t)
    triangles[t].set(iMesh.triangles[3 * t], iMesh.triangles[3 * t + 1], iMesh.triangles[3 * t + 2]);
  auto bvh = std::make_shared<BVH>();
  if (bvh->beginModel(static_cast<int>(triangles.size()), static_cast<int>(points.size())) != fcl::BVH_OK ||
      bvh->addSubModel(points, triangles) != fcl::BVH_OK || bvh->endModel() != fcl::BVH_OK)
    throw DUVError("mesh file '" + iPath + "': cannot build its bounding volume hierarchy");
  // Fills in the model's local bounding box, which a collision object made from this model uses to
  // place its world box.
  bvh->computeLocalAABB();
  return bvh;
}

// Every shape file read once, every hierarchy built once, for the duration of one computation.
class ShapeCache {
public:
  // The hierarchy of the file as written (placed by a rigid motion).
  std::shared_ptr<BVH> Rigid(const std::string& iPath) {
    // operator[] inserts an empty pointer on the first request, so the build runs once per path.
    // If the build throws, the pointer stays empty and the next request tries again.
    std::shared_ptr<BVH>& bvh = _rigid[iPath];
    if (!bvh) bvh = BuildHierarchy(iPath, Mesh(iPath), nullptr);
    return bvh;
  }
  // The hierarchy of the file with iLinear applied to its vertices (placements that scale, shear or mirror).
  std::shared_ptr<BVH> Transformed(const std::string& iPath, const Mat3& iLinear) {
    // The key holds the nine coefficients column by column and is compared exactly, so two
    // matrices that differ in any bit get separate hierarchies.
    std::array<double, 9> key;
    for (int k = 0; k < 9; ++k) key[k] = iLinear(k % 3, k / 3);
    std::shared_ptr<BVH>& bvh = _transformed[std::make_pair(iPath, key)];
    if (!bvh) bvh = BuildHierarchy(iPath, Mesh(iPath), &iLinear);
    return bvh;
  }

private:
  // Both the rigid and the transformed hierarchies of a path share one read of its mesh. The
  // returned reference stays valid because std::map never moves its nodes.
  const DUVMesh& Mesh(const std::string& iPath) {
    auto found = _meshes.find(iPath);
    if (found == _meshes.end()) found = _meshes.emplace(iPath, DUVMeshReader::Read(iPath)).first;
    return found->second;
  }
  std::map<std::string, DUVMesh> _meshes;
  std::map<std::string, std::shared_ptr<BVH>> _rigid;
  std::map<std::pair<std::string, std::array<double, 9>>, std::shared_ptr<BVH>> _transformed;
};

// A product's placement split into the rigid motion given to FCL and the linear part baked into the vertices.
struct Placement {
  bool rigid = true;
  Mat3 linear = Mat3::Identity();  // baked into the shape when not rigid
  Mat3 rotation = Mat3::Identity();
  Vec3 translation = Vec3::Zero();
};

// Checks that all twelve coefficients are finite, then reads columns 0-2, 3-5 and 6-8 as the
// images of the axes and 9-11 as the translation. It rejects a singular matrix, and it splits the
// rest into either a rotation (rigid) or a matrix baked into the vertices.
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
  // "size" is the Frobenius norm over sqrt(3): 1 for any rotation and s for a uniform scale s. The
  // determinant is compared against size cubed, so the singularity test does not depend on units.
  // For example, a scale of 2 gives det 8 against 8e-9.
  const double size = m.norm() / std::sqrt(3.0);
  const double det = m.determinant();
  if (!(size > 0) || !(std::abs(det) > 1e-9 * size * size * size))
    throw DUVError("product '" + iProduct.id + "': the matrix of its position is singular");
  // The test needs both det > 0 and near-orthonormal columns; a mirror, a scale or a shear fails
  // it. For example, diag(2,2,2) gives R^T R - I = 3 on the diagonal, so it is baked in.
  if (det > 0 && ((m.transpose() * m - Mat3::Identity()).cwiseAbs().maxCoeff() <= kRigidTolerance)) {
    Eigen::JacobiSVD<Mat3> svd(m, Eigen::ComputeFullU | Eigen::ComputeFullV);
    // U V^T from the SVD is the rotation nearest to m, so a matrix written with few decimals still
    // gives FCL an exact rotation.
    placement.rotation = svd.matrixU() * svd.matrixV().transpose();
  } else {
    // Rotation stays the identity here, so FCL only translates a hierarchy whose vertices already
    // carry m.
    placement.rigid = false;
    placement.linear = m;
  }
  return placement;
}

// One shape of one product, placed.
struct Placed {
  std::size_t product = 0;
  std::shared_ptr<BVH> bvh;
  Mat3 rotation = Mat3::Identity();
  Vec3 translation = Vec3::Zero();
  Vec3 lo = Vec3::Zero(), hi = Vec3::Zero();  // world bounding box
  double maxAbs = 0;                          // largest absolute world coordinate
  std::unique_ptr<fcl::CollisionObjectd> object;

  // World maps a hierarchy vertex (already carrying any baked linear part) to world space. Local
  // is its inverse only because rotation is orthonormal.
  Vec3 World(int iVertex) const { return rotation * bvh->vertices[iVertex] + translation; }
  Vec3 Local(const Vec3& iWorld) const { return rotation.transpose() * (iWorld - translation); }
  std::array<Vec3, 3> WorldTriangle(int iTriangle) const {
    const fcl::Triangle& t = bvh->tri_indices[iTriangle];
    return {World(static_cast<int>(t[0])), World(static_cast<int>(t[1])), World(static_cast<int>(t[2]))};
  }
};

// ---------------------------------------------------------------------------------------------------------------
// Point in mesh: parity of the crossings of a ray with the mesh, through its hierarchy.

enum class RayAnswer { Inside, Outside, On, Unsure };
enum class TriangleAnswer { Miss, Hit, On, Unsure };

// Signed distances of q from the three edges of a triangle, positive inside.
bool InsideTriangle(const Vec3& q, const std::array<const Vec3*, 3>& v, const Vec3& n, double iMargin) {
  for (int i = 0; i < 3; ++i) {
    const Vec3 inward = n.cross(*v[(i + 1) % 3] - *v[i]).normalized();
    if (inward.dot(q - *v[i]) < -iMargin) return false;
  }
  return true;
}

// Classifies the ray o + t d against one triangle. It returns On when o lies on the triangle
// within tol. It returns Unsure when the ray runs in the triangle's plane or lands within a tiny
// band around an edge or vertex, where a neighbouring triangle might count the same crossing
// again. It returns Hit for a clean crossing ahead of o, and Miss otherwise.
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
  // Crossings behind the origin, or within tol ahead of it, are not counted.
  if (t <= tol) return TriangleAnswer::Miss;
  const Vec3 p = o + t * d;
  // The edge band is relative to the triangle's size. For example, two edges of length 1 give a
  // band of 2e-9.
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

// Slab test in the box's own frame, with the box grown by tol on every side. A direction component
// near zero means the ray is parallel to that slab, so the origin alone decides. The last check
// keeps only boxes met at t >= 0, that is, by the ray and not by the line behind it.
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

// Walks the hierarchy from root 0 with an explicit stack and skips subtrees whose oriented box the
// ray misses. Any On or Unsure answer ends the walk at once. Otherwise an odd count of crossings
// means inside. The origin and the direction must be in the mesh's local frame.
RayAnswer CastRay(const BVH& iMesh, const Vec3& o, const Vec3& d, double tol) {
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
    const fcl::Triangle& t = iMesh.tri_indices[node.primitiveId()];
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

// Whether a world point lies inside the placed mesh or on its surface (within tol). A ray that grazes an edge
// is cast again in another direction; a point that every direction grazes is taken as on the surface.
bool InsideOrOn(const Vec3& iWorld, const Placed& iMesh, double tol) {
  // The five unit directions are tried in order, and the first conclusive cast decides. Because
  // the cast is done in the mesh's local frame, the directions need no rotation.
  static const Vec3 kDirections[] = {Vec3(0.5671, 0.7213, 0.3973).normalized(),
                                     Vec3(-0.6125, 0.3327, 0.7171).normalized(),
                                     Vec3(0.2713, -0.8191, 0.5054).normalized(),
                                     Vec3(-0.4409, -0.5237, -0.7289).normalized(),
                                     Vec3(0.8317, -0.1839, -0.5237).normalized()};
  const Vec3 o = iMesh.Local(iWorld);
  for (const Vec3& d : kDirections) {
    switch (CastRay(*iMesh.bvh, o, d, tol)) {
      case RayAnswer::Inside:
      case RayAnswer::On:
        return true;
      case RayAnswer::Outside:
        return false;
      case RayAnswer::Unsure:
        break;
    }
  }
  // Five Unsure casts in a row are taken as on the surface.
  return true;
}

// ---------------------------------------------------------------------------------------------------------------
// Penetration depth: thickness of the overlap region, represented by its corners.

// Where the segment p0-p1 meets the triangle (within tol): one point when it crosses, the clipped part's two
// ends when it lies in the triangle's plane.
void SegmentTriangle(const Vec3& p0, const Vec3& p1, const std::array<Vec3, 3>& tri, double tol,
                     std::vector<Vec3>& ioPoints) {
  // A degenerate triangle contributes no points.
  const Vec3 n = (tri[1] - tri[0]).cross(tri[2] - tri[0]);
  const double area2 = n.norm();
  if (!(area2 > 0)) return;
  const Vec3 nh = n / area2;
  const std::array<const Vec3*, 3> v{{&tri[0], &tri[1], &tri[2]}};
  const double d0 = nh.dot(p0 - tri[0]), d1 = nh.dot(p1 - tri[0]);
  // Coplanar case: the segment, as a parameter range [lo, hi] within [0, 1], is clipped against
  // each edge's half-plane. Both ends outside one edge means no overlap.
  if (std::abs(d0) <= tol && std::abs(d1) <= tol) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 3 && lo <= hi; ++i) {
      const Vec3 inward = nh.cross(*v[(i + 1) % 3] - *v[i]).normalized();
      const double f0 = inward.dot(p0 - *v[i]), f1 = inward.dot(p1 - *v[i]);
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
  // Ends lying on the plane are taken directly. The crossing point below is only computed when the
  // two ends are more than tol apart on opposite sides, so an end on the plane is not also added
  // as a crossing.
  if (std::abs(d0) <= tol && InsideTriangle(p0, v, nh, tol)) ioPoints.push_back(p0);
  if (std::abs(d1) <= tol && InsideTriangle(p1, v, nh, tol)) ioPoints.push_back(p1);
  if ((d0 > tol && d1 < -tol) || (d0 < -tol && d1 > tol)) {
    const Vec3 q = p0 + (d0 / (d0 - d1)) * (p1 - p0);
    if (InsideTriangle(q, v, nh, tol)) ioPoints.push_back(q);
  }
}

// Adds a unit direction unless an equal one is already in ioSeen. The sign is fixed by making the
// first component larger than 1e-12 in size positive, and duplicates are found by rounding to
// thousandths. For example, (0,-2,0) becomes (0,1,0) with key (0,1000,0). A zero vector is
// ignored.
void AddDirection(const Vec3& iDirection, std::set<std::tuple<long, long, long>>& ioSeen, std::vector<Vec3>& ioDirs) {
  const double length = iDirection.norm();
  if (!(length > 0)) return;
  Vec3 n = iDirection / length;
  // n and -n measure the same width: keep one sign
  for (int i = 0; i < 3; ++i) {
    if (std::abs(n[i]) < 1e-12) continue;
    if (n[i] < 0) n = -n;
    break;
  }
  const auto key = std::make_tuple(std::lround(n[0] * 1000), std::lround(n[1] * 1000), std::lround(n[2] * 1000));
  if (ioSeen.insert(key).second) ioDirs.push_back(n);
}

// Collects corner points of the overlap: the meeting points of each crossing triangle pair's edges
// with the other triangle, and every vertex of either mesh lying inside the other. The depth is
// then the smallest width of these points, measured over a finite set of directions. Because only
// some directions are tried, the result is at least the true smallest width of their hull. For
// example, the corners of an axis-aligned 1 x 1 x 0.2 slab give 0.2, along z.
double OverlapThickness(const Placed& a, const Placed& b, const std::vector<fcl::Contactd>& iCrossings, double tol) {
  std::vector<Vec3> corners;
  std::vector<Vec3> normals;
  std::set<std::tuple<long, long, long>> seen;
  for (const fcl::Contactd& crossing : iCrossings) {
    // With a BVH model, b1 and b2 are the indices of the crossing triangles in a and b.
    const std::array<Vec3, 3> ta = a.WorldTriangle(crossing.b1), tb = b.WorldTriangle(crossing.b2);
    for (int i = 0; i < 3; ++i) {
      SegmentTriangle(ta[i], ta[(i + 1) % 3], tb, tol, corners);
      SegmentTriangle(tb[i], tb[(i + 1) % 3], ta, tol, corners);
    }
    // Face normals share the seen set with the later directions, so a direction found here is not
    // added twice.
    if (normals.size() < kMaxNormalDirections) AddDirection((ta[1] - ta[0]).cross(ta[2] - ta[0]), seen, normals);
    if (normals.size() < kMaxNormalDirections) AddDirection((tb[1] - tb[0]).cross(tb[2] - tb[0]), seen, normals);
  }
  // Vertices of each mesh inside the other, looked for where the two bounding boxes overlap.
  const Vec3 lo = a.lo.cwiseMax(b.lo) - Vec3::Constant(tol), hi = a.hi.cwiseMin(b.hi) + Vec3::Constant(tol);
  for (const auto& pair : {std::make_pair(&a, &b), std::make_pair(&b, &a)}) {
    for (int v = 0; v < pair.first->bvh->num_vertices; ++v) {
      const Vec3 w = pair.first->World(v);
      if ((w.array() < lo.array()).any() || (w.array() > hi.array()).any()) continue;
      if (InsideOrOn(w, *pair.second, tol)) corners.push_back(w);
    }
  }
  // With no corner found, the pair counts as touching rather than overlapping.
  if (corners.empty()) return 0.0;

  // The candidate directions are the face normals, then the world axes, both shapes' rotation
  // axes, ten diagonals, and the principal axes of the corners' spread.
  std::vector<Vec3> directions = normals;
  for (int i = 0; i < 3; ++i) {
    AddDirection(Vec3::Unit(i), seen, directions);
    AddDirection(a.rotation.col(i), seen, directions);
    AddDirection(b.rotation.col(i), seen, directions);
  }
  for (const Vec3& diagonal : {Vec3(1, 1, 0), Vec3(1, -1, 0), Vec3(1, 0, 1), Vec3(1, 0, -1), Vec3(0, 1, 1),
                               Vec3(0, 1, -1), Vec3(1, 1, 1), Vec3(1, 1, -1), Vec3(1, -1, 1), Vec3(-1, 1, 1)})
    AddDirection(diagonal, seen, directions);
  Vec3 mean = Vec3::Zero();
  for (const Vec3& p : corners) mean += p;
  mean /= static_cast<double>(corners.size());
  Mat3 covariance = Mat3::Zero();
  for (const Vec3& p : corners) covariance += (p - mean) * (p - mean).transpose();
  Eigen::SelfAdjointEigenSolver<Mat3> principal(covariance);
  if (principal.info() == Eigen::Success)
    for (int i = 0; i < 3; ++i) AddDirection(principal.eigenvectors().col(i), seen, directions);

  double thickness = std::numeric_limits<double>::infinity();
  for (const Vec3& n : directions) {
    double low = std::numeric_limits<double>::infinity(), high = -low;
    for (const Vec3& p : corners) {
      const double x = n.dot(p);
      low = std::min(low, x);
      high = std::max(high, x);
    }
    // The width along n is the span of the corners' projections onto it. The smallest span over
    // all directions is kept.
    thickness = std::min(thickness, high - low);
  }
  return thickness;
}

// ---------------------------------------------------------------------------------------------------------------
// Pairs of shapes.

struct Outcome {
  // figure holds the depth for a clash and the surface distance for a containment or a contact.
  bool found = false;
  DUVInterferenceKind kind = DUVInterferenceKind::Clash;
  double figure = 0;
};

// Returns the largest separation of the two world boxes along any axis, or 0 when they overlap on
// all three. Since each box encloses its shape, this never exceeds the true distance between the
// shapes.
double Gap(const Placed& a, const Placed& b) {
  double gap = 0;
  for (int i = 0; i < 3; ++i) gap = std::max({gap, a.lo[i] - b.hi[i], b.lo[i] - a.hi[i]});
  return gap;
}

// Every side of the inner box must lie inside the outer one, allowing tol.
bool BoxWithin(const Placed& iInner, const Placed& iOuter, double tol) {
  return ((iInner.lo - iOuter.lo).array() >= -tol).all() && ((iOuter.hi - iInner.hi).array() >= -tol).all();
}

// Runs FCL's distance query with default settings and reports any negative result as 0.
double Distance(const Placed& a, const Placed& b) {
  fcl::DistanceRequestd request;
  fcl::DistanceResultd result;
  fcl::distance(a.object.get(), b.object.get(), request, result);
  return std::max(0.0, result.min_distance);
}

// Decides one shape pair in this order: box gap, then crossing triangles (a clash or a touch),
// then containment if its flag is set, then contact within the asked distance. reach is the asked
// distance only when contacts are asked for, and 0 otherwise.
Outcome Compare(const Placed& a, const Placed& b, const DUVClashSpec& iSpec) {
  const double tol = Tolerance(std::max(a.maxAbs, b.maxAbs));
  const bool contacts = iSpec.typeCode == DUVClashSpec::TypeWithContacts;
  const double reach = contacts ? iSpec.distance : 0.0;
  Outcome outcome;
  if (Gap(a, b) > reach + tol) return outcome;

  // Asks for up to kMaxCrossingPairs crossing triangle pairs without contact points; only the
  // triangle indices are used.
  fcl::CollisionRequestd request(kMaxCrossingPairs, false);
  fcl::CollisionResultd result;
  fcl::collide(a.object.get(), b.object.get(), request, result);
  if (result.isCollision()) {
    std::vector<fcl::Contactd> crossings;
    result.getContacts(crossings);
    const double depth = OverlapThickness(a, b, crossings, tol);
    // Crossing triangles whose overlap is no thicker than tol count as a touch. Without contacts
    // asked for, such a touch is not reported at all.
    if (depth > tol) {
      outcome.found = true;
      outcome.kind = DUVInterferenceKind::Clash;
      outcome.figure = depth;
    } else if (contacts) {  // the surfaces touch
      outcome.found = true;
      outcome.kind = DUVInterferenceKind::Contact;
      outcome.figure = 0.0;
    }
    return outcome;
  }
  // The surfaces are apart: one mesh may still hold the other, which needs nested bounding boxes.
  if (iSpec.flagWord & DUVClashSpec::FlagContainment) {
    // With no surfaces crossing, one vertex (vertex 0) inside the other mesh puts the whole mesh
    // inside it. The nested boxes are a cheap necessary condition checked first.
    const bool aInB = BoxWithin(a, b, tol) && InsideOrOn(a.World(0), b, tol);
    if (aInB || (BoxWithin(b, a, tol) && InsideOrOn(b.World(0), a, tol))) {
      outcome.found = true;
      outcome.kind = DUVInterferenceKind::Containment;
      // For a containment, the figure is the clearance between the inner and the outer surfaces.
      outcome.figure = Distance(a, b);
      return outcome;
    }
  }
  if (contacts) {
    const double distance = Distance(a, b);
    if (distance <= reach + tol) {
      outcome.found = true;
      outcome.kind = DUVInterferenceKind::Contact;
      outcome.figure = distance;
    }
  }
  return outcome;
}

// ---------------------------------------------------------------------------------------------------------------
// Broad phase: one axis-aligned box per placed shape, grown so that shapes within the asked distance meet.

struct Candidates {
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
};

// The user data of each proxy is its index in the placed table. Each pair is stored with the
// smaller index first, so the same pair found twice collapses on deduplication. Returning false
// lets FCL go on reporting pairs.
bool CollectCandidate(fcl::CollisionObjectd* o1, fcl::CollisionObjectd* o2, void* iData) {
  auto* candidates = static_cast<Candidates*>(iData);
  const auto i = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(o1->getUserData()));
  const auto j = static_cast<std::size_t>(reinterpret_cast<std::uintptr_t>(o2->getUserData()));
  candidates->pairs.emplace_back(std::min(i, j), std::max(i, j));
  return false;  // go on
}

struct Verdict {
  // The flags and figures are merged over all shape pairs of one product pair. depth keeps the
  // largest clash depth, while clearance and distance keep the smallest and start at infinity.
  bool clash = false, containment = false, contact = false;
  double depth = 0, clearance = std::numeric_limits<double>::infinity(), distance = clearance;
};

// Accepts only case 0 (within the first selection) or case 3 (first against second), type 3 or 4,
// and a finite distance of at least 0. Case 0 also requires the second selection to be empty.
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

// Rejects any position past the table, then sorts and removes duplicates. For example, {5, 2, 5}
// becomes {2, 5}. The sorted order is what the set_union and binary_search calls in Compute rely
// on.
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

std::vector<DUVInterference> DUVClashGeometry::Compute(const std::vector<DUVClashProduct>& iProducts,
                                                       const std::vector<std::size_t>& iFirst,
                                                       const std::vector<std::size_t>& iSecond,
                                                       const DUVClashSpec& iSpec) {
  CheckSpec(iSpec, iSecond);
  const std::vector<std::size_t> first = Selection(iFirst, iProducts.size(), "first");
  const std::vector<std::size_t> second = Selection(iSecond, iProducts.size(), "second");
  const bool against = iSpec.computationCase == DUVClashSpec::CaseFirstAgainstSecond;
  // Nothing to compare: an empty first selection, or an empty second selection in case 3.
  if (first.empty() || (against && second.empty())) return {};

  // Place every shape of every selected product once.
  std::vector<std::size_t> involved;
  // set_union of the two sorted selections lists each involved product once, so each product is
  // placed only once.
  std::set_union(first.begin(), first.end(), second.begin(), second.end(), std::back_inserter(involved));
  ShapeCache cache;
  std::vector<Placed> placed;
  std::map<std::size_t, std::vector<std::size_t>> shapesOf;  // product -> its entries in placed
  double maxAbs = 0;
  for (std::size_t product : involved) {
    const DUVClashProduct& source = iProducts[product];
    // A product without shape files is not placed, and its position is not checked.
    if (source.shapeFiles.empty()) continue;
    const Placement placement = Analyse(source);
    for (const std::string& file : source.shapeFiles) {
      Placed shape;
      shape.product = product;
      shape.bvh = placement.rigid ? cache.Rigid(file) : cache.Transformed(file, placement.linear);
      shape.rotation = placement.rotation;
      shape.translation = placement.translation;
      shape.lo = Vec3::Constant(std::numeric_limits<double>::infinity());
      shape.hi = -shape.lo;
      // The world box comes from all transformed vertices, not from the hierarchy's boxes.
      for (int v = 0; v < shape.bvh->num_vertices; ++v) {
        const Vec3 w = shape.World(v);
        shape.lo = shape.lo.cwiseMin(w);
        shape.hi = shape.hi.cwiseMax(w);
      }
      shape.maxAbs = std::max(shape.lo.cwiseAbs().maxCoeff(), shape.hi.cwiseAbs().maxCoeff());
      maxAbs = std::max(maxAbs, shape.maxAbs);
      fcl::Transform3d motion = fcl::Transform3d::Identity();
      motion.linear() = shape.rotation;
      motion.translation() = shape.translation;
      // The collision object shares the cached hierarchy; only its motion differs between shapes.
      shape.object = std::make_unique<fcl::CollisionObjectd>(shape.bvh, motion);
      shapesOf[product].push_back(placed.size());
      placed.push_back(std::move(shape));
    }
  }

  // Broad phase.
  const double margin =
      (iSpec.typeCode == DUVClashSpec::TypeWithContacts ? iSpec.distance / 2 : 0.0) + Tolerance(maxAbs);
  // proxies is declared before the managers, so it is destroyed after them, and the objects they
  // hold stay alive for as long as the managers use them.
  std::vector<std::unique_ptr<fcl::CollisionObjectd>> proxies;
  auto proxiesOf = [&](const std::vector<std::size_t>& iSelection) {
    std::vector<fcl::CollisionObjectd*> objects;
    for (std::size_t product : iSelection) {
      auto found = shapesOf.find(product);
      if (found == shapesOf.end()) continue;
      for (std::size_t index : found->second) {
        const Placed& shape = placed[index];
        // Each proxy is the world box grown by margin on every side. Since margin holds half the
        // asked distance, two shapes whose boxes lie within that distance give meeting proxies.
        // For example, with a distance of 10, each box grows by 5 plus tol, so boxes 9.9 apart
        // overlap.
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
  fcl::DynamicAABBTreeCollisionManagerd firstManager;
  firstManager.registerObjects(proxiesOf(first));
  firstManager.setup();
  // In case 3, only pairs with one proxy from each manager are reported. A product in both
  // selections has proxies in both managers, so the same shape pair can arrive twice; the sort and
  // unique below remove the repeats.
  if (against) {
    fcl::DynamicAABBTreeCollisionManagerd secondManager;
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
  for (const auto& pair : pairs) {
    const Placed& a = placed[pair.first];
    const Placed& b = placed[pair.second];
    // Shapes of the same product are never compared with each other.
    if (a.product == b.product) continue;
    const Outcome outcome = Compare(a, b, iSpec);
    if (!outcome.found) continue;
    // Verdicts are keyed by the product pair in ascending order, so all shape pairs of two
    // products merge into one verdict.
    Verdict& verdict = verdicts[std::make_pair(std::min(a.product, b.product), std::max(a.product, b.product))];
    switch (outcome.kind) {
      case DUVInterferenceKind::Clash:
        verdict.depth = verdict.clash ? std::max(verdict.depth, outcome.figure) : outcome.figure;
        verdict.clash = true;
        break;
      case DUVInterferenceKind::Containment:
        verdict.containment = true;
        verdict.clearance = std::min(verdict.clearance, outcome.figure);
        break;
      case DUVInterferenceKind::Contact:
        verdict.contact = true;
        verdict.distance = std::min(verdict.distance, outcome.figure);
        break;
    }
  }

  std::vector<DUVInterference> interferences;
  for (const auto& entry : verdicts) {
    std::size_t one = entry.first.first, other = entry.first.second;
    // A pair is kept as it is when the first product is in the first selection and the second in
    // the second; otherwise the two are swapped.
    if (against) {
      // The first product comes from the first selection, unless both orders are possible.
      const bool forward = std::binary_search(first.begin(), first.end(), one) &&
                           std::binary_search(second.begin(), second.end(), other);
      if (!forward) std::swap(one, other);
    }
    const Verdict& verdict = entry.second;
    DUVInterference interference;
    interference.first = one;
    interference.second = other;
    interference.firstId = iProducts[one].id;
    interference.secondId = iProducts[other].id;
    // Only one kind is reported per product pair: a clash wins over a containment, and a
    // containment wins over a contact.
    if (verdict.clash) {
      interference.kind = DUVInterferenceKind::Clash;
      interference.figure = verdict.depth;
    } else if (verdict.containment) {
      interference.kind = DUVInterferenceKind::Containment;
      interference.figure = verdict.clearance;
    } else {
      interference.kind = DUVInterferenceKind::Contact;
      interference.figure = verdict.distance;
    }
    interferences.push_back(std::move(interference));
  }
  // The swaps above can break the map's ascending order, so the result is sorted again by its
  // first and second positions.
  std::sort(interferences.begin(), interferences.end(), [](const DUVInterference& x, const DUVInterference& y) {
    return std::make_pair(x.first, x.second) < std::make_pair(y.first, y.second);
  });
  return interferences;
}
