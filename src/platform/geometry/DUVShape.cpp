// A shape file's mesh and its hierarchy, adjacency, bodies and polytope.
#include "geometry/DUVShape.h"

#include "DUVKelXMLExportUtils/platform/kernel/DUVError.h"
#include "geometry/DUVBoundingVolumes.h"
#include "geometry/DUVMeshReader.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace duv_geometry {

namespace {

std::vector<Vec3> Apply(const std::vector<Vec3>& iPoints, const Mat3& iLinear) {
  std::vector<Vec3> points(iPoints.size());
  for (std::size_t v = 0; v < points.size(); ++v) points[v] = iLinear * iPoints[v];
  return points;
}

}  // namespace

Shape::Shape(const std::string& iPath, std::vector<Vec3> iPoints, std::vector<fcl::Triangle> iTriangles)
    : _path(iPath), _points(std::move(iPoints)), _bvhTriangles(std::move(iTriangles)) {
  if (_points.empty() || _bvhTriangles.empty()) throw DUVMeshFileError(iPath, "holds no triangle");
  _triangles.reserve(_bvhTriangles.size());
  for (const fcl::Triangle& t : _bvhTriangles)
    _triangles.push_back({{static_cast<int>(t[0]), static_cast<int>(t[1]), static_cast<int>(t[2])}});
  lo = hi = _points[0];
  for (const Vec3& p : _points) {
    lo = lo.cwiseMin(p);
    hi = hi.cwiseMax(p);
  }
  centre = (lo + hi) / 2;
  for (const Vec3& p : _points) radius = std::max(radius, (p - centre).norm());
}

Shape::Shape(const Shape& iFrom, const Mat3& iLinear)
    : Shape(iFrom._path, Apply(iFrom._points, iLinear), iFrom._bvhTriangles) {}

const Hierarchy& Shape::Built(bool& oBuilt) const {
  std::lock_guard<std::mutex> lock(_mutex);
  oBuilt = !_hierarchy;
  if (!_hierarchy) _hierarchy = Build();
  return *_hierarchy;
}

std::unique_ptr<Hierarchy> Shape::Build() const {
  auto built = std::make_unique<Hierarchy>();
  BuildBoundingVolumes(built->bvh);
  FindFacesOfVertices(*built);
  FindNeighbours(*built);
  FindBodies(*built);
  if (built->bodies.size() == 1 && Convex(*built)) {
    FindCorners(*built);
    built->convex = Polytope(*built);
  }
  return built;
}

void Shape::BuildBoundingVolumes(BVH& ioBvh) const {
  ioBvh.bv_fitter = std::make_shared<PrincipalAxesFitter>();
  if (ioBvh.beginModel(static_cast<int>(_bvhTriangles.size()), static_cast<int>(_points.size())) != fcl::BVH_OK ||
      ioBvh.addSubModel(_points, _bvhTriangles) != fcl::BVH_OK || ioBvh.endModel() != fcl::BVH_OK)
    throw DUVError("mesh file '" + _path + "': cannot build its bounding volume hierarchy");
  ioBvh.computeLocalAABB();
}

// The triangles of each vertex.
void Shape::FindFacesOfVertices(Hierarchy& ioBuilt) const {
  ioBuilt.faceStart.assign(_points.size() + 1, 0);
  for (const std::array<int, 3>& t : _triangles)
    for (int v : t) ++ioBuilt.faceStart[static_cast<std::size_t>(v) + 1];
  for (std::size_t v = 1; v < ioBuilt.faceStart.size(); ++v) ioBuilt.faceStart[v] += ioBuilt.faceStart[v - 1];
  ioBuilt.faces.resize(ioBuilt.faceStart.back());
  std::vector<int> fill(ioBuilt.faceStart.begin(), ioBuilt.faceStart.end() - 1);
  for (std::size_t t = 0; t < _triangles.size(); ++t)
    for (int v : _triangles[t]) ioBuilt.faces[fill[v]++] = static_cast<int>(t);
}

// The other vertices of each vertex's triangles, sorted and without repeats, vertex by vertex. The reader merges
// the vertices at one place into one, so the adjacency follows the surface from triangle to triangle.
void Shape::FindNeighbours(Hierarchy& ioBuilt) const {
  ioBuilt.start.assign(_points.size() + 1, 0);
  ioBuilt.neighbours.reserve(2 * ioBuilt.faces.size());
  std::vector<int> around;
  for (std::size_t v = 0; v < _points.size(); ++v) {
    around.clear();
    for (int k = ioBuilt.faceStart[v]; k < ioBuilt.faceStart[v + 1]; ++k)
      for (int w : _triangles[ioBuilt.faces[k]])
        if (w != static_cast<int>(v)) around.push_back(w);
    std::sort(around.begin(), around.end());
    around.erase(std::unique(around.begin(), around.end()), around.end());
    ioBuilt.neighbours.insert(ioBuilt.neighbours.end(), around.begin(), around.end());
    ioBuilt.start[v + 1] = static_cast<int>(ioBuilt.neighbours.size());
  }
}

// The bodies: triangles joined through shared vertices, vertices at the same place taken as one (a body may come
// in several pieces of a file, each with vertices of its own).
void Shape::FindBodies(Hierarchy& ioBuilt) const {
  std::vector<int> parent(_points.size());
  for (std::size_t v = 0; v < parent.size(); ++v) parent[v] = static_cast<int>(v);
  const auto root = [&](int v) {
    while (parent[v] != v) v = parent[v] = parent[parent[v]];
    return v;
  };
  const auto join = [&](int u, int v) {
    u = root(u);
    v = root(v);
    if (u != v) parent[std::max(u, v)] = std::min(u, v);
  };
  std::vector<int> order(_points.size());
  for (std::size_t v = 0; v < order.size(); ++v) order[v] = static_cast<int>(v);
  const auto less = [&](int u, int v) {
    const Vec3 &p = _points[u], &q = _points[v];
    return std::tie(p.x(), p.y(), p.z()) < std::tie(q.x(), q.y(), q.z());
  };
  std::sort(order.begin(), order.end(), less);
  for (std::size_t i = 1; i < order.size(); ++i)
    if (_points[order[i]] == _points[order[i - 1]]) join(order[i], order[i - 1]);
  for (const std::array<int, 3>& t : _triangles) {
    join(t[0], t[1]);
    join(t[0], t[2]);
  }
  std::vector<int> bodyOf(_points.size(), -1);
  for (const std::array<int, 3>& t : _triangles)
    for (int v : t) {
      const int r = root(v);
      if (bodyOf[r] < 0) {
        bodyOf[r] = static_cast<int>(ioBuilt.bodies.size());
        ioBuilt.bodies.emplace_back();
        ioBuilt.bodies.back().lo = ioBuilt.bodies.back().hi = _points[v];
      }
    }
  // Each vertex that a triangle uses, in its body (vertices no triangle uses belong to none).
  std::vector<char> used(_points.size(), 0);
  for (const std::array<int, 3>& t : _triangles)
    for (int v : t) used[v] = 1;
  for (std::size_t v = 0; v < _points.size(); ++v) {
    if (!used[v]) continue;
    Body& body = ioBuilt.bodies[bodyOf[root(static_cast<int>(v))]];
    body.vertices.push_back(static_cast<int>(v));
    body.lo = body.lo.cwiseMin(_points[v]);
    body.hi = body.hi.cwiseMax(_points[v]);
  }
}

// Whether the one body is convex: the vertices of the triangles around each triangle lie on one side of its plane
// (within the rounding of single precision), and so do all vertices for the planes of triangles spread over the
// mesh. A closed surface that is convex at every edge bounds a convex volume; the spread check guards against one
// that is not closed. Either winding of the triangles will do.
bool Shape::Convex(const Hierarchy& iBuilt) const {
  // Files hold coordinates in single precision: faces meant to be flat are flat to a few units of its last bit.
  const double margin = 8 * std::numeric_limits<float>::epsilon() * std::max(1e-3, (hi - lo).maxCoeff());
  std::vector<Vec3> normals(_triangles.size());
  for (std::size_t t = 0; t < _triangles.size(); ++t) {
    const std::array<int, 3>& c = _triangles[t];
    const Vec3 n = (_points[c[1]] - _points[c[0]]).cross(_points[c[2]] - _points[c[0]]);
    normals[t] = n.norm() > 0 ? Vec3(n.normalized()) : Vec3::Zero();
  }
  const auto oneSide = [&](std::size_t t, const auto& iEachPoint) {
    const Vec3& origin = _points[_triangles[t][0]];
    bool above = false, below = false;
    iEachPoint([&](const Vec3& p) {
      const double d = normals[t].dot(p - origin);
      above = above || d > margin;
      below = below || d < -margin;
    });
    return !(above && below);
  };
  for (std::size_t t = 0; t < _triangles.size(); ++t) {
    if (normals[t].isZero()) continue;
    const bool convex = oneSide(t, [&](const auto& iVisit) {
      for (int v : _triangles[t])
        for (int k = iBuilt.faceStart[v]; k < iBuilt.faceStart[v + 1]; ++k)
          for (int w : _triangles[iBuilt.faces[k]]) iVisit(_points[w]);
    });
    if (!convex) return false;
  }
  const std::size_t step = std::max<std::size_t>(1, _triangles.size() / 64);
  for (std::size_t t = 0; t < _triangles.size(); t += step) {
    if (normals[t].isZero()) continue;
    if (!oneSide(t, [&](const auto& iVisit) {
          for (const Vec3& p : _points) iVisit(p);
        }))
      return false;
  }
  return true;
}

// The corners of the polytope: the vertices whose triangles lie in three planes or more.
void Shape::FindCorners(Hierarchy& ioBuilt) const {
  std::vector<Vec3> planes;
  for (std::size_t v = 0; v < _points.size(); ++v) {
    planes.clear();
    for (int k = ioBuilt.faceStart[v]; k < ioBuilt.faceStart[v + 1] && planes.size() < 3; ++k) {
      const std::array<int, 3>& c = _triangles[ioBuilt.faces[k]];
      const Vec3 n = (_points[c[1]] - _points[c[0]]).cross(_points[c[2]] - _points[c[0]]);
      if (!(n.norm() > 0)) continue;
      const Vec3 unit = n.normalized();
      // Either way round: the faces of a convex file need not agree on their orientation.
      if (std::none_of(planes.begin(), planes.end(), [&](const Vec3& m) { return 1 - std::abs(m.dot(unit)) < 1e-12; }))
        planes.push_back(unit);
    }
    if (planes.size() >= 3) ioBuilt.corners.push_back(static_cast<int>(v));
  }
}

// The convex mesh as FCL's polytope. FCL needs only the farthest vertex along a direction: of a polytope of few
// corners, it is given the corners alone and searches them all; otherwise the whole mesh.
std::shared_ptr<fcl::Convexd> Shape::Polytope(const Hierarchy& iBuilt) const {
  auto vertices = std::make_shared<std::vector<Vec3>>();
  auto faces = std::make_shared<std::vector<int>>();
  int faceCount = 0;
  if (iBuilt.FewCorners()) {
    for (int v : iBuilt.corners) vertices->push_back(_points[v]);
  } else {
    *vertices = _points;
    faces->reserve(4 * _triangles.size());
    for (const std::array<int, 3>& t : _triangles) faces->insert(faces->end(), {3, t[0], t[1], t[2]});
    faceCount = static_cast<int>(_triangles.size());
  }
  return std::make_shared<fcl::Convexd>(vertices, faceCount, faces);
}

}  // namespace duv_geometry
