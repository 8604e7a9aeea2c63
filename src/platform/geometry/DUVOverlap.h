// The overlap of two placed shapes whose surfaces meet: points that span it, the directions to measure it along,
// and its thickness (internal to the library).
#ifndef DUVOverlap_H
#define DUVOverlap_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

#include <vector>

namespace duv_geometry {

// The overlap of two placed meshes whose surfaces meet, represented by points that span it (the vertices of each
// mesh inside the other and the points where the edges of one meet the faces of the other, near where they cross),
// with the directions worth measuring it along, and its thickness: its smallest width over those directions (0 when
// the surfaces only touch, however widely).
struct Overlap {
  std::vector<Vec3> points;
  std::vector<Vec3> directions;  // unit vectors, one sign of each
  double thickness = 0;
  // Whether the two volumes share more than their surfaces: faces cross, a vertex lies inside the other off its
  // surface, or the middle of the points lies inside both. Without it the thickness is 0: the surfaces touch.
  bool volume = false;
};

// The overlap of a and b (their hierarchies ready); tol: lengths below it are zero.
Overlap OverlapOf(const Placed& a, const Placed& b, double tol);

}  // namespace duv_geometry

#endif
