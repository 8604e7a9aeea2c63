// An exact outside reference for what two placed solids do to each other: whether their volumes cross, nest or lie
// apart, how far apart they are and the shortest translation that frees them. Built on CGAL; the tests compare the
// clash engine with it.
//
// Which of crossing, nesting and apart holds is decided with exact predicates on the given coordinates (surface
// intersection, point in solid, point in a convex hull). Lengths are computed from exact constructions and rounded
// once to double (a relative error of about 1e-15), except where said.
#ifndef DUVKEL_EXACT_REFERENCE_H
#define DUVKEL_EXACT_REFERENCE_H

#include "Meshes.h"

#include <cstddef>
#include <memory>
#include <vector>

namespace duvref {

using Vec3 = duvtest::Point3;

// One closed body in world coordinates, with convex pieces whose union is exactly the body (pieces may share faces
// but not volume). The pieces give the penetration depth of non-convex bodies.
struct Body {
  duvtest::Mesh mesh;
  std::vector<std::vector<Vec3>> pieces;  // each: the points whose convex hull is the piece
};

// A face plane of a convex polytope: the polytope lies where normal . p <= offset.
struct Plane {
  Vec3 normal{{0, 0, 0}};  // outward, unit
  double offset = 0;
};

// The face planes of the convex hull of iPoints (which must span a volume), each plane once.
std::vector<Plane> ConvexHullPlanes(const std::vector<Vec3>& iPoints);

// What a mesh is as a solid: closed, faces turned outward, and the volume it bounds.
struct MeshFacts {
  bool closed = false, outward = false;
  double volume = 0;
};
MeshFacts CheckMesh(const duvtest::Mesh& iMesh);
double ConvexHullVolume(const std::vector<Vec3>& iPoints);

// A placed shape: bodies that neither touch nor lie inside one another.
class Solid {
public:
  explicit Solid(std::vector<Body> iBodies);
  ~Solid();
  Solid(Solid&&) noexcept;
  Solid& operator=(Solid&&) noexcept;

  const std::vector<Body>& Bodies() const;
  // The bounding box of every body.
  const Vec3& Lo() const;
  const Vec3& Hi() const;
  // Whether p lies inside a body or on its surface (exact).
  bool Contains(const Vec3& iPoint) const;
  // The distance from p to the nearest surface of the solid.
  double DistanceToSurface(const Vec3& iPoint) const;

private:
  friend class SolidPair;
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

enum class BodyRelation {
  Apart,         // the volumes share no interior point (they may touch: distance 0)
  Crossing,      // the volumes share interior points and the surfaces meet
  FirstInside,   // the body of the first solid lies inside the body of the second, surfaces apart
  SecondInside,  // the other way round
};

const char* RelationName(BodyRelation iRelation);

// What one body of the first solid does with one body of the second.
struct BodyPairFacts {
  std::size_t first = 0, second = 0;  // body positions
  BodyRelation relation = BodyRelation::Apart;
  double distance = 0;  // between the surfaces: 0 when they meet (touching or crossing), the clearance when nested
};

// A translation of the second solid.
struct Move {
  double length = 0;
  Vec3 direction{{0, 0, 0}};  // unit vector (zero when length is 0)
};

// Two solids compared. Differences of convex pieces (the set of translations of the second piece that make it
// overlap the first) are built on demand and kept.
class SolidPair {
public:
  SolidPair(const Solid& iFirst, const Solid& iSecond);
  ~SolidPair();

  // Every pair of bodies whose bounding boxes come within iReach of each other; pairs left out are Apart and farther
  // than iReach.
  std::vector<BodyPairFacts> Relations(double iReach);
  // The shortest translation of the second solid after which no interior point is shared: its length is the
  // distance from the origin to the outside of the union of the pieces' differences. Found among the points of
  // that boundary nearest to the origin on one, two or three of the differences' face planes (double precision).
  Move PenetrationDepth();
  // After moving the second solid by t: the largest depth of a piece of it in a piece of the first (0 when no
  // interior point is shared).
  double OverlapAfter(const Vec3& iTranslation);
  // The largest s for which the second solid moved by s * u still meets the first (touching included); false when
  // no s does.
  bool LastMeetingAlong(const Vec3& iDirection, double& oLength);

private:
  struct Impl;
  std::unique_ptr<Impl> _impl;
};

}  // namespace duvref

#endif
