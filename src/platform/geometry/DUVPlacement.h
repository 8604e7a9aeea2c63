// Where a product's shapes are: its placement split into a rigid motion and a linear part, and a shape placed by it
// (internal to the library).
#ifndef DUVPlacement_H
#define DUVPlacement_H

#include "geometry/DUVClashGeometry.h"
#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVShape.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace duv_geometry {

// A product's placement split into the rigid motion given to FCL and the linear part baked into the vertices.
struct Placement {
  bool rigid = true;
  Mat3 linear = Mat3::Identity();  // baked into the shape when not rigid
  Mat3 rotation = Mat3::Identity();
  Vec3 translation = Vec3::Zero();
};

// The placement of iProduct: a matrix within kRigidTolerance of a rotation is taken as the nearest rotation, any
// other invertible one is the linear part. Raises DUVError for a non-finite coefficient or a singular matrix.
Placement PlacementOf(const DUVClashProduct& iProduct);

// One shape of one product, placed.
struct Placed {
  std::size_t product = 0;
  const Shape* shape = nullptr;          // held by the computation's ShapeCache
  const Hierarchy* hierarchy = nullptr;  // set by Prepare, once the shape meets another
  const BVH* bvh = nullptr;              // hierarchy->bvh
  Mat3 rotation = Mat3::Identity();
  Vec3 translation = Vec3::Zero();
  Vec3 lo = Vec3::Zero(), hi = Vec3::Zero();  // placed box of the mesh's own bounding box: holds the placed mesh
  double maxAbs = 0;                          // largest absolute coordinate of that box

  // Makes the hierarchy ready (building it when no computation has yet); counts a build in ioBuilt.
  void Prepare(std::size_t& ioBuilt) {
    if (hierarchy) return;
    bool built = false;
    hierarchy = &shape->Built(built);
    bvh = &hierarchy->bvh;
    if (built) ++ioBuilt;
  }
  fcl::Transform3d Motion() const {
    fcl::Transform3d motion = fcl::Transform3d::Identity();
    motion.linear() = rotation;
    motion.translation() = translation;
    return motion;
  }
  Vec3 World(int iVertex) const { return rotation * bvh->vertices[iVertex] + translation; }
  Vec3 Local(const Vec3& iWorld) const { return rotation.transpose() * (iWorld - translation); }
  const std::array<int, 3>& Triangle(int iTriangle) const { return shape->Triangles()[iTriangle]; }
  std::array<Vec3, 3> WorldTriangle(int iTriangle) const {
    const std::array<int, 3>& t = Triangle(iTriangle);
    return {World(t[0]), World(t[1]), World(t[2])};
  }
};

// iShape of product iProduct placed by the rigid motion of iPlacement, with its box.
Placed Place(std::size_t iProduct, const Shape& iShape, const Placement& iPlacement);

// The gap between the placed boxes of two shapes: the largest amount by which they lie apart along a world axis
// (0 when they meet).
inline double Gap(const Placed& a, const Placed& b) {
  double gap = 0;
  for (int i = 0; i < 3; ++i) gap = std::max({gap, a.lo[i] - b.hi[i], b.lo[i] - a.hi[i]});
  return gap;
}

}  // namespace duv_geometry

#endif
