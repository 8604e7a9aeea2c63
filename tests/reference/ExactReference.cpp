/*
 * Builds exact CGAL reference answers for tests on closed triangle meshes and convex point sets.
 * Free functions check a mesh's closure, orientation and volume, and give convex hull volumes and
 * face planes. A Solid turns each body into an exact mesh for surface intersection, and an inexact
 * mesh with an AABB tree and side-of-mesh oracle for point queries. It also keeps every body's
 * convex pieces in one flat list with bounding boxes. A SolidPair borrows both solids' internals,
 * so they must outlive it, and caches, per piece pair, the planes of the hull of the point
 * differences. Relations, PenetrationDepth, OverlapAfter and LastMeetingAlong all answer from
 * those cached differences.
 */
#include "ExactReference.h"

#include <CGAL/AABB_face_graph_triangle_primitive.h>
#include <CGAL/AABB_traits.h>
#include <CGAL/AABB_tree.h>
#include <CGAL/Exact_predicates_exact_constructions_kernel.h>
#include <CGAL/Exact_predicates_inexact_constructions_kernel.h>
#include <CGAL/Polygon_mesh_processing/intersection.h>
#include <CGAL/Polygon_mesh_processing/measure.h>
#include <CGAL/Polygon_mesh_processing/orientation.h>
#include <CGAL/Side_of_triangle_mesh.h>
#include <CGAL/Surface_mesh.h>
#include <CGAL/box_intersection_d.h>
#include <CGAL/convex_hull_3.h>
#include <CGAL/squared_distance_3.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>

namespace duvref {

namespace {

using EK = CGAL::Exact_predicates_exact_constructions_kernel;    // exact predicates and constructions
using IK = CGAL::Exact_predicates_inexact_constructions_kernel;  // exact predicates, double constructions
using ExactMesh = CGAL::Surface_mesh<EK::Point_3>;
using FastMesh = CGAL::Surface_mesh<IK::Point_3>;
using Tree = CGAL::AABB_tree<CGAL::AABB_traits<IK, CGAL::AABB_face_graph_triangle_primitive<FastMesh>>>;
using SideOf = CGAL::Side_of_triangle_mesh<FastMesh, IK>;
using TriangleBox = CGAL::Box_intersection_d::Box_with_info_d<double, 3, std::size_t>;

// Boxes start inverted (lo = +inf, hi = -inf), so the first GrowBox call sets both corners to that
// point.
const double kInfinity = std::numeric_limits<double>::infinity();

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Vec3 Cross(const Vec3& a, const Vec3& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
double Norm(const Vec3& a) { return std::sqrt(Dot(a, a)); }

// Vertex k of the input becomes the k-th added vertex, so triangle indices map through `vertices`.
// Throws invalid_argument when add_face rejects a triangle or the result has a border.
template <class SurfaceMesh>
SurfaceMesh ToSurfaceMesh(const duvtest::Mesh& iMesh) {
  SurfaceMesh out;
  std::vector<typename SurfaceMesh::Vertex_index> vertices;
  for (const Vec3& p : iMesh.vertices)
    vertices.push_back(out.add_vertex(typename SurfaceMesh::Point(p[0], p[1], p[2])));
  for (const auto& t : iMesh.triangles)
    if (out.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]) == SurfaceMesh::null_face())
      throw std::invalid_argument("reference body: a triangle makes the mesh non-manifold");
  if (!CGAL::is_closed(out)) throw std::invalid_argument("reference body: the mesh is not closed");
  return out;
}

// Widens the box to contain the point, axis by axis.
void GrowBox(Vec3& ioLo, Vec3& ioHi, const Vec3& iPoint) {
  for (int k = 0; k < 3; ++k) {
    ioLo[k] = std::min(ioLo[k], iPoint[k]);
    ioHi[k] = std::max(ioHi[k], iPoint[k]);
  }
}

// The distance between two boxes (0 when they meet); the second moved by t.
double BoxGap(const Vec3& aLo, const Vec3& aHi, const Vec3& bLo, const Vec3& bHi, const Vec3& t = {0, 0, 0}) {
  double squared = 0;
  for (int k = 0; k < 3; ++k) {
    // On each axis this is the larger one-sided separation, negative when the intervals overlap.
    // For example a = [0,1] and b = [3,4] with t = 0 give max(0-4, 3-1) = 2.
    const double gap = std::max(aLo[k] - (bHi[k] + t[k]), (bLo[k] + t[k]) - aHi[k]);
    if (gap > 0) squared += gap * gap;
  }
  // Only separated axes contribute, so the result is the Euclidean gap between the nearest corners
  // or faces.
  return std::sqrt(squared);
}

// Whether the boxes share an interior point; the second moved by t.
bool BoxesOverlap(const Vec3& aLo, const Vec3& aHi, const Vec3& bLo, const Vec3& bHi, const Vec3& t = {0, 0, 0}) {
  // Comparisons are strict, so boxes that only touch do not overlap. For example a = [0,1] and b =
  // [1,2] fail at 1 < 1.
  for (int k = 0; k < 3; ++k)
    if (!(aLo[k] < bHi[k] + t[k] && bLo[k] + t[k] < aHi[k])) return false;
  return true;
}

// Forces the lazily evaluated number to its exact value before rounding it to double.
double ToDouble(const EK::FT& iValue) { return CGAL::to_double(CGAL::exact(iValue)); }

}  // namespace

// Built on the exact kernel, so orientation and volume are exact before the final rounding.
// Returns the default MeshFacts as soon as a face is rejected, and sets outward and volume only
// for closed meshes.
MeshFacts CheckMesh(const duvtest::Mesh& iMesh) {
  MeshFacts facts;
  ExactMesh mesh;
  std::vector<ExactMesh::Vertex_index> vertices;
  for (const Vec3& p : iMesh.vertices) vertices.push_back(mesh.add_vertex(EK::Point_3(p[0], p[1], p[2])));
  for (const auto& t : iMesh.triangles)
    if (mesh.add_face(vertices[t[0]], vertices[t[1]], vertices[t[2]]) == ExactMesh::null_face()) return facts;
  facts.closed = CGAL::is_closed(mesh);
  if (!facts.closed) return facts;
  facts.outward = CGAL::Polygon_mesh_processing::is_outward_oriented(mesh);
  facts.volume = ToDouble(CGAL::Polygon_mesh_processing::volume(mesh));
  return facts;
}

// The hull and its volume are computed exactly, and only the result is rounded.
double ConvexHullVolume(const std::vector<Vec3>& iPoints) {
  std::vector<EK::Point_3> points;
  for (const Vec3& p : iPoints) points.emplace_back(p[0], p[1], p[2]);
  ExactMesh hull;
  CGAL::convex_hull_3(points.begin(), points.end(), hull);
  return ToDouble(CGAL::Polygon_mesh_processing::volume(hull));
}

// Any value outside the four cases yields "?".
const char* RelationName(BodyRelation iRelation) {
  switch (iRelation) {
    case BodyRelation::Apart:
      return "apart";
    case BodyRelation::Crossing:
      return "crossing";
    case BodyRelation::FirstInside:
      return "first inside second";
    case BodyRelation::SecondInside:
      return "second inside first";
  }
  return "?";
}

// ---------------------------------------------------------------------------------------------------------------
// Solid

struct BodyData {
  ExactMesh exact;               // surface intersection
  FastMesh fast;                 // point location and distances
  std::unique_ptr<Tree> tree;    // over fast
  std::unique_ptr<SideOf> side;  // over fast
  // Empty until grown by every vertex of the body's mesh.
  Vec3 lo{{kInfinity, kInfinity, kInfinity}}, hi{{-kInfinity, -kInfinity, -kInfinity}};
  std::vector<std::size_t> pieces;  // positions in Solid::Impl::pieces
};

// One convex piece: exact points feed the hull constructions, and double coordinates feed
// projections and boxes.
struct PieceData {
  std::vector<EK::Point_3> points;
  std::vector<Vec3> coordinates;
  Vec3 lo{{kInfinity, kInfinity, kInfinity}}, hi{{-kInfinity, -kInfinity, -kInfinity}};
};

// bodies and data are parallel by index. pieces holds the pieces of all bodies in order, and each
// BodyData::pieces lists its positions here.
struct Solid::Impl {
  std::vector<Body> bodies;
  std::vector<std::unique_ptr<BodyData>> data;
  std::vector<PieceData> pieces;
  Vec3 lo{{kInfinity, kInfinity, kInfinity}}, hi{{-kInfinity, -kInfinity, -kInfinity}};
};

// Exceptions from ToSurfaceMesh propagate, so a non-manifold or open body aborts construction.
Solid::Solid(std::vector<Body> iBodies) : _impl(std::make_unique<Impl>()) {
  _impl->bodies = std::move(iBodies);
  for (const Body& body : _impl->bodies) {
    auto data = std::make_unique<BodyData>();
    data->exact = ToSurfaceMesh<ExactMesh>(body.mesh);
    data->fast = ToSurfaceMesh<FastMesh>(body.mesh);
    // The tree and side oracle refer to data->fast. Because BodyData sits behind a unique_ptr,
    // that mesh stays put when the vector of data grows.
    data->tree = std::make_unique<Tree>(faces(data->fast).first, faces(data->fast).second, data->fast);
    // Builds the tree's distance-query structure once, up front, rather than on the first query.
    data->tree->accelerate_distance_queries();
    data->side = std::make_unique<SideOf>(data->fast);
    for (const Vec3& p : body.mesh.vertices) GrowBox(data->lo, data->hi, p);
    // Growing by the body box's two corners is enough to cover the whole body.
    GrowBox(_impl->lo, _impl->hi, data->lo);
    GrowBox(_impl->lo, _impl->hi, data->hi);
    for (const auto& points : body.pieces) {
      PieceData piece;
      for (const Vec3& p : points) {
        piece.points.emplace_back(p[0], p[1], p[2]);
        piece.coordinates.push_back(p);
        GrowBox(piece.lo, piece.hi, p);
      }
      // The index is taken before the push, so it is the position the piece is about to occupy.
      data->pieces.push_back(_impl->pieces.size());
      _impl->pieces.push_back(std::move(piece));
    }
    _impl->data.push_back(std::move(data));
  }
}

Solid::~Solid() = default;
Solid::Solid(Solid&&) noexcept = default;
Solid& Solid::operator=(Solid&&) noexcept = default;

const std::vector<Body>& Solid::Bodies() const { return _impl->bodies; }
const Vec3& Solid::Lo() const { return _impl->lo; }
const Vec3& Solid::Hi() const { return _impl->hi; }

// ON_BOUNDARY also counts as contained, and a point inside any one body is enough.
bool Solid::Contains(const Vec3& iPoint) const {
  const IK::Point_3 p(iPoint[0], iPoint[1], iPoint[2]);
  for (const auto& data : _impl->data)
    if ((*data->side)(p) != CGAL::ON_UNBOUNDED_SIDE) return true;
  return false;
}

// Unsigned distance to the nearest body surface, the same for points inside or outside. It stays
// infinity when there are no bodies.
double Solid::DistanceToSurface(const Vec3& iPoint) const {
  const IK::Point_3 p(iPoint[0], iPoint[1], iPoint[2]);
  double best = kInfinity;
  for (const auto& data : _impl->data) best = std::min(best, std::sqrt(data->tree->squared_distance(p)));
  return best;
}

// ---------------------------------------------------------------------------------------------------------------
// SolidPair

namespace {

// The translations of a piece b that make it share interior points with a piece a: the interior of the convex
// hull of the points a - b.
struct Difference {
  bool originInside = false;  // exact: the pieces share interior points where they stand
  // Unit outward normals with offsets: t lies inside when normal·t < offset for every plane.
  std::vector<Plane> planes;
};

// The face planes of the convex hull of iPoints (full-dimensional), each once, and whether the origin lies strictly
// inside the hull (exact).
std::vector<Plane> HullPlanes(const std::vector<EK::Point_3>& iPoints, bool& oOriginInside) {
  // A hull with no faces is rejected with logic_error.
  ExactMesh hull;
  CGAL::convex_hull_3(iPoints.begin(), iPoints.end(), hull);
  if (CGAL::num_faces(hull) == 0) throw std::logic_error("reference: a convex hull is flat");
  // An interior point: the centroid of the hull's vertices.
  EK::Vector_3 sum(0, 0, 0);
  for (auto v : hull.vertices()) sum = sum + (hull.point(v) - CGAL::ORIGIN);
  // For a full-dimensional hull the vertex centroid lies strictly inside, so it tells each face's
  // inner side.
  const EK::Point_3 centre = CGAL::ORIGIN + sum / static_cast<int>(hull.number_of_vertices());

  std::vector<Plane> planes;
  const EK::Point_3 origin(0, 0, 0);
  oOriginInside = true;
  for (auto f : hull.faces()) {
    std::vector<EK::Point_3> corners;
    for (auto v : CGAL::vertices_around_face(hull.halfedge(f), hull)) corners.push_back(hull.point(v));
    // The origin is strictly inside only if it sits on the centre's side of every face. A COPLANAR
    // result differs from `inner`, so a boundary origin counts as outside.
    const CGAL::Orientation inner = CGAL::orientation(corners[0], corners[1], corners[2], centre);
    if (CGAL::orientation(corners[0], corners[1], corners[2], origin) != inner) oOriginInside = false;
    // The face plane is n·x = h. Flipping the sign so the centre gives n·c < h makes n point
    // outward.
    EK::Vector_3 n = CGAL::cross_product(corners[1] - corners[0], corners[2] - corners[0]);
    EK::FT h = n * (corners[0] - CGAL::ORIGIN);
    if (n * (centre - CGAL::ORIGIN) > h) {
      n = -n;
      h = -h;
    }
    // Dividing by the normal's length makes offset the signed distance from the origin to the
    // plane, positive when the origin is on the inner side.
    const Vec3 normal{{ToDouble(n.x()), ToDouble(n.y()), ToDouble(n.z())}};
    const double length = Norm(normal);
    planes.push_back({{{normal[0] / length, normal[1] / length, normal[2] / length}}, ToDouble(h) / length});
  }
  // Faces of the hull cut into several triangles give one plane.
  std::sort(planes.begin(), planes.end(), [](const Plane& p, const Plane& q) {
    return std::make_pair(p.normal, p.offset) < std::make_pair(q.normal, q.offset);
  });
  const auto same = [](const Plane& p, const Plane& q) {
    // Normals are unit length, so the 1e-12 tolerance is absolute for them and relative (at least
    // absolute) for offsets.
    return Norm({p.normal[0] - q.normal[0], p.normal[1] - q.normal[1], p.normal[2] - q.normal[2]}) < 1e-12 &&
           std::abs(p.offset - q.offset) <= 1e-12 * std::max(1.0, std::abs(p.offset));
  };
  planes.erase(std::unique(planes.begin(), planes.end(), same), planes.end());
  return planes;
}

// Builds |a|·|b| exact difference points, so originInside is exact even though the planes are
// rounded.
Difference MakeDifference(const PieceData& a, const PieceData& b) {
  std::vector<EK::Point_3> points;
  points.reserve(a.points.size() * b.points.size());
  for (const EK::Point_3& p : a.points)
    for (const EK::Point_3& q : b.points) points.push_back(CGAL::ORIGIN + (p - q));
  Difference difference;
  difference.planes = HullPlanes(points, difference.originInside);
  return difference;
}

// How deep t lies inside the difference: the distance to its boundary (<= 0 when outside or on it).
double DepthIn(const Difference& iDifference, const Vec3& t) {
  // Minimum slack over all planes; stays infinity when there are no planes. For the cube [-1,1]^3
  // (all offsets 1) and t = (0.25,0,0) the slacks are 0.75, 1.25, 1, 1, 1, 1, giving depth 0.75.
  double depth = kInfinity;
  for (const Plane& p : iDifference.planes) depth = std::min(depth, p.offset - Dot(p.normal, t));
  return depth;
}

}  // namespace

// Public wrapper that discards the origin test.
std::vector<Plane> ConvexHullPlanes(const std::vector<Vec3>& iPoints) {
  std::vector<EK::Point_3> points;
  for (const Vec3& p : iPoints) points.emplace_back(p[0], p[1], p[2]);
  bool originInside = false;
  return HullPlanes(points, originInside);
}

// Keeps references to both solids' internals. The cache is keyed by (piece index in the first
// solid, piece index in the second).
struct SolidPair::Impl {
  const Solid::Impl& a;
  const Solid::Impl& b;
  std::map<std::pair<std::size_t, std::size_t>, Difference> differences;

  Impl(const Solid& iFirst, const Solid& iSecond) : a(*iFirst._impl), b(*iSecond._impl) {}

  // Builds the difference on first use. The returned reference stays valid because std::map
  // insertion never moves existing nodes.
  const Difference& DifferenceOf(std::size_t i, std::size_t j) {
    const auto key = std::make_pair(i, j);
    auto found = differences.find(key);
    if (found == differences.end()) found = differences.emplace(key, MakeDifference(a.pieces[i], b.pieces[j])).first;
    return found->second;
  }

  // The distance between the surfaces of two bodies: the nearest two triangles, among those whose boxes come within
  // the nearest vertex-to-surface distance.
  double SurfaceDistance(const BodyData& x, const BodyData& y) const {
    double best = kInfinity;
    // Vertex-to-surface distances in both directions give an upper bound (squared) on the surface
    // distance.
    for (auto v : x.fast.vertices()) best = std::min(best, y.tree->squared_distance(x.fast.point(v)));
    for (auto v : y.fast.vertices()) best = std::min(best, x.tree->squared_distance(y.fast.point(v)));
    // If two triangles lie closer than the bound r, their boxes are less than r apart. Growing
    // each box by just over r/2 makes such boxes overlap; for example r = 2 grows each box by
    // about 1.
    const double grow = std::sqrt(best) / 2 * (1 + 1e-9) + 1e-12;
    const auto boxes = [grow](const FastMesh& m, std::vector<IK::Triangle_3>& oTriangles) {
      std::vector<TriangleBox> out;
      for (auto f : m.faces()) {
        std::vector<IK::Point_3> c;
        for (auto v : CGAL::vertices_around_face(m.halfedge(f), m)) c.push_back(m.point(v));
        oTriangles.emplace_back(c[0], c[1], c[2]);
        const CGAL::Bbox_3 box = oTriangles.back().bbox();
        const CGAL::Bbox_3 grown(box.xmin() - grow, box.ymin() - grow, box.zmin() - grow, box.xmax() + grow,
                                 box.ymax() + grow, box.zmax() + grow);
        out.emplace_back(grown, oTriangles.size() - 1);
      }
      return out;
    };
    std::vector<IK::Triangle_3> xTriangles, yTriangles;
    std::vector<TriangleBox> xBoxes = boxes(x.fast, xTriangles), yBoxes = boxes(y.fast, yTriangles);
    // Calls back for every overlapping x/y box pair and lowers best with the exact
    // triangle-triangle squared distance.
    CGAL::box_intersection_d(
        xBoxes.begin(), xBoxes.end(), yBoxes.begin(), yBoxes.end(), [&](const TriangleBox& p, const TriangleBox& q) {
          best = std::min(best, CGAL::to_double(CGAL::squared_distance(xTriangles[p.info()], yTriangles[q.info()])));
        });
    return std::sqrt(best);
  }
};

SolidPair::SolidPair(const Solid& iFirst, const Solid& iSecond) : _impl(std::make_unique<Impl>(iFirst, iSecond)) {}
SolidPair::~SolidPair() = default;

// Body pairs whose boxes are more than iReach apart are left out. Interior overlap is decided
// exactly from the pieces, and surface contact exactly from the meshes. Not const because
// differences are cached.
std::vector<BodyPairFacts> SolidPair::Relations(double iReach) {
  std::vector<BodyPairFacts> out;
  const auto& a = _impl->a;
  const auto& b = _impl->b;
  for (std::size_t i = 0; i < a.data.size(); ++i)
    for (std::size_t j = 0; j < b.data.size(); ++j) {
      const BodyData& x = *a.data[i];
      const BodyData& y = *b.data[j];
      if (BoxGap(x.lo, x.hi, y.lo, y.hi) > iReach) continue;
      BodyPairFacts facts;
      facts.first = i;
      facts.second = j;
      bool overlap = false;
      for (std::size_t p : x.pieces)
        for (std::size_t q : y.pieces)
          if (!overlap && BoxesOverlap(a.pieces[p].lo, a.pieces[p].hi, b.pieces[q].lo, b.pieces[q].hi))
            overlap = _impl->DifferenceOf(p, q).originInside;
      // Boxes that are apart cannot meet, so the costly exact intersection runs only when the gap
      // is 0.
      const bool surfacesMeet =
          BoxGap(x.lo, x.hi, y.lo, y.hi) == 0 && CGAL::Polygon_mesh_processing::do_intersect(x.exact, y.exact);
      if (!overlap) {
        facts.relation = BodyRelation::Apart;
        // Touching surfaces without shared interior give distance 0.
        facts.distance = surfacesMeet ? 0.0 : _impl->SurfaceDistance(x, y);
      } else if (surfacesMeet) {
        facts.relation = BodyRelation::Crossing;
        facts.distance = 0;
      } else {
        // Nested: one vertex tells which way (no surface crosses the other). Where neither is inside, the pieces
        // overlap only by the rounding of placed coordinates that the surfaces do not share (a flat face whose
        // corners were turned): the bodies are apart, nearly touching.
        const bool firstInside = (*y.side)(x.fast.point(*x.fast.vertices().begin())) == CGAL::ON_BOUNDED_SIDE;
        const bool secondInside =
            !firstInside && (*x.side)(y.fast.point(*y.fast.vertices().begin())) == CGAL::ON_BOUNDED_SIDE;
        facts.relation = firstInside    ? BodyRelation::FirstInside
                         : secondInside ? BodyRelation::SecondInside
                                        : BodyRelation::Apart;
        facts.distance = _impl->SurfaceDistance(x, y);
      }
      out.push_back(facts);
    }
  return out;
}

// Finds the shortest translation t of the second solid after which no piece pair shares interior
// points. Returns a default Move when nothing overlaps. Candidates come from axis sweeps, then
// from points where one, two or three difference planes meet.
Move SolidPair::PenetrationDepth() {
  const auto& a = _impl->a;
  const auto& b = _impl->b;
  // Overlapping at all?
  bool overlap = false;
  for (std::size_t i = 0; i < a.pieces.size() && !overlap; ++i)
    for (std::size_t j = 0; j < b.pieces.size() && !overlap; ++j)
      if (BoxesOverlap(a.pieces[i].lo, a.pieces[i].hi, b.pieces[j].lo, b.pieces[j].hi))
        overlap = _impl->DifferenceOf(i, j).originInside;
  if (!overlap) return {};

  // A first move that surely frees them: past the first solid's extent along one of 13 directions, either way.
  std::vector<Vec3> sweeps;
  // The 26 nonzero sign triples give 13 lines, each taken in both directions.
  for (int x = -1; x <= 1; ++x)
    for (int y = -1; y <= 1; ++y)
      for (int z = -1; z <= 1; ++z)
        if (x || y || z) {
          const double length = std::sqrt(double(x * x + y * y + z * z));
          sweeps.push_back({x / length, y / length, z / length});
        }
  double best = kInfinity;
  Vec3 bestMove{{0, 0, 0}};
  for (const Vec3& u : sweeps) {
    double aMax = -kInfinity, bMin = kInfinity;
    for (const PieceData& p : a.pieces)
      for (const Vec3& v : p.coordinates) aMax = std::max(aMax, Dot(u, v));
    for (const PieceData& p : b.pieces)
      for (const Vec3& v : p.coordinates) bMin = std::min(bMin, Dot(u, v));
    // Moving b by s along u lifts its lowest projection to a's highest. For example aMax = 3 and
    // bMin = 1 give s = 2. The max with 0 keeps s non-negative.
    const double s = std::max(0.0, aMax - bMin);
    if (s < best) {
      best = s;
      bestMove = {s * u[0], s * u[1], s * u[2]};
    }
  }

  // The differences that can bound a shorter move: pieces nearer to each other than that.
  double scale = 1;
  for (const Vec3& v : {a.lo, a.hi, b.lo, b.hi})
    for (double c : v) scale = std::max(scale, std::abs(c));
  // Tolerance scaled by the largest coordinate magnitude, never below 1e-12.
  const double eps = 1e-12 * scale;
  std::vector<const Difference*> relevant;
  for (std::size_t i = 0; i < a.pieces.size(); ++i)
    for (std::size_t j = 0; j < b.pieces.size(); ++j)
      if (BoxGap(a.pieces[i].lo, a.pieces[i].hi, b.pieces[j].lo, b.pieces[j].hi) <= best)
        relevant.push_back(&_impl->DifferenceOf(i, j));
  // t counts as freeing when it lies at most eps deep in every relevant difference.
  const auto frees = [&](const Vec3& t) {
    for (const Difference* d : relevant)
      if (DepthIn(*d, t) > eps) return false;
    return true;
  };
  struct Candidate {
    Vec3 normal;
    double offset;
    std::size_t difference;
  };
  std::vector<Candidate> planes;
  for (std::size_t d = 0; d < relevant.size(); ++d)
    for (const Plane& p : relevant[d]->planes) planes.push_back({p.normal, p.offset, d});
  // Sorting by distance from the origin lets within() stop at the first plane farther than the
  // current best. The bound tightens as best shrinks.
  std::sort(planes.begin(), planes.end(),
            [](const Candidate& p, const Candidate& q) { return std::abs(p.offset) < std::abs(q.offset); });
  const auto consider = [&](const Vec3& t) {
    const double length = Norm(t);
    if (length < best && frees(t)) {
      best = length;
      bestMove = t;
    }
  };
  // The nearest point of the region outside every difference lies where one plane of each of at most three
  // differences meet (at most one plane per difference is active there), and its planes pass within `best` of the
  // origin.
  const auto within = [&](std::size_t k) { return k < planes.size() && std::abs(planes[k].offset) <= best; };
  for (std::size_t k = 0; within(k); ++k) {
    const Candidate& p = planes[k];
    // The foot of the perpendicular from the origin onto the plane, with length |offset|.
    consider({p.offset * p.normal[0], p.offset * p.normal[1], p.offset * p.normal[2]});
  }
  if (relevant.size() >= 2)
    for (std::size_t k = 0; within(k); ++k)
      for (std::size_t l = k + 1; within(l); ++l) {
        const Candidate& p = planes[k];
        const Candidate& q = planes[l];
        if (p.difference == q.difference) continue;
        const double c = Dot(p.normal, q.normal);
        // Nearly parallel planes have no usable intersection line.
        if (1 - c * c < 1e-12) continue;
        // Solves n_p·t = p.offset and n_q·t = q.offset for the point of the intersection line
        // nearest the origin. For perpendicular normals (c = 0) this gives alpha = p.offset and
        // beta = q.offset.
        const double alpha = (p.offset - c * q.offset) / (1 - c * c), beta = (q.offset - c * p.offset) / (1 - c * c);
        consider({alpha * p.normal[0] + beta * q.normal[0], alpha * p.normal[1] + beta * q.normal[1],
                  alpha * p.normal[2] + beta * q.normal[2]});
      }
  if (relevant.size() >= 3)
    for (std::size_t k = 0; within(k); ++k)
      for (std::size_t l = k + 1; within(l); ++l) {
        // Two planes of one difference cannot both be active at the optimum.
        if (planes[k].difference == planes[l].difference) continue;
        const Vec3 kl = Cross(planes[k].normal, planes[l].normal);
        for (std::size_t m = l + 1; within(m); ++m) {
          const Candidate& p = planes[k];
          const Candidate& q = planes[l];
          const Candidate& r = planes[m];
          if (r.difference == p.difference || r.difference == q.difference) continue;
          // The triple product n_r·(n_p×n_q); near zero means the three planes have no single
          // common point.
          const double det = Dot(r.normal, kl);
          if (std::abs(det) < 1e-12) continue;
          const Vec3 lm = Cross(q.normal, r.normal), mk = Cross(r.normal, p.normal);
          Vec3 t;
          // Three-plane intersection: t = (p·(n_q×n_r) + q·(n_r×n_p) + r·(n_p×n_q)) / det.
          for (int c = 0; c < 3; ++c) t[c] = (p.offset * lm[c] + q.offset * mk[c] + r.offset * kl[c]) / det;
          consider(t);
        }
      }
  Move move;
  move.length = best;
  // With a zero length, direction keeps its default value.
  if (best > 0)
    for (int c = 0; c < 3; ++c) move.direction[c] = bestMove[c] / best;
  return move;
}

// Deepest penetration over piece pairs whose boxes still overlap after the second solid moves by
// iTranslation. It is 0 when no pair overlaps or none is deeper than 0.
double SolidPair::OverlapAfter(const Vec3& iTranslation) {
  const auto& a = _impl->a;
  const auto& b = _impl->b;
  double deepest = 0;
  for (std::size_t i = 0; i < a.pieces.size(); ++i)
    for (std::size_t j = 0; j < b.pieces.size(); ++j)
      if (BoxesOverlap(a.pieces[i].lo, a.pieces[i].hi, b.pieces[j].lo, b.pieces[j].hi, iTranslation))
        deepest = std::max(deepest, DepthIn(_impl->DifferenceOf(i, j), iTranslation));
  return deepest;
}

// For each piece pair, finds the interval [lo, hi] of s where s·iDirection lies in the closed
// difference. Returns whether any pair has one, with oLength the largest hi (-infinity if none).
// For the difference [-1,1] along x and direction (1,0,0), the interval is [-1, 1] and oLength =
// 1.
bool SolidPair::LastMeetingAlong(const Vec3& iDirection, double& oLength) {
  bool meets = false;
  oLength = -kInfinity;
  for (std::size_t i = 0; i < _impl->a.pieces.size(); ++i)
    for (std::size_t j = 0; j < _impl->b.pieces.size(); ++j) {
      // The line s * u crosses the difference where every plane allows it.
      double lo = -kInfinity, hi = kInfinity;
      for (const Plane& p : _impl->DifferenceOf(i, j).planes) {
        const double along = Dot(p.normal, iDirection);
        // Each plane bounds s from above, from below, or, when parallel to the direction, either
        // excludes the line (offset < 0) or leaves it free.
        if (along > 0) hi = std::min(hi, p.offset / along);
        else if (along < 0) lo = std::max(lo, p.offset / along);
        else if (p.offset < 0) hi = -kInfinity;
      }
      if (lo <= hi) {
        meets = true;
        oLength = std::max(oLength, hi);
      }
    }
  return meets;
}

}  // namespace duvref
