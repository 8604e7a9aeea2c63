// The directions an overlap of two shapes is measured along (internal to the library).
#ifndef DUVDirections_H
#define DUVDirections_H

#include "geometry/DUVGeometryTypes.h"
#include "geometry/DUVPlacement.h"

#include <array>
#include <cstddef>
#include <vector>

namespace duv_geometry {

// Unit directions, each once: n and -n measure the same width and count as one (the sign whose first clear
// coordinate is positive is kept), and unit vectors that agree to three decimals count as one. Kept in the order
// added.
class DirectionSet {
public:
  // Adds the unit vector of iDirection (nothing for a zero vector).
  void Add(const Vec3& iDirection);
  // Adds the world axes, the axes of both placements, ten diagonals and the principal axes of iPoints.
  void AddFixed(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints);
  std::size_t Size() const { return _units.size(); }
  const std::vector<Vec3>& Units() const { return _units; }

private:
  std::vector<Vec3> _units;
  std::vector<std::array<long long, 3>> _keys;  // each unit vector's coordinates in thousandths
};

}  // namespace duv_geometry

#endif
