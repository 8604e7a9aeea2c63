// The penetration depth of two placed shapes that clash: the length of the shortest move of the second that frees
// it from the first (internal to the library).
#ifndef DUVOverlapDepth_H
#define DUVOverlapDepth_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

#include <vector>

namespace duv_geometry {

// The penetration depth of two shapes that clash (their hierarchies ready), and the unit vector along which it
// frees b, in oDirection; iPoints is the part of their overlap known (points where their surfaces cross, the
// vertices of bodies inside the other), iDirections the directions to measure it along. Two convex shapes: exact,
// the nearest face of their difference body, searched from the expanding polytope's direction (whose contact point
// goes to *oContact when asked) and from the best of iDirections. Others: the shortest of the plane separations
// along every direction (both ways), which always free them, and of the candidate moves along each direction that
// check to free them, so the figure is never below a move that frees them.
double Depth(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, const std::vector<Vec3>& iDirections,
             double tol, Vec3& oDirection, Vec3* oContact = nullptr);

}  // namespace duv_geometry

#endif
