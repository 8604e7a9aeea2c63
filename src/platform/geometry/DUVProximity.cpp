// Whether two placed shapes' surfaces meet, and how far apart they are.
#include "geometry/DUVProximity.h"

#include "geometry/DUVClosestPoints.h"

#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/distance.h>

#include <algorithm>

namespace duv_geometry {

bool Collide(const Placed& a, const Placed& b) {
  fcl::CollisionRequestd request;  // whether any two triangles meet: FCL stops at the first pair
  fcl::CollisionResultd result;
  fcl::collide(a.bvh, a.Motion(), b.bvh, b.Motion(), request, result);
  return result.isCollision();
}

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

}  // namespace duv_geometry
