// Closest points of triangles and segments.
#include "geometry/DUVClosestPoints.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace duv_geometry {

void ClosestOfSegments(const Vec3& p0, const Vec3& p1, const Vec3& q0, const Vec3& q1, Vec3& oOnP, Vec3& oOnQ) {
  const Vec3 d1 = p1 - p0, d2 = q1 - q0, r = p0 - q0;
  const double a = d1.squaredNorm(), e = d2.squaredNorm(), f = d2.dot(r);
  double s = 0, t = 0;
  // When both segments are single points, s and t stay 0, so the answer is p0 and q0.
  if (a <= 0 && e <= 0) {
  } else if (a <= 0) {
    // P is a point: t is p0 projected onto Q, (d2·(p0 − q0)) / |d2|², clamped to [0, 1].
    t = std::clamp(f / e, 0.0, 1.0);
  } else {
    const double c = d1.dot(r);
    if (e <= 0) {
      s = std::clamp(-c / a, 0.0, 1.0);
    } else {
      const double b = d1.dot(d2), denom = a * e - b * b;
      // denom is |d1|²|d2|² − (d1·d2)², which is zero for parallel segments. Any s then works, so
      // s = 0 is picked and t follows from it.
      s = denom > 0 ? std::clamp((b * f - c * e) / denom, 0.0, 1.0) : 0.0;
      // This t is the point of Q's line nearest P(s). When it falls outside [0, 1], it is clamped
      // to that end of Q and s is recomputed for that end.
      t = (b * s + f) / e;
      if (t < 0) {
        t = 0;
        // s is q0 projected onto P: d1·(q0 − p0) / a = −c/a.
        s = std::clamp(-c / a, 0.0, 1.0);
      } else if (t > 1) {
        t = 1;
        // s is q1 projected onto P: d1·(q1 − p0) / a = (b − c)/a.
        s = std::clamp((b - c) / a, 0.0, 1.0);
      }
    }
  }
  oOnP = p0 + s * d1;
  oOnQ = q0 + t * d2;
}

double ClosestOfTriangles(const std::array<Vec3, 3>& iA, const std::array<Vec3, 3>& iB, Vec3& oOnA, Vec3& oOnB) {
  // best holds a squared distance, and keep replaces the pair only on a strictly smaller one, so
  // the first pair found wins ties.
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
    // n is the unnormalised normal of iFace. The crossing point below does not depend on its
    // length.
    const Vec3 n = (iFace[1] - iFace[0]).cross(iFace[2] - iFace[0]);
    // A collapsed face has a zero normal and no plane to cross. Written as !(… > 0), it also
    // returns on NaN.
    if (!(n.squaredNorm() > 0)) return;
    for (int i = 0; i < 3; ++i) {
      const Vec3 &p0 = iEdges[i], &p1 = iEdges[(i + 1) % 3];
      const double d0 = n.dot(p0 - iFace[0]), d1 = n.dot(p1 - iFace[0]);
      // The edge is skipped when both ends lie strictly on one side of the plane. It is also
      // skipped when d0 == d1, that is, parallel to the plane or lying in it, which avoids
      // dividing by zero below.
      if ((d0 > 0 && d1 > 0) || (d0 < 0 && d1 < 0) || d0 == d1) continue;
      // Linear interpolation to the plane. For example, d0 = 2 and d1 = −1 give 2/3 of the way
      // from p0 to p1.
      const Vec3 x = p0 + (d0 / (d0 - d1)) * (p1 - p0);
      // When x lies inside the face, on equals x and the kept distance is zero.
      const Vec3 on = ClosestOnTriangle(x, iFace[0], iFace[1], iFace[2]);
      if (iEdgesOfA) keep(x, on);
      else keep(on, x);
    }
  };
  through(iA, iB, true);
  through(iB, iA, false);
  return std::sqrt(best);
}

}  // namespace duv_geometry
