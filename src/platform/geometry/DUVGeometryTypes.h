// The vector and matrix types of the clash geometry engine, and the rounding and tolerance it uses throughout
// (internal to the library).
#ifndef DUVGeometryTypes_H
#define DUVGeometryTypes_H

#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>

#include <algorithm>
#include <limits>

namespace duv_geometry {

using Vec3 = Eigen::Vector3d;
using Mat3 = Eigen::Matrix3d;
using BVH = fcl::BVHModel<fcl::OBBRSSd>;

// x rounded to the nearest integer, halves away from zero (x well within the range of long long: the callers divide
// coordinates by a tolerance that grows with them, or scale unit vectors).
inline long long Nearest(double x) { return static_cast<long long>(x < 0 ? x - 0.5 : x + 0.5); }

// Lengths below this are taken as zero for shapes whose largest absolute coordinate is iMaxAbsCoordinate: shapes and
// placements travel in single precision.
inline double Tolerance(double iMaxAbsCoordinate) {
  return std::max(1e-6, 4.0 * std::numeric_limits<float>::epsilon() * iMaxAbsCoordinate);
}

}  // namespace duv_geometry

#endif
