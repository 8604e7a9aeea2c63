// The penetration depth of two placed shapes that clash: the exact search for two convex shapes, candidate moves
// checked to free them for the others.
#include "geometry/DUVOverlapDepth.h"

#include "geometry/DUVExtent.h"
#include "geometry/DUVNesting.h"
#include "geometry/DUVOverlap.h"
#include "geometry/DUVProximity.h"

#include <fcl/narrowphase/collision.h>

#include <algorithm>
#include <array>
#include <limits>
#include <tuple>
#include <utility>

namespace duv_geometry {

namespace {

// A move of b: its length and unit direction.
struct Move {
  double length = std::numeric_limits<double>::infinity();
  Vec3 direction = Vec3::UnitZ();
};

// ---------------------------------------------------------------------------------------------------------------
// Two convex shapes.

// Where the search for the nearest face of two convex shapes' difference body starts: the direction FCL's
// expanding polytope gives (from a towards b: the way b leaves), and the contact point it gives with it in
// *oContact when asked; false when it gives none.
bool NearestFaceStart(const Placed& a, const Placed& b, Vec3& oDirection, Vec3* oContact) {
  fcl::CollisionRequestd request(1, true);
  request.gjk_solver_type = fcl::GST_LIBCCD;
  fcl::CollisionResultd result;
  fcl::collide(a.hierarchy->convex.get(), a.Motion(), b.hierarchy->convex.get(), b.Motion(), request, result);
  if (result.numContacts() == 0) return false;
  const Vec3 normal = result.getContact(0).normal;
  if (!normal.allFinite() || !(normal.norm() > 0.5)) return false;
  oDirection = normal.normalized();
  if (oContact) *oContact = result.getContact(0).pos;
  return true;
}

// The vertices of a convex mesh as far along iSign * n as iLevel (within iTie), at most 8: iFrom, the one found by
// climbing, and those as far among its corners (a polytope of few corners: the vertices inside its flat faces add
// nothing) or joined to it through vertices as far.
void TouchingVertices(const std::vector<Vec3>& iPoints, const Hierarchy& iHierarchy, int iFrom, const Vec3& n,
                      double iSign, double iLevel, double iTie, std::vector<int>& oVertices) {
  oVertices.assign(1, iFrom);
  if (iHierarchy.FewCorners()) {
    for (int w : iHierarchy.corners)
      if (w != iFrom && iSign * n.dot(iPoints[w]) >= iSign * iLevel - iTie && oVertices.size() < 8)
        oVertices.push_back(w);
    return;
  }
  for (std::size_t i = 0; i < oVertices.size() && oVertices.size() < 8; ++i)
    for (int k = iHierarchy.start[oVertices[i]]; k < iHierarchy.start[oVertices[i] + 1]; ++k) {
      const int w = iHierarchy.neighbours[k];
      if (iSign * n.dot(iPoints[w]) >= iSign * iLevel - iTie &&
          std::find(oVertices.begin(), oVertices.end(), w) == oVertices.end() && oVertices.size() < 8)
        oVertices.push_back(w);
    }
}

// The normals of the faces of a placed convex mesh (world vertices iPoints) around the vertices iVertices, unscaled
// and wound either way, appended to ioNormals.
void AddFaceNormals(const Placed& iMesh, const std::vector<Vec3>& iPoints, const std::vector<int>& iVertices,
                    std::vector<Vec3>& ioNormals) {
  const Hierarchy& h = *iMesh.hierarchy;
  for (int v : iVertices)
    for (int k = h.faceStart[v]; k < h.faceStart[v + 1]; ++k) {
      const std::array<int, 3>& t = iMesh.Triangle(h.faces[k]);
      ioNormals.push_back(Vec3((iPoints[t[1]] - iPoints[t[0]]).cross(iPoints[t[2]] - iPoints[t[0]])));
    }
}

// The normals of the planes spanned by an edge of a at one of iVerticesA and an edge of b at one of iVerticesB
// (those of one vertex of each alone miss the nearest face where several vertices are as far), appended to
// ioNormals.
void AddEdgePlaneNormals(const Placed& a, const std::vector<Vec3>& iA, const std::vector<int>& iVerticesA,
                         const Placed& b, const std::vector<Vec3>& iB, const std::vector<int>& iVerticesB,
                         std::vector<Vec3>& ioNormals) {
  for (int va : iVerticesA)
    for (int i = a.hierarchy->start[va]; i < a.hierarchy->start[va + 1]; ++i) {
      const Vec3 ea = iA[a.hierarchy->neighbours[i]] - iA[va];
      for (int vb : iVerticesB)
        for (int j = b.hierarchy->start[vb]; j < b.hierarchy->start[vb + 1]; ++j)
          ioNormals.push_back(ea.cross(iB[b.hierarchy->neighbours[j]] - iB[vb]));
    }
}

// ioVectors as unit vectors the way n points, each once (the triangles of a flat face share one normal), sorted;
// those too short or at right angles to n go.
void UnitsAlong(const Vec3& n, std::vector<Vec3>& ioVectors) {
  std::size_t kept = 0;
  for (const Vec3& c : ioVectors) {
    const double length = c.norm();
    if (!(length > 1e-300) || c.dot(n) == 0) continue;
    ioVectors[kept++] = c.dot(n) > 0 ? Vec3(c / length) : Vec3(-c / length);
  }
  ioVectors.resize(kept);
  std::sort(ioVectors.begin(), ioVectors.end(),
            [](const Vec3& x, const Vec3& y) { return std::tie(x.x(), x.y(), x.z()) < std::tie(y.x(), y.y(), y.z()); });
  ioVectors.erase(std::unique(ioVectors.begin(), ioVectors.end(),
                              [](const Vec3& x, const Vec3& y) { return (x - y).cwiseAbs().maxCoeff() < 1e-12; }),
                  ioVectors.end());
}

// The exact shortest translation of two convex shapes: the nearest face of their difference body (a minus b) to
// the origin. From a direction near it, the faces around the touching features are searched until none is nearer:
// the faces of a around its vertices farthest along n, those of b around its vertices farthest against n, and the
// planes spanned by an edge of each.
double ConvexDepth(const Placed& a, const Placed& b, const Extent& iExtentA, const Extent& iExtentB,
                   Vec3& ioDirection) {
  const std::vector<Vec3>&iA = iExtentA.Points(), &iB = iExtentB.Points();
  Vec3 n = ioDirection;
  double best = PlaneSeparation(iExtentA, iExtentB, n);
  const double scale = std::max(1.0, std::max((a.hi - a.lo).maxCoeff(), (b.hi - b.lo).maxCoeff()));
  const double tie = 1e-9 * scale;
  std::vector<int> sa, sb;
  std::vector<Vec3> candidates;
  for (int round = 0; round < 32; ++round) {
    // The vertices farthest along n (a) and against it (b): around the one found by climbing, those as far.
    const double high = iExtentA.Max(n), low = iExtentB.Min(n);
    TouchingVertices(iA, *a.hierarchy, iExtentA.Last(), n, 1.0, high, tie, sa);
    TouchingVertices(iB, *b.hierarchy, iExtentB.Last(), n, -1.0, low, tie, sb);
    candidates.clear();
    AddFaceNormals(a, iA, sa, candidates);
    AddFaceNormals(b, iB, sb, candidates);
    AddEdgePlaneNormals(a, iA, sa, b, iB, sb, candidates);
    UnitsAlong(n, candidates);
    Vec3 next = n;
    double nextBest = best;
    for (const Vec3& unit : candidates) {
      const double t = PlaneSeparation(iExtentA, iExtentB, unit);
      if (t < nextBest - 1e-15 * scale) {
        nextBest = t;
        next = unit;
      }
    }
    if (next == n) break;
    n = next;
    best = nextBest;
  }
  ioDirection = n;
  return best;
}

// The exact depth of two convex shapes, improving on ioBest (the best of the given directions). The search goes
// from face to neighbouring face and can stop at a face nearer than its neighbours but not the nearest (a box has
// one such face per side): it starts from the polytope's direction, and again from the best of the given
// directions when that alone is already nearer than where the first search stopped.
void SearchConvex(const Placed& a, const Placed& b, const Extent& iExtentA, const Extent& iExtentB, Move& ioBest,
                  Vec3* oContact) {
  const Move swept = ioBest;
  Vec3 n = Vec3::UnitZ();
  if (NearestFaceStart(a, b, n, oContact)) {
    const double exact = ConvexDepth(a, b, iExtentA, iExtentB, n);
    if (exact < ioBest.length) ioBest = Move{exact, n};
  }
  if (swept.length <= ioBest.length) {
    Vec3 start = swept.direction;
    const double exact = ConvexDepth(a, b, iExtentA, iExtentB, start);
    if (exact < ioBest.length) ioBest = Move{exact, start};
  }
}

// ---------------------------------------------------------------------------------------------------------------
// Other shapes: candidate moves.

// Whether moving b by iShift leaves the two shapes apart or touching (overlapping by no more than tol) with neither
// inside the other.
bool Frees(const Placed& a, const Placed& b, const Vec3& iShift, double tol) {
  Placed moved = b;
  moved.translation += iShift;
  moved.lo += iShift;
  moved.hi += iShift;
  if (Gap(a, moved) > tol) return true;
  if (Collide(a, moved) && OverlapOf(a, moved, tol).thickness > tol) return false;
  return NestingOf(moved, a, tol).inside == 0 && NestingOf(a, moved, tol).inside == 0;
}

// At most this many levels of the known points along a direction give candidate moves.
const std::size_t kMaxLevels = 16;

// Candidate moves along the unit vector n that may free an overlap whose known points are iPoints: the distances
// from each level of the points along n (rounded to tol) to their lowest and highest level, at most kMaxLevels
// levels spread over them. The whole width is one of them; the others help where the points gather in several
// places, such as an overlap beside faces that only touch.
void AddCandidateMoves(const std::vector<Vec3>& iPoints, const Vec3& n, double tol, std::vector<Move>& ioMoves) {
  std::vector<double> levels;
  levels.reserve(iPoints.size());
  for (const Vec3& p : iPoints) levels.push_back(n.dot(p));
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end(), [&](double x, double y) { return y - x <= tol; }),
               levels.end());
  if (levels.empty()) return;
  const double low = levels.front(), high = levels.back();
  const std::size_t count = levels.size(), kept = std::min(count, kMaxLevels);
  for (std::size_t k = 0; k < kept; ++k) {
    const double level = levels[kept == 1 ? 0 : k * (count - 1) / (kept - 1)];
    if (level - low > tol) ioMoves.push_back(Move{level - low, n});     // the part below the level leaves
    if (high - level > tol) ioMoves.push_back(Move{high - level, -n});  // the part above it leaves the other way
  }
}

// The shortest candidate move shorter than ioBest that frees the two shapes, if any, into ioBest.
void TryCandidateMoves(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints,
                       const std::vector<Vec3>& iDirections, double tol, Move& ioBest) {
  std::vector<Move> moves;
  for (const Vec3& n : iDirections) AddCandidateMoves(iPoints, n, tol, moves);
  std::stable_sort(moves.begin(), moves.end(), [](const Move& x, const Move& y) { return x.length < y.length; });
  // Shortest first: the first that frees them is the shortest that does.
  for (const Move& move : moves) {
    if (move.length >= ioBest.length) break;
    if (Frees(a, b, move.length * move.direction, tol)) {
      ioBest = move;
      break;
    }
  }
}

// The shortest plane separation along iDirections, each both ways.
Move ShortestSeparation(const Extent& iExtentA, const Extent& iExtentB, const std::vector<Vec3>& iDirections) {
  Move best;
  for (const Vec3& n : iDirections)
    for (const Vec3& way : {n, Vec3(-n)}) {
      const double separation = PlaneSeparation(iExtentA, iExtentB, way);
      if (separation < best.length) best = Move{separation, way};
    }
  return best;
}

}  // namespace

double Depth(const Placed& a, const Placed& b, const std::vector<Vec3>& iPoints, const std::vector<Vec3>& iDirections,
             double tol, Vec3& oDirection, Vec3* oContact) {
  const Extent worldA(a), worldB(b);
  Move best = ShortestSeparation(worldA, worldB, iDirections);
  if (a.hierarchy->convex && b.hierarchy->convex) SearchConvex(a, b, worldA, worldB, best, oContact);
  else TryCandidateMoves(a, b, iPoints, iDirections, tol, best);
  oDirection = best.direction;
  return std::max(0.0, best.length);
}

}  // namespace duv_geometry
