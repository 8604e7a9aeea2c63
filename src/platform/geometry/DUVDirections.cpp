// The directions an overlap of two shapes is measured along.
#include "geometry/DUVDirections.h"

#include <Eigen/Eigenvalues>

#include <cmath>

namespace duv_geometry {

void DirectionSet::Add(const Vec3& iDirection) {
  const double length = iDirection.norm();
  // A zero length, or NaN, adds nothing.
  if (!(length > 0)) return;
  Vec3 n = iDirection / length;
  for (int i = 0; i < 3; ++i) {
    // The first coordinate of magnitude at least 1e-12 decides the sign. For example, (0, −0.6,
    // 0.8) is kept as (0, 0.6, −0.8).
    if (std::abs(n[i]) < 1e-12) continue;
    if (n[i] < 0) n = -n;
    break;
  }
  // Each coordinate is rounded to thousandths: 0.70710 and 0.70740 both give 707, so such vectors
  // count as one direction.
  const std::array<long long, 3> key{{Nearest(n[0] * 1000), Nearest(n[1] * 1000), Nearest(n[2] * 1000)}};
  for (const std::array<long long, 3>& seen : _keys)
    if (seen[0] == key[0] && seen[1] == key[1] && seen[2] == key[2]) return;
  _keys.push_back(key);
  _units.push_back(n);
}

void DirectionSet::AddFixed(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints) {
  for (int i = 0; i < 3; ++i) {
    // Within each i, the world axis comes first, then the axes of a, then the axes of b. This is
    // the order Units reports.
    Add(Vec3::Unit(i));
    Add(a.rotation.col(i));
    Add(b.rotation.col(i));
  }
  // These are not unit length; Add normalises them.
  for (const Vec3& diagonal : {Vec3(1, 1, 0), Vec3(1, -1, 0), Vec3(1, 0, 1), Vec3(1, 0, -1), Vec3(0, 1, 1),
                               Vec3(0, 1, -1), Vec3(1, 1, 1), Vec3(1, 1, -1), Vec3(1, -1, 1), Vec3(-1, 1, 1)})
    Add(diagonal);
  // Without points there are no principal axes to add.
  if (iPoints.empty()) return;
  Vec3 mean = Vec3::Zero();
  for (const Vec3& p : iPoints) mean += p;
  mean /= static_cast<double>(iPoints.size());
  Mat3 covariance = Mat3::Zero();
  // The sum is not divided by the count. Scaling does not change the eigenvectors.
  for (const Vec3& p : iPoints) covariance += (p - mean) * (p - mean).transpose();
  Eigen::SelfAdjointEigenSolver<Mat3> principal(covariance);
  // When the solver fails, no principal axes are added.
  if (principal.info() == Eigen::Success)
    for (int i = 0; i < 3; ++i) Add(principal.eigenvectors().col(i));
}

}  // namespace duv_geometry
