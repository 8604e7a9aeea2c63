// Which bodies of a placed shape lie inside another placed shape whose surface they do not cross (internal to the
// library).
#ifndef DUVNesting_H
#define DUVNesting_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

#include <cstddef>
#include <vector>

namespace duv_geometry {

// How the bodies of one shape lie with respect to another shape whose surface they do not cross.
struct Nesting {
  std::size_t inside = 0, bodies = 0;
  std::vector<Vec3> points;     // the vertices of the bodies inside
  Vec3 witness = Vec3::Zero();  // a vertex of a body inside: it lies in both volumes
  bool All() const { return bodies > 0 && inside == bodies; }
};

// How the bodies of iSelf lie with respect to iOther (the hierarchies of both ready).
Nesting NestingOf(const Placed& iSelf, const Placed& iOther, double tol);

}  // namespace duv_geometry

#endif
