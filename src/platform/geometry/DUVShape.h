// A shape file's mesh as the clash geometry engine keeps it, with what it needs once it meets another shape: its
// bounding volume hierarchy, adjacency, bodies and, for a convex mesh, its polytope (internal to the library).
#ifndef DUVShape_H
#define DUVShape_H

#include "geometry/DUVGeometryTypes.h"

#include <fcl/geometry/shape/convex.h>

#include <array>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace duv_geometry {

// A convex shape with at most this many corners is searched corner by corner for its farthest point.
constexpr std::size_t kFewCorners = 64;

// One body of a shape: a closed mesh connected to no other part of the file (vertices at the same place count as
// one), with its vertices and its bounding box in the shape's frame.
struct Body {
  std::vector<int> vertices;
  Vec3 lo = Vec3::Zero(), hi = Vec3::Zero();
};

// What a shape needs only once it meets another: its hierarchy, which vertices share an edge (vertex v's
// neighbours are neighbours[start[v]] .. neighbours[start[v + 1] - 1]), which triangles hold a vertex (likewise
// through faceStart and faces), its bodies, and for a convex shape (one body, no vertex beyond the plane of any
// face) the same mesh as a convex polytope.
struct Hierarchy {
  BVH bvh;
  std::vector<int> start, neighbours;
  std::vector<int> faceStart, faces;
  std::vector<Body> bodies;
  std::shared_ptr<fcl::Convexd> convex;  // null for a shape that is not convex
  // For a convex shape, the vertices where three faces or more of different planes meet: the corners of the
  // polytope. The others lie inside a flat face or along a straight edge, never farther along any direction.
  std::vector<int> corners;
  // A convex shape of few corners: searched corner by corner.
  bool FewCorners() const { return !corners.empty() && corners.size() <= kFewCorners; }
};

// A shape file's mesh, in the frame FCL places with a rigid motion (the file's own, or with the linear part of a
// placement that is not a rigid motion applied), and its bounding box. Shapes are shared between computations and
// threads: nothing changes once made but the hierarchy, built by the first caller that needs it.
class Shape {
public:
  // Raises DUVMeshFileError when the mesh holds no triangle.
  Shape(const std::string& iPath, std::vector<Vec3> iPoints, std::vector<fcl::Triangle> iTriangles);
  // The same mesh with iLinear applied to its vertices.
  Shape(const Shape& iFrom, const Mat3& iLinear);

  // The hierarchy, built on the first call (*oBuilt then set). Raises DUVError when FCL refuses the mesh.
  const Hierarchy& Built(bool& oBuilt) const;
  const std::vector<Vec3>& Points() const { return _points; }
  // The vertices of each triangle (the hierarchy's own triangles, in the same order).
  const std::vector<std::array<int, 3>>& Triangles() const { return _triangles; }
  std::size_t TriangleCount() const { return _triangles.size(); }

  Vec3 lo = Vec3::Zero(), hi = Vec3::Zero();  // bounding box in the mesh's own frame
  Vec3 centre = Vec3::Zero();                 // a ball around the mesh: the box's centre, and the distance
  double radius = 0;                          // of the farthest vertex from it

private:
  std::unique_ptr<Hierarchy> Build() const;
  void BuildBoundingVolumes(BVH& ioBvh) const;
  void FindFacesOfVertices(Hierarchy& ioBuilt) const;
  void FindNeighbours(Hierarchy& ioBuilt) const;
  void FindBodies(Hierarchy& ioBuilt) const;
  bool Convex(const Hierarchy& iBuilt) const;
  void FindCorners(Hierarchy& ioBuilt) const;
  std::shared_ptr<fcl::Convexd> Polytope(const Hierarchy& iBuilt) const;

  std::string _path;
  std::vector<Vec3> _points;
  std::vector<fcl::Triangle> _bvhTriangles;  // the triangles as FCL takes them
  std::vector<std::array<int, 3>> _triangles;
  mutable std::mutex _mutex;
  mutable std::unique_ptr<const Hierarchy> _hierarchy;
};

}  // namespace duv_geometry

#endif
