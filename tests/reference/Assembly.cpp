/*
 * Builds seeded random assemblies from one Random stream, drawn in a fixed order, so a seed always
 * rebuilds the same assembly, and any added or reordered draw changes everything after it.
 * RandomBody makes one closed mesh together with the convex pieces that fill it; RandomShape sets
 * one to three bodies in a row, and Finish centres the shape and rounds it to single precision.
 * MakeAssembly places products one by one: the first freely, and each later one relative to an
 * earlier anchor. It nests the product inside a convex piece of the anchor, or slides it along a
 * direction to the last contact the exact reference finds, then offsets it by the chosen relation.
 */
#include "Assembly.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <memory>
#include <utility>

namespace duvref {

namespace {

const double kPi = 3.14159265358979323846;

// Four significant digits, for descriptions only; for example, 0.123456 prints as "0.1235".
std::string Number(double iValue) {
  char text[32];
  std::snprintf(text, sizeof text, "%.4g", iValue);
  return text;
}

std::string Vector(const Vec3& v) { return "(" + Number(v[0]) + ", " + Number(v[1]) + ", " + Number(v[2]) + ")"; }

double Dot(const Vec3& a, const Vec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// ---------------------------------------------------------------------------------------------------------------
// Shapes

Body ConvexBody(duvtest::Mesh iMesh) {
  // The whole vertex set is the body's single convex piece. It is copied before the mesh is moved
  // out of iMesh, so these two lines cannot be swapped.
  Body body;
  body.pieces.push_back(iMesh.vertices);
  body.mesh = std::move(iMesh);
  return body;
}

std::vector<Vec3> BoxCorners(const Vec3& lo, const Vec3& hi) { return duvtest::BoxMesh(lo, hi).vertices; }

// One body of a random kind (0 box, 1 sphere, 2 cylinder, 3 L-bracket) about `scale` across, in its own frame.
Body RandomBody(Random& r, int iKind, double scale, std::string& oWhat) {
  // Below(n) yields 0 to n-1, so spheres get 4, 6 or 8 rings and cylinders 6 to 16 sides, always
  // even. Box half-extents of 0.15 to 0.5 of scale give sides 0.3 to 1.0 of scale.
  switch (iKind) {
    case 0: {
      const Vec3 half{{r.Uniform(0.15, 0.5) * scale, r.Uniform(0.15, 0.5) * scale, r.Uniform(0.15, 0.5) * scale}};
      oWhat = "box " + Number(2 * half[0]) + " x " + Number(2 * half[1]) + " x " + Number(2 * half[2]);
      return ConvexBody(duvtest::BoxMesh({-half[0], -half[1], -half[2]}, half));
    }
    case 1: {
      const double radius = r.Uniform(0.35, 0.6) * scale;
      const int rings = 4 + 2 * r.Below(3);
      oWhat = "sphere r " + Number(radius) + " (" + std::to_string(rings) + " rings)";
      return ConvexBody(duvtest::SphereMesh(radius, rings, 2 * rings));
    }
    case 2: {
      const double radius = r.Uniform(0.2, 0.5) * scale, height = r.Uniform(0.3, 1.0) * scale;
      const int sides = 6 + 2 * r.Below(6);
      oWhat = "cylinder r " + Number(radius) + " h " + Number(height) + " (" + std::to_string(sides) + " sides)";
      return ConvexBody(duvtest::CylinderMesh(radius, height, sides));
    }
    default: {
      const double a = r.Uniform(0.6, 1.0) * scale, b = r.Uniform(0.6, 1.0) * scale;
      // t is at most 0.4 of the shorter leg, so both legs are longer than they are thick. The two
      // box pieces meet along the plane y = t without overlapping, and together they fill the L.
      const double t = r.Uniform(0.15, 0.4) * std::min(a, b), w = r.Uniform(0.3, 1.0) * scale;
      oWhat = "L-bracket " + Number(a) + " x " + Number(b) + " legs " + Number(t) + " wide " + Number(w);
      Body body;
      body.mesh = duvtest::LBracketMesh(a, b, t, w);
      body.pieces = {BoxCorners({0, 0, 0}, {a, t, w}), BoxCorners({0, t, 0}, {t, b, w})};
      return body;
    }
  }
}

// The mesh and every piece get the same offset, so the pieces keep filling the body.
void Move(Body& ioBody, const Vec3& iOffset) {
  ioBody.mesh = duvtest::Translated(std::move(ioBody.mesh), iOffset);
  for (auto& piece : ioBody.pieces)
    for (Vec3& p : piece)
      for (int k = 0; k < 3; ++k) p[k] += iOffset[k];
}

// Only mesh vertices count, not pieces. With no vertices, lo stays at DBL_MAX and hi at -DBL_MAX.
void BoxOf(const std::vector<Body>& iBodies, Vec3& oLo, Vec3& oHi) {
  oLo = {DBL_MAX, DBL_MAX, DBL_MAX};
  oHi = {-DBL_MAX, -DBL_MAX, -DBL_MAX};
  for (const Body& body : iBodies)
    for (const Vec3& p : body.mesh.vertices)
      for (int k = 0; k < 3; ++k) {
        oLo[k] = std::min(oLo[k], p[k]);
        oHi[k] = std::max(oHi[k], p[k]);
      }
}

// The shape centred on its box, every coordinate rounded to single precision (the same value gives the same
// rounding, so pieces still fill their bodies).
LocalShape Finish(std::string iWhat, std::vector<Body> iBodies) {
  Vec3 lo, hi;
  BoxOf(iBodies, lo, hi);
  // The centre is subtracted before rounding, so the float values sit about the origin. For
  // example, x = 1.1 with centre 0.1 is held as float(1.0).
  const Vec3 centre{{(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2}};
  const auto round = [&](Vec3& p) {
    for (int k = 0; k < 3; ++k) p[k] = static_cast<double>(static_cast<float>(p[k] - centre[k]));
  };
  for (Body& body : iBodies) {
    for (Vec3& p : body.mesh.vertices) round(p);
    for (auto& piece : body.pieces)
      for (Vec3& p : piece) round(p);
  }
  LocalShape shape;
  shape.what = std::move(iWhat);
  shape.bodies = std::move(iBodies);
  return shape;
}

// A shape about `scale` across: one body, or (iMulti) two or three bodies in a row with gaps between them.
LocalShape RandomShape(Random& r, double scale, bool iMulti) {
  if (!iMulti) {
    std::string what;
    Body body = RandomBody(r, r.Below(4), scale, what);
    return Finish(what, {std::move(body)});
  }
  // Two or three bodies, each 0.35 to 0.55 of scale. Each body's low x is set at the cursor, and
  // its y and z are centred with up to 0.2 of scale of jitter. For example, a first body 0.4 wide
  // with a gap of 0.2 starts the second at x = 0.6.
  const int count = 2 + r.Below(2);
  std::vector<Body> bodies;
  std::string what = std::to_string(count) + " bodies:";
  double cursor = 0;
  for (int k = 0; k < count; ++k) {
    std::string part;
    Body body = RandomBody(r, r.Below(4), scale * r.Uniform(0.35, 0.55), part);
    Vec3 lo, hi;
    // The braces copy the body into a temporary vector, since BoxOf takes a list of bodies.
    BoxOf({body}, lo, hi);
    const Vec3 offset{{cursor - lo[0], r.Uniform(-0.2, 0.2) * scale - (lo[1] + hi[1]) / 2,
                       r.Uniform(-0.2, 0.2) * scale - (lo[2] + hi[2]) / 2}};
    Move(body, offset);
    cursor += hi[0] - lo[0] + r.Uniform(0.1, 0.5) * scale;
    what += (k ? "; " : " ") + part + " at " + Vector(offset);
    bodies.push_back(std::move(body));
  }
  return Finish(what, std::move(bodies));
}

// ---------------------------------------------------------------------------------------------------------------
// Placements

using Matrix = std::array<std::array<double, 3>, 3>;  // [row][column]

Matrix RandomRotation(Random& r) {
  // A uniform unit quaternion.
  const double u1 = r.Uniform(), u2 = r.Uniform(), u3 = r.Uniform();
  // (1 - u1) + u1 = 1, so x, y, z and w form a unit quaternion, and the matrix below is a proper
  // rotation, stored [row][column].
  const double x = std::sqrt(1 - u1) * std::sin(2 * kPi * u2), y = std::sqrt(1 - u1) * std::cos(2 * kPi * u2);
  const double z = std::sqrt(u1) * std::sin(2 * kPi * u3), w = std::sqrt(u1) * std::cos(2 * kPi * u3);
  return {{{{1 - 2 * (y * y + z * z), 2 * (x * y - z * w), 2 * (x * z + y * w)}},
           {{2 * (x * y + z * w), 1 - 2 * (x * x + z * z), 2 * (y * z - x * w)}},
           {{2 * (x * z - y * w), 2 * (y * z + x * w), 1 - 2 * (x * x + y * y)}}}};
}

// One of the 24 turns that map the axes onto the axes.
Matrix QuarterTurn(Random& r) {
  int axes[3] = {0, 1, 2};
  // A shuffle of the three axes (k = 2 draws from 3 places, k = 1 from 2) gives six permutations,
  // and each column's sign is drawn, for 48 signed permutations.
  for (int k = 2; k > 0; --k) std::swap(axes[k], axes[r.Below(k + 1)]);
  Matrix m{};
  for (int c = 0; c < 3; ++c) m[axes[c]][c] = r.Chance(0.5) ? 1 : -1;
  const double det = m[0][0] * (m[1][1] * m[2][2] - m[1][2] * m[2][1]) -
                     m[0][1] * (m[1][0] * m[2][2] - m[1][2] * m[2][0]) +
                     m[0][2] * (m[1][0] * m[2][1] - m[1][1] * m[2][0]);
  // Negating the third column turns the 24 reflections into rotations, so det is +1. For example,
  // axes {1, 0, 2} with all signs + swaps x and y, giving det -1 and a flipped z column.
  if (det < 0)
    for (int row = 0; row < 3; ++row) m[row][2] = -m[row][2];
  return m;
}

Placement MakePlacement(const Matrix& iRotation, const Vec3& iTranslation) {
  // The column-major layout of the header: p[0..2] hold the image of the x axis, p[3..5] y,
  // p[6..8] z, and p[9..11] the translation.
  Placement p{};
  for (int c = 0; c < 3; ++c)
    for (int row = 0; row < 3; ++row) p[3 * c + row] = iRotation[row][c];
  for (int k = 0; k < 3; ++k) p[9 + k] = iTranslation[k];
  return p;
}

Vec3 Turn(const Matrix& m, const Vec3& v) { return {Dot(m[0], v), Dot(m[1], v), Dot(m[2], v)}; }

Vec3 RandomDirection(Random& r) {
  // Uniform on the unit sphere: z uniform in [-1, 1] and s = sqrt(1 - z²), so the length is 1.
  const double z = r.Uniform(-1, 1), phi = r.Uniform(0, 2 * kPi), s = std::sqrt(1 - z * z);
  return {s * std::cos(phi), s * std::sin(phi), z};
}

Vec3 Plus(const Vec3& a, double s, const Vec3& u) { return {a[0] + s * u[0], a[1] + s * u[1], a[2] + s * u[2]}; }

// The average of a piece's vertices, used as the piece's centroid.
Vec3 Mean(const std::vector<Vec3>& iPoints) {
  Vec3 sum{{0, 0, 0}};
  for (const Vec3& p : iPoints)
    for (int k = 0; k < 3; ++k) sum[k] += p[k];
  for (double& c : sum) c /= static_cast<double>(iPoints.size());
  return sum;
}

// Offsets near a threshold, in tolerances: inside, at and outside the band of two tolerances around it.
const double kTolSteps[] = {0.25, 0.5, 1, 1.5, 2.5, 4, 8, 30, 1000};

double TolOffset(Random& r, double tol, bool iSigned) {
  // One of the nine multiples, negated half the time when iSigned.
  const double step = kTolSteps[r.Below(static_cast<int>(sizeof kTolSteps / sizeof kTolSteps[0]))] * tol;
  return iSigned && r.Chance(0.5) ? -step : step;
}

enum class Relation { Free, Touch, Near, Cross, Contact, Nest, NestOneBody, Apart };

// Touch 15%, Near 22%, Cross 15%, Contact 10% (Near when the contact distance is 0), Nest 20%,
// NestOneBody 6%, Apart 7%, Free 5%.
Relation PickRelation(Random& r, bool iContacts) {
  const double x = r.Uniform();
  if (x < 0.15) return Relation::Touch;
  if (x < 0.37) return Relation::Near;
  if (x < 0.52) return Relation::Cross;
  if (x < 0.62) return iContacts ? Relation::Contact : Relation::Near;
  if (x < 0.82) return Relation::Nest;
  if (x < 0.88) return Relation::NestOneBody;
  if (x < 0.95) return Relation::Apart;
  return Relation::Free;
}

}  // namespace

// ---------------------------------------------------------------------------------------------------------------

std::uint64_t AssemblySeed(std::uint64_t iRunSeed, std::uint64_t iIndex) {
  // Index + 1 keeps index 0 from leaving the run seed unmixed. The odd multiplier and three
  // xor-shift-multiply rounds give neighbouring indices unrelated seeds, and unsigned wrap-around
  // is well defined.
  std::uint64_t x = iRunSeed + 0x9E3779B97F4A7C15ull * (iIndex + 1);
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

duvtest::Mesh LocalShape::Mesh() const {
  std::vector<duvtest::Mesh> meshes;
  for (const Body& body : bodies) meshes.push_back(body.mesh);
  return duvtest::Concatenated(meshes);
}

// R*p + T in column layout: for example, x' = c0*p0 + c3*p1 + c6*p2 + c9.
Vec3 Apply(const Placement& c, const Vec3& p) {
  return {c[0] * p[0] + c[3] * p[1] + c[6] * p[2] + c[9], c[1] * p[0] + c[4] * p[1] + c[7] * p[2] + c[10],
          c[2] * p[0] + c[5] * p[1] + c[8] * p[2] + c[11]};
}

std::vector<Body> Placed(const LocalShape& iShape, const Placement& iPlacement) {
  // Works on a copy, so the local shape keeps its own frame. Mesh vertices and pieces both move,
  // so the pieces stay inside their bodies.
  std::vector<Body> bodies = iShape.bodies;
  for (Body& body : bodies) {
    for (Vec3& p : body.mesh.vertices) p = Apply(iPlacement, p);
    for (auto& piece : body.pieces)
      for (Vec3& p : piece) p = Apply(iPlacement, p);
  }
  return bodies;
}

// Places the local box rather than the vertices: the box centre goes through R and T, and each
// half-extent is weighted by |R|. For example, a box [-1, 1]³ with identity R and T = (10, 0, 0)
// gives centre 10 and reach 1 on x, so the result is 11.
double PlacedBoxMaxAbs(const LocalShape& iShape, const Placement& c) {
  Vec3 lo, hi;
  BoxOf(iShape.bodies, lo, hi);
  double maxAbs = 0;
  for (int row = 0; row < 3; ++row) {
    double centre = c[9 + row], reach = 0;
    for (int col = 0; col < 3; ++col) {
      centre += c[3 * col + row] * (lo[col] + hi[col]) / 2;
      reach += std::abs(c[3 * col + row]) * (hi[col] - lo[col]) / 2;
    }
    maxAbs = std::max({maxAbs, std::abs(centre - reach), std::abs(centre + reach)});
  }
  return maxAbs;
}

// 4 FLT_EPSILON is about 4.77e-7, so the floor of 1e-6 holds up to about 2.1 in magnitude. A
// coordinate of 11 gives about 5.2e-6.
double Tolerance(double iMaxAbs) { return std::max(1e-6, 4.0 * FLT_EPSILON * iMaxAbs); }

Assembly MakeAssembly(std::uint64_t iSeed, int iProducts) {
  Random r(iSeed);
  Assembly assembly;
  const double distances[] = {0.0, 0.05, 0.3, 1.0};
  // A distance of 0 turns every Contact pick into Near.
  assembly.distance = distances[r.Below(4)];
  // Now and then far from the origin, where the tolerance grows with the coordinates.
  const Vec3 origin =
      r.Chance(0.1) ? Vec3{{r.Uniform(-3000, 3000), r.Uniform(-3000, 3000), r.Uniform(-3000, 3000)}} : Vec3{{0, 0, 0}};
  // Applies to the whole assembly; otherwise each product still takes quarter turns 20% of the
  // time.
  const bool quarterTurns = r.Chance(0.3);
  std::vector<bool> quarter;
  std::vector<std::unique_ptr<Solid>> solids;

  for (int k = 0; k < iProducts; ++k) {
    AssemblyProduct product;
    product.id = "P" + std::to_string(k);
    const bool turnQuarter = quarterTurns || r.Chance(0.2);
    const Matrix rotation = turnQuarter ? QuarterTurn(r) : RandomRotation(r);
    // The first product has no anchor; every later one is set against a random earlier product.
    Relation relation = k == 0 ? Relation::Free : PickRelation(r, assembly.distance > 0);
    const int anchor = k == 0 ? 0 : r.Below(k);
    const AssemblyProduct* other = k == 0 ? nullptr : &assembly.products[anchor];
    Vec3 u = RandomDirection(r);
    // When this product and its anchor both use quarter turns, 70% of the time u is a signed axis,
    // so faces meet face to face.
    if (turnQuarter && k > 0 && quarter[anchor] && r.Chance(0.7)) {
      u = {0, 0, 0};
      u[r.Below(3)] = r.Chance(0.5) ? 1 : -1;
    }

    // Nesting: into a convex piece of the anchor, the new shape made small enough to fit about the piece's centroid;
    // not when it would be under a hundred tolerances across (single precision could not hold its shape there).
    std::vector<Vec3> piece;
    std::vector<Plane> planes;
    Vec3 centroid{{0, 0, 0}};
    double scale = 0;
    const double smallest = k == 0 ? 0.0 : 100 * Tolerance(PlacedBoxMaxAbs(other->shape, other->position));
    if (relation == Relation::Nest || relation == Relation::NestOneBody) {
      std::vector<std::vector<Vec3>> pieces;
      for (const Body& body : Placed(other->shape, other->position))
        for (const auto& p : body.pieces) pieces.push_back(p);
      piece = pieces[static_cast<std::size_t>(r.Below(static_cast<int>(pieces.size())))];
      planes = ConvexHullPlanes(piece);
      centroid = Mean(piece);
      double inradius = DBL_MAX;
      // The smallest gap, offset minus normal·centroid, over the hull's planes bounds how large a
      // shape can sit about the centroid.
      for (const Plane& p : planes) inradius = std::min(inradius, p.offset - Dot(p.normal, centroid));
      scale = inradius * r.Uniform(0.3, 0.7) * (relation == Relation::NestOneBody ? 1.5 : 1.0);
      // Too small to be held in single precision, so the product is placed by touching instead,
      // through the other branch.
      if (scale < smallest) relation = Relation::Touch;
    }

    if (relation == Relation::Nest || relation == Relation::NestOneBody) {
      const bool one = relation == Relation::NestOneBody;
      for (int attempt = 0;; ++attempt) {
        // Each attempt draws a fresh shape rather than shrinking the last one. When one body is
        // nested, it gets the full scale and only its vertices must fit; otherwise 0.8 of scale
        // and, 20% of the time, several bodies.
        product.shape = RandomShape(r, one ? scale : scale * 0.8, one || r.Chance(0.2));
        const std::size_t nested =
            one ? static_cast<std::size_t>(r.Below(static_cast<int>(product.shape.bodies.size()))) : 0;
        std::vector<Vec3> local;
        for (std::size_t b = 0; b < product.shape.bodies.size(); ++b)
          if (!one || b == nested)
            local.insert(local.end(), product.shape.bodies[b].mesh.vertices.begin(),
                         product.shape.bodies[b].mesh.vertices.end());
        Vec3 lo{{DBL_MAX, DBL_MAX, DBL_MAX}}, hi{{-DBL_MAX, -DBL_MAX, -DBL_MAX}};
        for (const Vec3& p : local)
          for (int c = 0; c < 3; ++c) {
            lo[c] = std::min(lo[c], p[c]);
            hi[c] = std::max(hi[c], p[c]);
          }
        const Vec3 middle = Turn(rotation, {(lo[0] + hi[0]) / 2, (lo[1] + hi[1]) / 2, (lo[2] + hi[2]) / 2});
        // Puts the turned box midpoint of the checked vertices on the centroid.
        const Vec3 start{{centroid[0] - middle[0], centroid[1] - middle[1], centroid[2] - middle[2]}};
        // How far the nested vertices may go along u: the first face they reach.
        bool fits = true;
        double reach = DBL_MAX;
        for (const Plane& p : planes) {
          double extent = -DBL_MAX;
          for (const Vec3& v : local) extent = std::max(extent, Dot(p.normal, Plus(start, 1, Turn(rotation, v))));
          // A vertex on or beyond a face means the shape does not fit.
          if (extent >= p.offset) fits = false;
          const double along = Dot(p.normal, u);
          // Only faces that u moves toward limit the push: (offset - extent) / along is how far
          // the shape moves before its first vertex reaches that face.
          if (along > 1e-12) reach = std::min(reach, (p.offset - extent) / along);
        }
        // Shrinks by 0.7 for up to eight attempts (0.7^8 is about 0.058) while staying above 100
        // tolerances. After that, the shape is kept and its description says it did not fit.
        if (!fits && attempt < 8 && scale * 0.7 >= smallest) {
          scale *= 0.7;
          continue;
        }
        const double tol = Tolerance(std::max(PlacedBoxMaxAbs(other->shape, other->position),
                                              PlacedBoxMaxAbs(product.shape, MakePlacement(rotation, start))));
        double clearance = 0;
        const double x = r.Uniform();
        // 20% of the time it ends flush on the wall, 40% a tolerance multiple either side of it
        // (negative goes through), and 40% a fraction of the free run back from it.
        if (x < 0.2) clearance = 0;
        else if (x < 0.6) clearance = TolOffset(r, tol, true);
        else clearance = r.Uniform(0.05, 0.9) * reach;
        product.position = MakePlacement(rotation, Plus(start, reach - clearance, u));
        product.how = std::string(one ? "one body (" + std::to_string(nested) + ") nested" : "nested") + " in " +
                      other->id + (fits ? "" : " (did not fit)") + ", pushed along " + Vector(u) + " to " +
                      Number(clearance) + " from the wall";
        break;
      }
    } else {
      // 0.5 to 3 across, with several bodies 15% of the time.
      product.shape = RandomShape(r, r.Uniform(0.5, 3.0), r.Chance(0.15));
      if (relation == Relation::Free) {
        // Within ±6 of origin on each axis.
        const Vec3 at{{r.Uniform(-6, 6), r.Uniform(-6, 6), r.Uniform(-6, 6)}};
        product.position = MakePlacement(rotation, {origin[0] + at[0], origin[1] + at[1], origin[2] + at[2]});
        product.how = "free";
      } else {
        // Started with its centre at the centroid of a piece of the anchor, then moved along u to where it last
        // meets the anchor, and on by the offset the relation asks.
        std::vector<Vec3> centroids;
        for (const Body& body : Placed(other->shape, other->position))
          for (const auto& piece : body.pieces) centroids.push_back(Mean(piece));
        const Vec3 start = centroids[static_cast<std::size_t>(r.Below(static_cast<int>(centroids.size())))];
        const Solid moved(Placed(product.shape, MakePlacement(rotation, start)));
        // solids[anchor] matches products[anchor] because both are appended in creation order, and
        // the shuffle comes only after the loop.
        SolidPair pair(*solids[static_cast<std::size_t>(anchor)], moved);
        double last = 0;
        // Each failed search draws a new direction. After ten failures, last is 0 and the product
        // is treated as Apart, using the last drawn u.
        for (int attempt = 0; !pair.LastMeetingAlong(u, last); ++attempt) {
          if (attempt == 10) {
            last = 0;
            relation = Relation::Apart;
            break;
          }
          u = RandomDirection(r);
        }
        const double tol =
            Tolerance(std::max(PlacedBoxMaxAbs(other->shape, other->position),
                               PlacedBoxMaxAbs(product.shape, MakePlacement(rotation, start)) + std::abs(last)));
        Vec3 lo, hi;
        BoxOf(product.shape.bodies, lo, hi);
        const double size = std::max({hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
        double offset = 0;
        std::string what;
        // Touch keeps offset 0. Near moves by a tolerance multiple. Cross goes back in by up to
        // half the shape's largest side. Contact uses half to one and a half times the distance,
        // or the distance plus a tolerance multiple. Apart, the only other relation that reaches
        // here, adds 0.2 to 2 beyond the distance.
        switch (relation) {
          case Relation::Touch:
            what = "touching";
            break;
          case Relation::Near:
            offset = TolOffset(r, tol, true);
            what = "nearly touching";
            break;
          case Relation::Cross:
            offset = -r.Uniform(0.01, 0.5) * size;
            what = "crossing";
            break;
          case Relation::Contact:
            offset =
                r.Chance(0.5) ? assembly.distance * r.Uniform(0.5, 1.5) : assembly.distance + TolOffset(r, tol, true);
            what = "near the contact distance of";
            break;
          default:
            offset = assembly.distance + r.Uniform(0.2, 2.0);
            what = "apart from";
            break;
        }
        product.position = MakePlacement(rotation, Plus(start, last + offset, u));
        product.how = what + " " + other->id + " along " + Vector(u) + ", offset " + Number(offset);
      }
    }
    product.how += turnQuarter ? ", quarter turns" : "";
    // Kept for later anchors, which are looked up by creation index.
    solids.push_back(std::make_unique<Solid>(Placed(product.shape, product.position)));
    quarter.push_back(turnQuarter);
    assembly.products.push_back(std::move(product));
  }
  // The products in a random order: which one comes first decides who contains whom and who moves.
  for (std::size_t k = assembly.products.size(); k > 1; --k)
    std::swap(assembly.products[k - 1], assembly.products[static_cast<std::size_t>(r.Below(static_cast<int>(k)))]);
  return assembly;
}

}  // namespace duvref
