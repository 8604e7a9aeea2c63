// What two placed shapes of different products do to each other: clash, containment, contact or nothing
// (internal to the library).
#ifndef DUVShapePair_H
#define DUVShapePair_H

#include "geometry/DUVClashGeometry.h"
#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

#include <cstddef>

namespace duv_geometry {

// What two placed shapes do to each other, and where (see DUVInterference: `direction` frees b).
struct Outcome {
  bool found = false;
  DUVInterferenceKind kind = DUVInterferenceKind::Clash;
  double figure = 0;
  Vec3 point = Vec3::Zero(), otherPoint = Vec3::Zero(), direction = Vec3::Zero();
};

// Judges two placed shapes under iSpec (see DUVClashGeometry::Compute, per pair of shapes); their hierarchies are
// made ready (and counted in ioBuilt when built) only when their boxes come within reach.
Outcome JudgeShapes(Placed& a, Placed& b, const DUVClashSpec& iSpec, std::size_t& ioBuilt);

}  // namespace duv_geometry

#endif
