// The overlap of two placed shapes whose surfaces meet.
#include "geometry/DUVOverlap.h"

#include "geometry/DUVDirections.h"
#include "geometry/DUVFlatHashSet.h"
#include "geometry/DUVOuterBox.h"
#include "geometry/DUVPatch.h"
#include "geometry/DUVPointInMesh.h"

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>

namespace duv_geometry {

namespace {

// At most this many distinct face normals are tried as directions to measure the overlap along.
const std::size_t kMaxNormalDirections = 24;

// Where the segment p0-p1, at signed distances d0 and d1 from the face's plane, meets the face (within tol): one
// point when it crosses, its ends when they lie on the face, the clipped part's two ends when it lies in the plane.
void SegmentFace(const Vec3& p0, const Vec3& p1, double d0, double d1, const Face& iFace, double tol,
                 std::vector<Vec3>& ioPoints) {
  if (std::abs(d0) <= tol && std::abs(d1) <= tol) {
    double lo = 0, hi = 1;
    for (int i = 0; i < 3 && lo <= hi; ++i) {
      const double f0 = iFace.inward[i].dot(p0 - iFace.v[i]), f1 = iFace.inward[i].dot(p1 - iFace.v[i]);
      if (f0 < -tol && f1 < -tol) return;
      if (f0 >= -tol && f1 >= -tol) continue;
      // One end is out by more than tol: cut where the segment crosses the edge itself.
      const double s = std::min(1.0, std::max(0.0, -f0 / (f1 - f0)));
      if (f0 < -tol) lo = std::max(lo, s);
      else hi = std::min(hi, s);
    }
    if (lo <= hi) {
      ioPoints.push_back(p0 + lo * (p1 - p0));
      ioPoints.push_back(p0 + hi * (p1 - p0));
    }
    return;
  }
  if (std::abs(d0) <= tol && iFace.Holds(p0, tol)) ioPoints.push_back(p0);
  if (std::abs(d1) <= tol && iFace.Holds(p1, tol)) ioPoints.push_back(p1);
  if ((d0 > tol && d1 < -tol) || (d0 < -tol && d1 > tol)) {
    const Vec3 q = p0 + (d0 / (d0 - d1)) * (p1 - p0);
    if (iFace.Holds(q, tol)) ioPoints.push_back(q);
  }
}

// Whether the segment p0-p1, at signed distances d0 and d1 from the face's plane, goes from well on one side to
// well on the other through a point well inside the face (more than tol from its edges).
bool PassesThrough(const Vec3& p0, const Vec3& p1, double d0, double d1, const Face& iFace, double tol) {
  if (!((d0 > tol && d1 < -tol) || (d0 < -tol && d1 > tol))) return false;
  return iFace.Holds(p0 + (d0 / (d0 - d1)) * (p1 - p0), -tol);
}

std::uint64_t EdgeKey(std::size_t u, std::size_t v) {
  return u < v ? (std::uint64_t(u) << 32 | v) : (std::uint64_t(v) << 32 | u);
}

// The edges of one mesh that faces of the other cut, each as EdgeKey; no key is ~0 (vertex numbers are below 2^31).
struct EdgeKeyTraits {
  static std::uint64_t Empty() { return ~std::uint64_t(0); }
  static std::size_t Hash(std::uint64_t iEdge) {
    const std::uint64_t h = iEdge * 0x9E3779B97F4A7C15ull;
    return static_cast<std::size_t>(h ^ (h >> 31));
  }
};
using EdgeSet = FlatHashSet<std::uint64_t, EdgeKeyTraits>;

// A point's cell in a grid of cells one tolerance wide; no point is far enough out to have the empty key.
using CellKey = std::array<long long, 3>;
struct CellKeyTraits {
  static CellKey Empty() {
    const long long far = std::numeric_limits<long long>::min();
    return {{far, far, far}};
  }
  static std::size_t Hash(const CellKey& k) {
    std::uint64_t h = static_cast<std::uint64_t>(k[0]) * 0x9E3779B97F4A7C15ull;
    h ^= static_cast<std::uint64_t>(k[1]) + 0x7F4A7C159E3779B9ull + (h << 6) + (h >> 2);
    h ^= static_cast<std::uint64_t>(k[2]) + 0x94D049BB133111EBull + (h << 6) + (h >> 2);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The points of an overlap, each kept once: points closer than the tolerance count as one (coincident faces give
// the same point over and over); the first added of those is kept, in the order added.
class DistinctPoints {
public:
  explicit DistinctPoints(double iTolerance) : _cell(iTolerance) {}
  void Add(const Vec3& p) {
    if (_cells.Insert(CellKey{{Nearest(p.x() / _cell), Nearest(p.y() / _cell), Nearest(p.z() / _cell)}}))
      points.push_back(p);
  }
  std::vector<Vec3> points;

private:
  double _cell;
  FlatHashSet<CellKey, CellKeyTraits> _cells;
};

// What the faces of two patches give where they meet: points of the overlap, the edges of each mesh that faces of
// the other cut, the normals of the faces that meet, and whether faces cross (rather than touch).
struct Crossings {
  explicit Crossings(double tol) : points(tol) {}
  DistinctPoints points;
  EdgeSet cutA, cutB;  // edges of a that meet faces of b, and the other way round
  DirectionSet normals;
  bool cross = false;
};

// Two faces near each other, fa of a's triangle ia and fb of b's triangle ib: where the edges of each meet the
// other face, into ioCrossings.
void MeetFaces(Face& fa, Face& fb, const std::array<int, 3>& ia, const std::array<int, 3>& ib, double tol,
               std::vector<Vec3>& ioFound, Crossings& ioCrossings) {
  fa.Prepare();
  fb.Prepare();
  if (fa.Collapsed() || fb.Collapsed()) return;  // a collapsed triangle bounds nothing
  // Distances of each triangle's vertices from the other's plane: all on one side, they cannot meet.
  double da[3], db[3];
  for (int i = 0; i < 3; ++i) {
    da[i] = fb.normal.dot(fa.v[i] - fb.v[0]);
    db[i] = fa.normal.dot(fb.v[i] - fa.v[0]);
  }
  if ((da[0] > tol && da[1] > tol && da[2] > tol) || (da[0] < -tol && da[1] < -tol && da[2] < -tol) ||
      (db[0] > tol && db[1] > tol && db[2] > tol) || (db[0] < -tol && db[1] < -tol && db[2] < -tol))
    return;
  fa.PrepareEdges();
  fb.PrepareEdges();
  bool meet = false;
  for (int i = 0; i < 3; ++i) {
    const int j = (i + 1) % 3;
    for (int side = 0; side < 2; ++side) {
      ioFound.clear();
      if (side == 0) SegmentFace(fa.v[i], fa.v[j], da[i], da[j], fb, tol, ioFound);
      else SegmentFace(fb.v[i], fb.v[j], db[i], db[j], fa, tol, ioFound);
      if (ioFound.empty()) continue;
      meet = true;
      (side == 0 ? ioCrossings.cutA : ioCrossings.cutB)
          .Insert(side == 0 ? EdgeKey(ia[i], ia[j]) : EdgeKey(ib[i], ib[j]));
      for (const Vec3& p : ioFound) ioCrossings.points.Add(p);
    }
  }
  if (!meet) return;
  // Faces that cross, rather than touch: an edge of one passes through the other well inside it.
  for (int i = 0; i < 3 && !ioCrossings.cross; ++i) {
    const int j = (i + 1) % 3;
    ioCrossings.cross = PassesThrough(fa.v[i], fa.v[j], da[i], da[j], fb, tol) ||
                        PassesThrough(fb.v[i], fb.v[j], db[i], db[j], fa, tol);
  }
  if (ioCrossings.normals.Size() < kMaxNormalDirections) ioCrossings.normals.Add(fa.normal);
  if (ioCrossings.normals.Size() < kMaxNormalDirections) ioCrossings.normals.Add(fb.normal);
}

// The vertices of iSelf's patch inside iOther (or on its surface), within the box lo..hi. Vertices joined by an
// edge that meets no face of iOther (iCut holds those that do) are on the same side of its surface, so one ray per
// connected group of vertices decides for the whole group.
// ioStrictly is set when a group lies inside, off the other's surface.
void VerticesInside(const Placed& iSelf, const Patch& iPatch, const Placed& iOther, const EdgeSet& iCut, const Vec3& lo,
                    const Vec3& hi, double tol, DistinctPoints& ioPoints, bool& ioStrictly) {
  // The patch's vertices, numbered in order of appearance (slot: mesh vertex -> that number).
  std::vector<int> slot(static_cast<std::size_t>(iSelf.bvh->num_vertices), -1);
  std::vector<int> ids;
  std::vector<Vec3> world;
  for (std::size_t p = 0; p < iPatch.triangles.size(); ++p)
    for (int k = 0; k < 3; ++k) {
      const int v = iSelf.Triangle(iPatch.triangles[p])[k];
      if (slot[v] >= 0) continue;
      slot[v] = static_cast<int>(ids.size());
      ids.push_back(v);
      world.push_back(iPatch.faces[p].v[k]);
    }
  std::vector<char> pending(ids.size(), 0);
  for (std::size_t i = 0; i < ids.size(); ++i)
    pending[i] = !((world[i].array() < lo.array()).any() || (world[i].array() > hi.array()).any());
  // A group with a vertex out of the other's outer box is outside the other: no ray is cast for it.
  const OuterBox otherBox(iOther, tol);
  std::vector<std::size_t> group, stack;
  for (std::size_t seed = 0; seed < ids.size(); ++seed) {
    if (!pending[seed]) continue;
    group.clear();
    stack.assign(1, seed);
    pending[seed] = 0;
    bool outside = false;
    while (!stack.empty()) {
      const std::size_t i = stack.back();
      stack.pop_back();
      group.push_back(i);
      outside = outside || otherBox.Beyond(world[i]) != 0;
      const int v = ids[i];
      for (int k = iSelf.hierarchy->start[v]; k < iSelf.hierarchy->start[v + 1]; ++k) {
        const int u = iSelf.hierarchy->neighbours[k];
        if (slot[u] < 0) continue;
        const auto j = static_cast<std::size_t>(slot[u]);
        const std::uint64_t edge = EdgeKey(static_cast<std::size_t>(u), static_cast<std::size_t>(v));
        if (!pending[j] || iCut.Holds(edge)) continue;
        pending[j] = 0;
        stack.push_back(j);
      }
    }
    if (outside) continue;
    const Side side = Classify(world[seed], iOther, tol);
    if (side == Side::Outside) continue;
    ioStrictly = ioStrictly || side == Side::Inside;
    for (std::size_t i : group) ioPoints.Add(world[i]);
  }
}

// Whether the middle of iPoints lies inside both a and b: surfaces that meet only where they touch, such as flush
// faces all round, may still bound a volume they share (boxes with flush sides, one pushed into the other).
bool MiddleInBoth(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, double tol) {
  Vec3 mean = Vec3::Zero();
  for (const Vec3& p : iPoints) mean += p;
  mean /= static_cast<double>(iPoints.size());
  return Classify(mean, a, tol) == Side::Inside && Classify(mean, b, tol) == Side::Inside;
}

// The smallest width of iPoints over the unit vectors iDirections.
double Thickness(const std::vector<Vec3>& iPoints, const std::vector<Vec3>& iDirections) {
  // The points coordinate by coordinate, so that each direction's projections are taken a few at a time.
  const auto count = static_cast<Eigen::Index>(iPoints.size());
  Eigen::ArrayXd xs(count), ys(count), zs(count), along(count);
  for (Eigen::Index i = 0; i < count; ++i) {
    xs[i] = iPoints[static_cast<std::size_t>(i)].x();
    ys[i] = iPoints[static_cast<std::size_t>(i)].y();
    zs[i] = iPoints[static_cast<std::size_t>(i)].z();
  }
  double thickness = std::numeric_limits<double>::infinity();
  for (const Vec3& n : iDirections) {
    along = n.x() * xs + n.y() * ys + n.z() * zs;
    thickness = std::min(thickness, along.maxCoeff() - along.minCoeff());
  }
  return thickness;
}

}  // namespace

Overlap OverlapOf(const Placed& a, const Placed& b, double tol) {
  Overlap result;
  // The triangles of each near the common part of the boxes, and where those near each other meet.
  const Vec3 lo = a.lo.cwiseMax(b.lo) - Vec3::Constant(tol), hi = a.hi.cwiseMin(b.hi) + Vec3::Constant(tol);
  Patch pa = TrianglesInBox(a, lo, hi, b, tol), pb = TrianglesInBox(b, lo, hi, a, tol);
  Crossings crossings(tol);
  std::vector<Vec3> found;  // what one segment test found
  for (const auto& near : NearTriangles(pa, pb, lo, hi, tol))
    MeetFaces(pa.faces[near.first], pb.faces[near.second], a.Triangle(pa.triangles[near.first]),
              b.Triangle(pb.triangles[near.second]), tol, found, crossings);
  result.volume = crossings.cross;
  // The vertices of each inside the other.
  VerticesInside(a, pa, b, crossings.cutA, lo, hi, tol, crossings.points, result.volume);
  VerticesInside(b, pb, a, crossings.cutB, lo, hi, tol, crossings.points, result.volume);
  result.points = std::move(crossings.points.points);
  if (result.points.empty()) return result;
  if (!result.volume) result.volume = MiddleInBoth(a, b, result.points, tol);
  // Measured along the normals of the faces that meet and the fixed directions.
  DirectionSet& directions = crossings.normals;
  directions.AddFixed(a, b, result.points);
  result.directions = directions.Units();
  result.thickness = result.volume ? Thickness(result.points, result.directions) : 0.0;
  return result;
}

}  // namespace duv_geometry
