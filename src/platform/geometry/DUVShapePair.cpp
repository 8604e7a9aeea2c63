// What two placed shapes of different products do to each other.
#include "geometry/DUVShapePair.h"

#include "geometry/DUVDirections.h"
#include "geometry/DUVNesting.h"
#include "geometry/DUVOverlap.h"
#include "geometry/DUVOverlapDepth.h"
#include "geometry/DUVPointInMesh.h"
#include "geometry/DUVProximity.h"

#include <algorithm>
#include <array>
#include <limits>
#include <vector>

namespace duv_geometry {

namespace {

// Shapes of at most this many triangles are coarse: the depth of two of them is also searched from each face.
constexpr std::size_t kCoarseFaces = 256;

// A point of the overlap: the mean of its known points when it lies in both volumes, otherwise the known point
// nearest to it (the known points lie in both, on their surfaces or inside).
Vec3 OverlapPoint(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, double tol) {
  Vec3 mean = Vec3::Zero();
  for (const Vec3& p : iPoints) mean += p;
  mean /= static_cast<double>(std::max<std::size_t>(1, iPoints.size()));
  if (iPoints.empty() || (Classify(mean, a, tol) != Side::Outside && Classify(mean, b, tol) != Side::Outside))
    return mean;
  Vec3 nearest = iPoints.front();
  for (const Vec3& p : iPoints)
    if ((p - mean).squaredNorm() < (nearest - mean).squaredNorm()) nearest = p;
  return nearest;
}

// A clash of depth iDepth along iDirection, at iPoint.
Outcome Clash(double iDepth, const Vec3& iDirection, const Vec3& iPoint) {
  Outcome outcome;
  outcome.found = true;
  outcome.kind = DUVInterferenceKind::Clash;
  outcome.figure = iDepth;
  outcome.direction = iDirection;
  outcome.point = iPoint;
  return outcome;
}

// The directions the depth of two convex shapes is searched from: both placements' axes and, for two coarse shapes
// (few faces, where a face nearer than its neighbours need not be the nearest), every face's normal, so that the
// nearest face of each is a start.
std::vector<Vec3> ConvexStarts(const Placed& a, const Placed& b) {
  const std::vector<Vec3> axes = {a.rotation.col(0), a.rotation.col(1), a.rotation.col(2),
                                  b.rotation.col(0), b.rotation.col(1), b.rotation.col(2)};
  std::vector<Vec3> directions;
  for (const Vec3& axis : axes)
    if (axis.norm() > 0) directions.push_back(axis.normalized());
  if (a.shape->TriangleCount() <= kCoarseFaces && b.shape->TriangleCount() <= kCoarseFaces)
    for (const Placed* shape : {&a, &b})
      for (std::size_t t = 0; t < shape->shape->TriangleCount(); ++t) {
        const std::array<Vec3, 3> c = shape->WorldTriangle(static_cast<int>(t));
        const Vec3 n = (c[1] - c[0]).cross(c[2] - c[0]);
        if (n.norm() > 0) directions.push_back(n.normalized());
      }
  return directions;
}

// Two convex shapes whose surfaces meet: a clash when the shortest move that frees them (exact) is longer than tol,
// found false when they only touch. The point is the middle of the common part of their boxes when it lies in both
// volumes, else the expanding polytope's contact point when it does, otherwise one found from the overlap.
Outcome ConvexClash(const Placed& a, const Placed& b, double tol) {
  Vec3 direction = Vec3::Zero();
  Vec3 contact = Vec3::Constant(std::numeric_limits<double>::quiet_NaN());
  const double depth = Depth(a, b, {}, ConvexStarts(a, b), tol, direction, &contact);
  if (depth <= tol) return Outcome();
  const auto inBoth = [&](const Vec3& p) {
    return p.allFinite() && Classify(p, a, tol) != Side::Outside && Classify(p, b, tol) != Side::Outside;
  };
  const Vec3 middle = (a.lo.cwiseMax(b.lo) + a.hi.cwiseMin(b.hi)) / 2;  // of the boxes' common part
  const Vec3 point = inBoth(middle)    ? middle
                     : inBoth(contact) ? contact
                                       : OverlapPoint(a, b, OverlapOf(a, b, tol).points, tol);
  return Clash(depth, direction, point);
}

// Two shapes whose surfaces cross: a clash when they overlap by more than tol, found false otherwise.
Outcome CrossingClash(const Placed& a, const Placed& b, double tol) {
  if (a.hierarchy->convex && b.hierarchy->convex) return ConvexClash(a, b, tol);
  const Overlap overlap = OverlapOf(a, b, tol);
  if (!(overlap.thickness > tol)) return Outcome();
  Vec3 direction = Vec3::Zero();
  const double depth = Depth(a, b, overlap.points, overlap.directions, tol, direction);
  return Clash(depth, direction, OverlapPoint(a, b, overlap.points, tol));
}

// Two shapes whose surfaces do not cross, some bodies of one inside the other (their vertices in aInB and bInA),
// touching the other's surface from within or partly inside and partly out: a clash at a vertex inside.
Outcome NestedClash(const Placed& a, const Placed& b, const Nesting& aInB, const Nesting& bInA, double tol) {
  std::vector<Vec3> points = aInB.points;
  points.insert(points.end(), bInA.points.begin(), bInA.points.end());
  DirectionSet directions;
  directions.AddFixed(a, b, points);
  Vec3 direction = Vec3::Zero();
  const double depth = Depth(a, b, points, directions.Units(), tol, direction);
  return Clash(depth, direction, aInB.inside > 0 ? aInB.witness : bInA.witness);
}

// The distance between two placed shapes' surfaces and their nearest points, measured when first asked: 0 when the
// surfaces touch or come within tol.
class SurfaceDistance {
public:
  SurfaceDistance(const Placed& a, const Placed& b, bool iTouching, double tol)
      : _a(a), _b(b), _touching(iTouching), _tol(tol) {}
  double Value() {
    if (_distance >= 0) return _distance;
    _distance = Distance(_a, _b, _onA, _onB);
    if (_touching || _distance <= _tol) _distance = 0;
    return _distance;
  }
  // A containment or a contact at this distance (measured).
  Outcome Apart(DUVInterferenceKind iKind) {
    Outcome outcome;
    outcome.found = true;
    outcome.kind = iKind;
    outcome.figure = Value();
    outcome.point = _onA;
    outcome.otherPoint = _onB;
    return outcome;
  }

private:
  const Placed &_a, &_b;
  const bool _touching;
  const double _tol;
  double _distance = -1;  // not measured yet
  Vec3 _onA = Vec3::Zero(), _onB = Vec3::Zero();
};

}  // namespace

Outcome JudgeShapes(Placed& a, Placed& b, const DUVClashSpec& iSpec, std::size_t& ioBuilt) {
  const double tol = Tolerance(std::max(a.maxAbs, b.maxAbs));
  const bool contacts = iSpec.typeCode == DUVClashSpec::TypeWithContacts;
  const double reach = contacts ? iSpec.distance : 0.0;
  if (Gap(a, b) > reach + tol) return Outcome();
  a.Prepare(ioBuilt);
  b.Prepare(ioBuilt);

  // Surfaces that meet: a clash when they cross; when they only touch, the distance is 0.
  const bool touching = Collide(a, b);
  if (touching) {
    const Outcome crossing = CrossingClash(a, b, tol);
    if (crossing.found) return crossing;
  }
  SurfaceDistance distance(a, b, touching, tol);
  // The surfaces do not cross: each body of one lies inside the other or outside it.
  const Nesting aInB = NestingOf(a, b, tol), bInA = NestingOf(b, a, tol);
  if (aInB.inside > 0 || bInA.inside > 0) {
    const bool whole = (aInB.All() && bInA.inside == 0) || (bInA.All() && aInB.inside == 0);
    if (!whole || distance.Value() <= tol) return NestedClash(a, b, aInB, bInA, tol);
    if (iSpec.flagWord & DUVClashSpec::FlagContainment) return distance.Apart(DUVInterferenceKind::Containment);
  }
  if (!contacts) return Outcome();
  if (distance.Value() <= reach + tol) return distance.Apart(DUVInterferenceKind::Contact);
  return Outcome();
}

}  // namespace duv_geometry
