// How far a placed mesh reaches along a direction (internal to the library).
#ifndef DUVExtent_H
#define DUVExtent_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"
#include "geometry/DUVShape.h"

#include <vector>

namespace duv_geometry {

// The extent of a placed mesh along directions: the largest of n.p over its vertices p (world coordinates). A
// convex mesh of few corners is answered from its corners; another convex mesh is climbed vertex to neighbour from
// the last answer: on a convex polytope a vertex none of whose neighbours does better is the farthest, unless it
// lies inside a flat face cut into many triangles, whose vertices all do as well (to the rounding of single
// precision); such a plateau is searched for a way up. Any other mesh is scanned whole.
class Extent {
public:
  // For iMesh, whose hierarchy is ready.
  explicit Extent(const Placed& iMesh);
  double Max(const Vec3& n) const {
    if (!_hierarchy.convex) return MaxOfAll(n);
    if (_hierarchy.FewCorners()) return MaxOfCorners(n);
    return Climb(n);
  }
  double Min(const Vec3& n) const { return -Max(-n); }
  const std::vector<Vec3>& Points() const { return _points; }
  // The vertex of the last answer (convex meshes only).
  int Last() const { return _last; }

private:
  double MaxOfAll(const Vec3& n) const;
  double MaxOfCorners(const Vec3& n) const;
  double Climb(const Vec3& n) const;
  // A way up from the plateau of vertex iAt at height iHigh: a vertex higher than iHigh joined to the vertices as
  // high (to the rounding) as iAt, or -1 when there is none.
  int WayUp(const Vec3& n, int iAt, double iHigh) const;

  std::vector<Vec3> _points;
  const Hierarchy& _hierarchy;
  const double _flat;  // how far below the highest a vertex still lies on a flat face
  mutable int _last = 0;
  mutable unsigned _stamp = 0;
  mutable std::vector<unsigned> _seen;  // _stamp for the vertices of the plateau searched last
  mutable std::vector<int> _plateau;
};

// How far b must move along the unit vector n for a plane to separate it from a: max of a along n minus min of b
// along n. Always frees them; for two convex shapes it is exactly the shortest move along n.
inline double PlaneSeparation(const Extent& iA, const Extent& iB, const Vec3& n) { return iA.Max(n) - iB.Min(n); }

}  // namespace duv_geometry

#endif
