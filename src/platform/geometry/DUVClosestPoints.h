// Closest points of triangles and segments (internal to the library).
#ifndef DUVClosestPoints_H
#define DUVClosestPoints_H

#include "geometry/DUVGeometryTypes.h"

#include <array>

namespace duv_geometry {

// The point of the triangle a, b, c closest to q (found region by region).
inline Vec3 ClosestOnTriangle(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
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
  if (!(sum > 0)) {  // a collapsed triangle: its nearest vertex
    const double da = ap.squaredNorm(), db = bp.squaredNorm(), dc = cp.squaredNorm();
    return da <= db && da <= dc ? a : db <= dc ? b : c;
  }
  return a + (vb / sum) * ab + (vc / sum) * ac;
}

// The squared distance from q to the triangle a, b, c.
inline double SquaredDistanceToTriangle(const Vec3& q, const Vec3& a, const Vec3& b, const Vec3& c) {
  return (q - ClosestOnTriangle(q, a, b, c)).squaredNorm();
}

// The closest points of the segments p0-p1 and q0-q1 (either may be collapsed).
void ClosestOfSegments(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1, Vec3& oOnP, Vec3& oOnQ);

// The closest points of two triangles: of the vertices of each against the other, of their edges against each
// other, and of each edge of one through the other (where they cross, the two points are one). Answers the distance.
double ClosestOfTriangles(const std::array<Vec3, 3>& iA, const std::array<Vec3, 3>& iB, Vec3& oOnA, Vec3& oOnB);

}  // namespace duv_geometry

#endif
