// A product's placement, and its shapes placed.
#include "geometry/DUVPlacement.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"

#include <cmath>
#include <limits>
#include <string>

namespace duv_geometry {

namespace {

// A placement whose matrix R has R^T R within this of the identity (and a positive determinant) is a rotation
// written with six decimals; it is taken as the nearest rotation.
const double kRigidTolerance = 1e-4;

// The nearest rotation to iMatrix, a matrix close to one: the orthogonal factor of its polar decomposition, by
// Newton's iteration, which halves the matrix with its inverse transpose and reaches it in a few steps.
Mat3 NearestRotation(const Mat3& iMatrix) {
  Mat3 r = iMatrix;
  for (int step = 0; step < 20; ++step) {
    const Mat3 next = 0.5 * (r + r.inverse().transpose());
    const double change = (next - r).cwiseAbs().maxCoeff();
    r = next;
    if (change <= 1e-15) break;
  }
  return r;
}

}  // namespace

Placement PlacementOf(const DUVClashProduct& iProduct) {
  const std::array<double, 12>& c = iProduct.position;
  for (int k = 0; k < 12; ++k)
    if (!std::isfinite(c[k]))
      throw DUVError("product '" + iProduct.id + "': position coefficient " + std::to_string(k) +
                     " is not a finite number");
  Mat3 m;
  m.col(0) = Vec3(c[0], c[1], c[2]);  // "Rx": the image of the product's x axis
  m.col(1) = Vec3(c[3], c[4], c[5]);  // "Ry"
  m.col(2) = Vec3(c[6], c[7], c[8]);  // "Rz"
  Placement placement;
  placement.translation = Vec3(c[9], c[10], c[11]);
  const double size = m.norm() / std::sqrt(3.0);
  const double det = m.determinant();
  if (!(size > 0) || !(std::abs(det) > 1e-9 * size * size * size))
    throw DUVError("product '" + iProduct.id + "': the matrix of its position is singular");
  const double skew = (m.transpose() * m - Mat3::Identity()).cwiseAbs().maxCoeff();
  if (det > 0 && skew <= 4 * std::numeric_limits<double>::epsilon()) {
    placement.rotation = m;  // a rotation to the last bit already
  } else if (det > 0 && skew <= kRigidTolerance) {
    placement.rotation = NearestRotation(m);
  } else {
    placement.rigid = false;
    placement.linear = m;
  }
  return placement;
}

Placed Place(std::size_t iProduct, const Shape& iShape, const Placement& iPlacement) {
  Placed placed;
  placed.product = iProduct;
  placed.shape = &iShape;
  placed.rotation = iPlacement.rotation;
  placed.translation = iPlacement.translation;
  // The placed box of the mesh's own box: exact for unturned shapes, a little larger for turned ones.
  const Vec3 centre = placed.rotation * ((iShape.lo + iShape.hi) / 2) + placed.translation;
  const Vec3 reach = placed.rotation.cwiseAbs() * ((iShape.hi - iShape.lo) / 2);
  placed.lo = centre - reach;
  placed.hi = centre + reach;
  placed.maxAbs = std::max(placed.lo.cwiseAbs().maxCoeff(), placed.hi.cwiseAbs().maxCoeff());
  return placed;
}

}  // namespace duv_geometry
