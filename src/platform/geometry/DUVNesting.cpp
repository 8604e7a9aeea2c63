// Which bodies of a placed shape lie inside another placed shape.
#include "geometry/DUVNesting.h"

#include "geometry/DUVPointInMesh.h"

#include <algorithm>

namespace duv_geometry {

namespace {

// Whether one body of iSelf lies inside iOther, judged from its vertices: the first one not on iOther's surface
// decides (the surfaces do not cross, so every vertex off the other's surface is on the same side). A body whose
// every vertex tried lies on the other's surface is taken as outside. oInside receives the deciding vertex.
bool BodyInside(const Placed& iSelf, const Body& iBody, const Placed& iOther, double tol, Vec3& oInside) {
  // The centre of the body's own box lies within the body's hull: outside the other's box, the body cannot be
  // inside. (The box of the body's box turned is larger than the body: it may stick out of the other's box while
  // the body lies within.)
  const Vec3 centre = iSelf.rotation * ((iBody.lo + iBody.hi) / 2) + iSelf.translation;
  if (((centre - iOther.lo).array() < -tol).any() || ((iOther.hi - centre).array() < -tol).any()) return false;
  const std::size_t count = iBody.vertices.size(), tries = std::min<std::size_t>(count, 16);
  for (std::size_t k = 0; k < tries; ++k) {
    const Vec3 p = iSelf.World(iBody.vertices[k * count / tries]);
    switch (Classify(p, iOther, tol)) {
      case Side::Inside:
        oInside = p;
        return true;
      case Side::Outside:
        return false;
      case Side::On:
        break;
    }
  }
  return false;
}

}  // namespace

Nesting NestingOf(const Placed& iSelf, const Placed& iOther, double tol) {
  Nesting nesting;
  for (const Body& body : iSelf.hierarchy->bodies) {
    ++nesting.bodies;
    Vec3 witness;
    if (!BodyInside(iSelf, body, iOther, tol, witness)) continue;
    if (nesting.inside++ == 0) nesting.witness = witness;
    for (int v : body.vertices) nesting.points.push_back(iSelf.World(v));
  }
  return nesting;
}

}  // namespace duv_geometry
