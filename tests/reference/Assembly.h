// Seeded random assemblies for the differential test of the clash engine: boxes, spheres, cylinders, L-brackets and
// files of several bodies, turned at random or by quarter turns, many of them placed against an earlier product to
// touch it, nearly touch it, cross it, nest in it or pass within the contact distance.
#ifndef DUVKEL_REFERENCE_ASSEMBLY_H
#define DUVKEL_REFERENCE_ASSEMBLY_H

#include "ExactReference.h"
#include "Meshes.h"

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace duvref {

// Uniform numbers from a 64-bit Mersenne twister, made the same way everywhere (the standard distributions are not).
class Random {
public:
  explicit Random(std::uint64_t iSeed) : _engine(iSeed) {}
  double Uniform() { return static_cast<double>(_engine() >> 11) * 0x1.0p-53; }  // [0, 1)
  double Uniform(double iLo, double iHi) { return iLo + (iHi - iLo) * Uniform(); }
  int Below(int iCount) { return static_cast<int>(Uniform() * iCount); }
  bool Chance(double iProbability) { return Uniform() < iProbability; }

private:
  std::mt19937_64 _engine;
};

// The seed of assembly iIndex of a run.
std::uint64_t AssemblySeed(std::uint64_t iRunSeed, std::uint64_t iIndex);

// A shape file's content: closed bodies in the product's own frame, with their convex pieces, coordinates held in
// single precision (as the engine reads them).
struct LocalShape {
  std::string what;
  std::vector<Body> bodies;
  duvtest::Mesh Mesh() const;  // every body, as one file holds them
  bool Convex() const { return bodies.size() == 1 && bodies[0].pieces.size() == 1; }
};

// The 12 position coefficients: the columns of R ("Rx", "Ry", "Rz"), then T; a point p is placed at R*p + T.
using Placement = std::array<double, 12>;

Vec3 Apply(const Placement& iPlacement, const Vec3& iPoint);
// The shape's bodies placed in the world.
std::vector<Body> Placed(const LocalShape& iShape, const Placement& iPlacement);
// The clash engine's tolerance for two placed shapes: max(1e-6, 4 FLT_EPSILON * the largest absolute coordinate of
// the placed boxes of their meshes' own boxes).
double PlacedBoxMaxAbs(const LocalShape& iShape, const Placement& iPlacement);
double Tolerance(double iMaxAbs);

struct AssemblyProduct {
  std::string id;
  LocalShape shape;
  Placement position{};
  std::string how;  // how it was placed
};

struct Assembly {
  std::vector<AssemblyProduct> products;
  double distance = 0;  // the contact distance its type 4 computations ask for
};

Assembly MakeAssembly(std::uint64_t iSeed, int iProducts);

}  // namespace duvref

#endif
