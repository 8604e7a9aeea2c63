// The bounding volumes of the clash geometry engine's hierarchies.
#include "geometry/DUVBoundingVolumes.h"

#include <Eigen/Eigenvalues>

#include <limits>

namespace duv_geometry {

Mat3 PrincipalAxesFitter::PrincipalAxes(const unsigned int* iPrimitives, int iCount, const Vec3& iOrigin) const {
  // The spread about iOrigin, a vertex of the first triangle (near the others, so that the sums do not cancel).
  Vec3 sum = Vec3::Zero();
  Mat3 squares = Mat3::Zero();
  for (int p = 0; p < iCount; ++p)
    for (int k = 0; k < 3; ++k) {
      const Vec3 d = _vertices[_triangles[iPrimitives[p]][k]] - iOrigin;
      sum += d;
      squares.noalias() += d * d.transpose();
    }
  const double n = 3.0 * iCount;
  const Vec3 mean = sum / n;
  const Mat3 covariance = squares / n - mean * mean.transpose();
  Mat3 axis = Mat3::Identity();
  Eigen::SelfAdjointEigenSolver<Mat3> solver;
  solver.computeDirect(covariance);
  if (solver.info() == Eigen::Success && solver.eigenvectors().allFinite()) {
    // Eigenvalues come in increasing order: the widest spread first, then made orthonormal and right-handed.
    const Vec3 first = solver.eigenvectors().col(2).normalized();
    const Vec3 second = (solver.eigenvectors().col(1) - first.dot(solver.eigenvectors().col(1)) * first);
    if (first.allFinite() && second.norm() > 1e-6) {
      axis.col(0) = first;
      axis.col(1) = second.normalized();
      axis.col(2) = first.cross(axis.col(1));
    }
  }
  return axis;
}

fcl::OBBRSSd PrincipalAxesFitter::fit(unsigned int* iPrimitives, int iCount) {
  const Vec3 origin = _vertices[_triangles[iPrimitives[0]][0]];
  const Mat3 axis = PrincipalAxes(iPrimitives, iCount, origin);
  // The extent of the vertices along the axes.
  Vec3 low = Vec3::Constant(std::numeric_limits<double>::infinity()), high = -low;
  for (int p = 0; p < iCount; ++p)
    for (int k = 0; k < 3; ++k) {
      const Vec3 own = axis.transpose() * (_vertices[_triangles[iPrimitives[p]][k]] - origin);
      low = low.cwiseMin(own);
      high = high.cwiseMax(own);
    }
  fcl::OBBRSSd bv;
  bv.obb.axis = axis;
  bv.obb.To = origin + axis * ((low + high) / 2);
  bv.obb.extent = (high - low) / 2;
  bv.rss.axis = axis;
  bv.rss.r = (high[2] - low[2]) / 2;
  bv.rss.To = origin + axis * Vec3(low[0], low[1], (low[2] + high[2]) / 2);
  bv.rss.l[0] = high[0] - low[0];
  bv.rss.l[1] = high[1] - low[1];
  return bv;
}

}  // namespace duv_geometry
