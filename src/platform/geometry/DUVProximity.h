// Whether two placed shapes' surfaces meet, and how far apart they are: FCL's queries on their hierarchies
// (internal to the library).
#ifndef DUVProximity_H
#define DUVProximity_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

namespace duv_geometry {

// Whether any two triangles of the placed meshes meet (their hierarchies ready).
bool Collide(const Placed& a, const Placed& b);

// The distance between the surfaces of two placed meshes, and their nearest points (world coordinates).
// Where the surfaces meet (FCL's distance 0), its nearest points may lie apart on the two triangles found: they
// are found again from those triangles, so touching surfaces give one point of both.
double Distance(const Placed& a, const Placed& b, Vec3& oOnA, Vec3& oOnB);

}  // namespace duv_geometry

#endif
