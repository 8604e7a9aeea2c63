// How far a placed mesh reaches along a direction.
#include "geometry/DUVExtent.h"

#include <algorithm>
#include <limits>

namespace duv_geometry {

namespace {

// The world positions of a placed mesh's vertices.
std::vector<Vec3> WorldPoints(const Placed& iMesh) {
  std::vector<Vec3> points(static_cast<std::size_t>(iMesh.bvh->num_vertices));
  for (std::size_t v = 0; v < points.size(); ++v) points[v] = iMesh.World(static_cast<int>(v));
  return points;
}

}  // namespace

Extent::Extent(const Placed& iMesh)
    : _points(WorldPoints(iMesh)),
      _hierarchy(*iMesh.hierarchy),
      _flat(8 * std::numeric_limits<float>::epsilon() *
            std::max(1e-3, (iMesh.shape->hi - iMesh.shape->lo).maxCoeff())) {}

double Extent::MaxOfAll(const Vec3& n) const {
  double high = -std::numeric_limits<double>::infinity();
  for (const Vec3& p : _points) high = std::max(high, n.dot(p));
  return high;
}

// A polytope of few corners (a box cut into many triangles): its corners alone.
double Extent::MaxOfCorners(const Vec3& n) const {
  double high = -std::numeric_limits<double>::infinity();
  for (int v : _hierarchy.corners) {
    const double value = n.dot(_points[v]);
    if (value > high) {
      high = value;
      _last = v;
    }
  }
  return high;
}

double Extent::Climb(const Vec3& n) const {
  int at = _last;
  double high = n.dot(_points[at]);
  for (;;) {
    for (bool better = true; better;) {
      better = false;
      for (int k = _hierarchy.start[at]; k < _hierarchy.start[at + 1]; ++k) {
        const int next = _hierarchy.neighbours[k];
        const double value = n.dot(_points[next]);
        if (value > high) {
          high = value;
          at = next;
          better = true;
        }
      }
    }
    const int up = WayUp(n, at, high);
    if (up < 0) break;
    at = up;
    high = n.dot(_points[at]);
  }
  _last = at;
  return high;
}

int Extent::WayUp(const Vec3& n, int iAt, double iHigh) const {
  // A plateau: the vertices as high, to the rounding, joined to this one; any neighbour higher leads on.
  bool flat = false;
  for (int k = _hierarchy.start[iAt]; k < _hierarchy.start[iAt + 1] && !flat; ++k)
    flat = n.dot(_points[_hierarchy.neighbours[k]]) >= iHigh - _flat;
  if (!flat) return -1;
  if (_seen.empty()) _seen.assign(_points.size(), 0);
  ++_stamp;
  _plateau.assign(1, iAt);
  _seen[iAt] = _stamp;
  for (std::size_t i = 0; i < _plateau.size(); ++i)
    for (int k = _hierarchy.start[_plateau[i]]; k < _hierarchy.start[_plateau[i] + 1]; ++k) {
      const int next = _hierarchy.neighbours[k];
      const double value = n.dot(_points[next]);
      if (value > iHigh) return next;
      if (value >= iHigh - _flat && _seen[next] != _stamp) {
        _seen[next] = _stamp;
        _plateau.push_back(next);
      }
    }
  return -1;
}

}  // namespace duv_geometry
