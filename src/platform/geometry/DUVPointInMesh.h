// Where a point lies with respect to a placed closed mesh: the parity of the crossings of rays with the mesh,
// through its hierarchy (internal to the library).
#ifndef DUVPointInMesh_H
#define DUVPointInMesh_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

namespace duv_geometry {

// Where a world point lies with respect to a placed mesh: inside, outside, or on its surface (within tol; also
// a point that every ray grazes).
enum class Side { Inside, Outside, On };

// Where iWorld lies with respect to iMesh (whose hierarchy is ready). A ray that meets an edge or a face edge-on
// decides nothing: the next of a few fixed directions is tried.
Side Classify(const Vec3& iWorld, const Placed& iMesh, double tol);

}  // namespace duv_geometry

#endif
