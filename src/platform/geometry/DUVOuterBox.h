// The outermost box of a placed mesh (internal to the library).
#ifndef DUVOuterBox_H
#define DUVOuterBox_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

namespace duv_geometry {

// The smaller of a placed mesh's two outermost boxes, grown by the tolerance: its bounding box in its own frame,
// or the root of its hierarchy (an oriented box fitted to the mesh, smaller for a mesh that lies askew in its frame).
// Nothing of the mesh, its inside included, lies out of it.
class OuterBox {
public:
  OuterBox(const Placed& iMesh, double tol) {
    const fcl::OBBd& root = iMesh.bvh->getBV(0).bv.obb;
    const Vec3 half = (iMesh.shape->hi - iMesh.shape->lo) / 2;
    if (root.extent.prod() < half.prod()) {
      _axis = iMesh.rotation * root.axis;
      _centre = iMesh.rotation * root.To + iMesh.translation;
      _extent = root.extent + Vec3::Constant(tol);
    } else {
      _axis = iMesh.rotation;
      _centre = iMesh.rotation * ((iMesh.shape->lo + iMesh.shape->hi) / 2) + iMesh.translation;
      _extent = half + Vec3::Constant(tol);
    }
  }
  // Which of the box's six faces a world point lies beyond, one bit each: 0 when it lies in the box. A triangle
  // whose three vertices share a bit misses the box.
  unsigned Beyond(const Vec3& iWorld) const { return BeyondOwn(_axis.transpose() * (iWorld - _centre)); }
  // The map from a placed mesh's own coordinates to the box's: own = oLinear * p + oShift.
  void From(const Placed& iMesh, Mat3& oLinear, Vec3& oShift) const {
    oLinear = _axis.transpose() * iMesh.rotation;
    oShift = _axis.transpose() * (iMesh.translation - _centre);
  }
  // The same for a point in the box's own coordinates.
  unsigned BeyondOwn(const Vec3& own) const {
    unsigned bits = 0;
    for (int i = 0; i < 3; ++i) {
      if (own[i] > _extent[i]) bits |= 1u << (2 * i);
      if (own[i] < -_extent[i]) bits |= 2u << (2 * i);
    }
    return bits;
  }

private:
  Mat3 _axis;  // the box's axes as columns, in world coordinates
  Vec3 _centre, _extent;
};

}  // namespace duv_geometry

#endif
