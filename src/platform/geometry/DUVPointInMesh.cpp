// Where a point lies with respect to a placed closed mesh.
#include "geometry/DUVPointInMesh.h"

#include <array>
#include <cmath>
#include <limits>
#include <utility>
#include <vector>

namespace duv_geometry {

namespace {

// What a ray says of its origin: inside or outside (odd or even crossings), on the surface, or unsure (it meets an
// edge, or a face edge-on).
enum class RayAnswer { Inside, Outside, On, Unsure };
// What one triangle does to a ray: missed, crossed, holds its origin, or met at an edge or edge-on.
enum class TriangleAnswer { Miss, Hit, On, Unsure };

// Whether q, a point of the triangle's plane, lies within iMargin of the triangle (n: the triangle's unit normal).
bool InsideTriangle(const Vec3& q, const std::array<const Vec3*, 3>& v, const Vec3& n, double iMargin) {
  for (int i = 0; i < 3; ++i) {
    const Vec3 inward = n.cross(*v[(i + 1) % 3] - *v[i]).normalized();
    if (inward.dot(q - *v[i]) < -iMargin) return false;
  }
  return true;
}

// The triangle a, b, c against the ray from o along d (tol: how near counts as on).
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

// Whether the ray from o along d meets the oriented box grown by tol.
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

// The ray from o along d (the mesh's own frame) against the triangles of the hierarchy's leaves it meets.
RayAnswer CastRay(const BVH& iMesh, const std::vector<std::array<int, 3>>& iTriangles, const Vec3& o, const Vec3& d,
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
    const std::array<int, 3>& t = iTriangles[node.primitiveId()];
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

}  // namespace

Side Classify(const Vec3& iWorld, const Placed& iMesh, double tol) {
  static const Vec3 kDirections[] = {
      Vec3(0.5671, 0.7213, 0.3973).normalized(), Vec3(-0.6125, 0.3327, 0.7171).normalized(),
      Vec3(0.2713, -0.8191, 0.5054).normalized(), Vec3(-0.4409, -0.5237, -0.7289).normalized(),
      Vec3(0.8317, -0.1839, -0.5237).normalized()};
  if (((iWorld - iMesh.lo).array() < -tol).any() || ((iMesh.hi - iWorld).array() < -tol).any()) return Side::Outside;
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

}  // namespace duv_geometry
