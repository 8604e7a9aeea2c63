// The reference itself, before it judges the engine: the generated meshes are closed solids turned outward whose
// convex pieces fill them, and the reference gives known answers for pairs worked out by hand.
#include "Assembly.h"
#include "ExactReference.h"
#include "Meshes.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using duvref::Body;
using duvref::BodyRelation;
using duvref::Solid;
using duvref::SolidPair;
using duvref::Vec3;

Body BoxBody(const Vec3& lo, const Vec3& hi) {
  Body body;
  body.mesh = duvtest::BoxMesh(lo, hi);
  body.pieces = {body.mesh.vertices};
  return body;
}

// An L-bracket (legs 2 long, 0.5 thick, 1 wide) in the corner at the origin, with its two boxes as pieces.
Body Bracket() {
  Body body;
  body.mesh = duvtest::LBracketMesh(2, 2, 0.5, 1);
  body.pieces = {duvtest::BoxMesh({0, 0, 0}, {2, 0.5, 1}).vertices,
                 duvtest::BoxMesh({0, 0.5, 0}, {0.5, 2, 1}).vertices};
  return body;
}

TEST(ReferenceMeshes, GeneratedBodiesAreClosedOutwardAndFilledByTheirPieces) {
  const double pi = std::acos(-1.0);
  struct Row {
    const char* what;
    duvtest::Mesh mesh;
    double volume;  // exact, or of the inscribed polyhedron
  };
  const std::vector<Row> rows = {
      {"box", duvtest::BoxMesh({-1, 0, 2}, {1, 3, 2.5}), 2 * 3 * 0.5},
      {"cylinder, 4 sides (a square prism)", duvtest::CylinderMesh(1, 2, 4), 2 * 2},
      {"cylinder, 12 sides", duvtest::CylinderMesh(1, 2, 12), 12 * 0.5 * std::sin(2 * pi / 12) * 2},
      {"sphere, 2 rings of 4 (an octahedron)", duvtest::SphereMesh(1, 2, 4), 4.0 / 3},
      {"L-bracket", duvtest::LBracketMesh(2, 3, 0.5, 1), (2 * 0.5 + 0.5 * 2.5) * 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const duvref::MeshFacts facts = duvref::CheckMesh(row.mesh);
    EXPECT_TRUE(facts.closed);
    EXPECT_TRUE(facts.outward);
    EXPECT_NEAR(row.volume, facts.volume, 1e-12);
  }
  // Every kind of shape the assemblies use, over many seeds: each body closed and outward, and its pieces (which
  // share faces, never volume) add up to its volume. With corners in single precision the faces of a sphere are a
  // little off plane (about 1e-7 of its size), so its mesh and the hull of its corners differ by about that much.
  for (std::uint64_t seed = 1; seed <= 15; ++seed) {
    const duvref::Assembly assembly = duvref::MakeAssembly(seed, 4);
    for (const duvref::AssemblyProduct& product : assembly.products)
      for (const Body& body : product.shape.bodies) {
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + product.shape.what);
        const duvref::MeshFacts facts = duvref::CheckMesh(body.mesh);
        ASSERT_TRUE(facts.closed && facts.outward);
        double pieces = 0;
        for (const auto& piece : body.pieces) pieces += duvref::ConvexHullVolume(piece);
        EXPECT_NEAR(facts.volume, pieces, 1e-6 * facts.volume);
      }
  }
}

TEST(ReferenceMeshes, ObjTextHoldsEveryVertexAndTriangle) {
  const std::string text = duvtest::ObjText(
      duvtest::Concatenated({duvtest::BoxMesh({0, 0, 0}, {1, 1, 1}),
                             duvtest::Translated(duvtest::BoxMesh({0, 0, 0}, {0.1, 1, 1}), {3, 0, 0})}));
  EXPECT_NE(std::string::npos, text.find("v 3.1000000000000001 1 1\n"));  // the second box's far corner, to the bit
  EXPECT_NE(std::string::npos, text.find("f 9 11 12\n"));                 // its first triangle, numbered from 1
  std::size_t vertices = 0, faces = 0;
  for (std::size_t at = 0; at < text.size(); at = text.find('\n', at) + 1) {
    vertices += text.compare(at, 2, "v ") == 0;
    faces += text.compare(at, 2, "f ") == 0;
  }
  EXPECT_EQ(16u, vertices);
  EXPECT_EQ(24u, faces);
}

struct PairRow {
  const char* what;
  std::vector<Body> first, second;
  BodyRelation relation;  // of the first two bodies
  double distance;        // between their surfaces
  double depth;           // shortest freeing move of the second
};

TEST(ReferenceGeometry, KnownPairs) {
  const Vec3 o{{0, 0, 0}}, one{{1, 1, 1}};
  const std::vector<PairRow> rows = {
      {"unit cubes, flush faces", {BoxBody(o, one)}, {BoxBody({1, 0, 0}, {2, 1, 1})}, BodyRelation::Apart, 0, 0},
      {"unit cubes, edge on edge", {BoxBody(o, one)}, {BoxBody({1, 1, 0}, {2, 2, 1})}, BodyRelation::Apart, 0, 0},
      {"unit cubes 0.5 apart diagonally",
       {BoxBody(o, one)},
       {BoxBody({1.3, 1.4, 0}, {2.3, 2.4, 1})},
       BodyRelation::Apart,
       0.5,
       0},
      {"unit cubes overlapping (0.3, 0.2, 0.1)",
       {BoxBody(o, one)},
       {BoxBody({0.3, 0.2, 0.1}, {1.3, 1.2, 1.1})},
       BodyRelation::Crossing,
       0,
       0.7},
      {"small cube inside, 0.3 from the nearest wall",
       {BoxBody(o, {3, 3, 3})},
       {BoxBody({0.3, 1, 1}, {1.3, 2, 2})},
       BodyRelation::SecondInside,
       0.3,
       1.3},
      {"big cube around the first",
       {BoxBody({0.4, 0.4, 0.4}, {0.6, 0.6, 0.6})},
       {BoxBody({-1, -1, -1}, {2, 2, 2})},
       BodyRelation::FirstInside,
       1.4,
       1.6},
      {"cube inside touching a wall from within",
       {BoxBody(o, {3, 3, 3})},
       {BoxBody({0, 1, 1}, {1, 2, 2})},
       BodyRelation::Crossing,
       0,
       1},
      {"cube in the bracket's corner, touching both legs",
       {Bracket()},
       {BoxBody({0.5, 0.5, 0}, {1.5, 1.5, 1})},
       BodyRelation::Apart,
       0,
       0},
      // Pushed 0.1 into both legs: out of one leg is still in the other, so the way out is diagonal.
      {"cube pushed into both legs of the bracket",
       {Bracket()},
       {BoxBody({0.4, 0.4, 0.2}, {1.4, 1.4, 1.2})},
       BodyRelation::Crossing,
       0,
       0.1 * std::sqrt(2.0)},
      // Into three walls at once: the way out runs along the corner's diagonal.
      {"cube pushed into a corner of three walls",
       {BoxBody(o, {2, 2, 0.5}), BoxBody({0, 0, 0.5}, {0.5, 2, 2}), BoxBody({0.5, 0, 0.5}, {2, 0.5, 2})},
       {BoxBody({0.4, 0.4, 0.4}, {1.4, 1.4, 1.4})},
       BodyRelation::Crossing,
       0,
       0.1 * std::sqrt(3.0)},
      {"cube 0.2 beside the bracket's leg",
       {Bracket()},
       {BoxBody({2.2, 0, 0}, {3.2, 1, 1})},
       BodyRelation::Apart,
       0.2,
       0},
      // Two bodies: the cube crosses the first 0.25 deep; the second body is 0.6 away, so it leaves by the short way.
      {"cube between two bodies, room to leave",
       {BoxBody(o, one), BoxBody({2.35, 0, 0}, {3.35, 1, 1})},
       {BoxBody({0.75, 0, 0}, {1.75, 1, 1})},
       BodyRelation::Crossing,
       0,
       0.25},
      // The second body only 0.15 away: the short way runs into it, the way out is sideways.
      {"cube between two bodies, no room",
       {BoxBody(o, one), BoxBody({1.9, 0, 0}, {2.9, 1, 1})},
       {BoxBody({0.75, 0, 0}, {1.75, 1, 1})},
       BodyRelation::Crossing,
       0,
       1},
  };
  for (const PairRow& row : rows) {
    SCOPED_TRACE(row.what);
    const Solid a(row.first), b(row.second);
    SolidPair pair(a, b);
    const std::vector<duvref::BodyPairFacts> facts = pair.Relations(10);
    ASSERT_FALSE(facts.empty());
    EXPECT_EQ(duvref::RelationName(row.relation), duvref::RelationName(facts[0].relation));
    EXPECT_NEAR(row.distance, facts[0].distance, 1e-12);
    const duvref::Move depth = pair.PenetrationDepth();
    EXPECT_NEAR(row.depth, depth.length, 1e-12);
    if (depth.length > 0) {
      // The move frees them, and a move a little shorter does not.
      const Vec3& u = depth.direction;
      EXPECT_NEAR(0, pair.OverlapAfter({depth.length * u[0], depth.length * u[1], depth.length * u[2]}), 1e-12);
      const double shorter = depth.length * 0.99;
      EXPECT_GT(pair.OverlapAfter({shorter * u[0], shorter * u[1], shorter * u[2]}), 0);
    }
  }
  // The last contact along a line: the cube beside the bracket meets it until moved 0.2 back along -x.
  const Solid bracket({Bracket()}), cube({BoxBody({2.2, 0, 0}, {3.2, 1, 1})});
  SolidPair pair(bracket, cube);
  double last = 0;
  ASSERT_TRUE(pair.LastMeetingAlong({1, 0, 0}, last));
  EXPECT_NEAR(-0.2, last, 1e-12);
  EXPECT_FALSE(pair.LastMeetingAlong({0, 0, 1}, last));  // straight up, it never meets the bracket
}

// On generated pairs that share volume: the shortest move frees them, and no move shorter than it does, whichever
// way it goes (sampled just inside its length); nested and crossing bodies share volume, apart ones do not.
TEST(ReferenceGeometry, NoShorterMoveFreesGeneratedPairs) {
  std::size_t checked = 0;
  for (std::uint64_t seed = 1; seed <= 8; ++seed) {
    const duvref::Assembly assembly = duvref::MakeAssembly(seed, 6);
    std::vector<Solid> solids;
    for (const duvref::AssemblyProduct& p : assembly.products) solids.emplace_back(duvref::Placed(p.shape, p.position));
    duvref::Random random(seed);
    for (std::size_t i = 0; i < solids.size(); ++i)
      for (std::size_t j = i + 1; j < solids.size(); ++j) {
        SolidPair pair(solids[i], solids[j]);
        const std::vector<duvref::BodyPairFacts> facts = pair.Relations(0.0);
        const duvref::Move depth = pair.PenetrationDepth();
        bool shares = false;
        for (const duvref::BodyPairFacts& f : facts) shares = shares || f.relation != BodyRelation::Apart;
        SCOPED_TRACE("seed " + std::to_string(seed) + ", products " + assembly.products[i].id + " and " +
                     assembly.products[j].id);
        EXPECT_EQ(shares, depth.length > 0);
        EXPECT_EQ(shares, pair.OverlapAfter({0, 0, 0}) > 0);
        if (depth.length < 1e-9) continue;
        ++checked;
        const Vec3& u = depth.direction;
        EXPECT_LE(pair.OverlapAfter({depth.length * u[0], depth.length * u[1], depth.length * u[2]}), 1e-12);
        for (int k = 0; k < 300; ++k) {
          const double z = random.Uniform(-1, 1), phi = random.Uniform(0, 6.283185307179586);
          const double s = std::sqrt(1 - z * z), length = depth.length * (1 - 1e-6);
          const Vec3 t{{length * s * std::cos(phi), length * s * std::sin(phi), length * z}};
          ASSERT_GT(pair.OverlapAfter(t), 0) << "a move of " << length << " along " << t[0] / length << ", "
                                             << t[1] / length << ", " << t[2] / length << " frees them";
        }
      }
  }
  EXPECT_GE(checked, 20u);  // the assemblies hold enough pairs that share volume
}

TEST(ReferenceGeometry, PointsAgainstSolids) {
  const Solid bracket({Bracket()});
  EXPECT_TRUE(bracket.Contains({0.25, 1.5, 0.5}));
  EXPECT_TRUE(bracket.Contains({0.5, 1.5, 0.5}));   // on the surface
  EXPECT_FALSE(bracket.Contains({1.0, 1.0, 0.5}));  // in the corner the L leaves out
  EXPECT_NEAR(0.5, bracket.DistanceToSurface({1.0, 1.0, 0.5}), 1e-12);
  EXPECT_NEAR(0.25, bracket.DistanceToSurface({0.25, 1.5, 0.5}), 1e-12);
}

}  // namespace
