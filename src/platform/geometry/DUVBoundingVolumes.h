// The bounding volumes of the clash geometry engine's hierarchies (internal to the library).
#ifndef DUVBoundingVolumes_H
#define DUVBoundingVolumes_H

#include "geometry/DUVGeometryTypes.h"

#include <fcl/geometry/bvh/detail/BV_fitter_base.h>

namespace duv_geometry {

// Fits the boxes of a hierarchy's nodes: axes along the principal directions of the vertices of the node's
// triangles (the first the widest spread, which the split follows), the oriented box their extent, the swept
// rectangle the extent along the first two axes swept by half the third. This takes a closed-form eigen
// decomposition per node where FCL's own fitter iterates, and is several times quicker to build; the boxes are as
// tight, the swept rectangles a little looser at their rims.
class PrincipalAxesFitter final : public fcl::detail::BVFitterBase<fcl::OBBRSSd> {
public:
  void set(fcl::Vector3d* iVertices, fcl::Triangle* iTriangles, fcl::BVHModelType) override {
    _vertices = iVertices;
    _triangles = iTriangles;
  }
  void set(fcl::Vector3d* iVertices, fcl::Vector3d*, fcl::Triangle* iTriangles, fcl::BVHModelType iType) override {
    set(iVertices, iTriangles, iType);
  }
  fcl::OBBRSSd fit(unsigned int* iPrimitives, int iCount) override;
  void clear() override {}

private:
  // The principal axes of the vertices of the iCount triangles iPrimitives, as the columns of a right-handed
  // orthonormal matrix (the identity when their spread has no clear axes), measured from iOrigin.
  Mat3 PrincipalAxes(const unsigned int* iPrimitives, int iCount, const Vec3& iOrigin) const;

  fcl::Vector3d* _vertices = nullptr;
  fcl::Triangle* _triangles = nullptr;
};

}  // namespace duv_geometry

#endif
