// The clash geometry on generated assemblies: products on a grid, about 1,000 triangles each (a tessellated sphere
// or a subdivided box, every product turned at random). Every k-th product is moved into its neighbour's cell so
// that exactly one pair per k products overlaps (k = 0: none do). Each run checks that the result is exactly those
// pairs. The computation runs warm (the shapes kept from an earlier computation) and cold (nothing kept). A naive
// check (fcl::collide on every pair of placed meshes) runs on 1,000 products for comparison, once with its meshes
// and objects made beforehand and once from the files, as a cold clash computation runs.
#include "geometry/DUVClashGeometry.h"
#include "geometry/DUVMeshReader.h"
#include "Meshes.h"

#include <benchmark/benchmark.h>
#include <fcl/geometry/bvh/BVH_model.h>
#include <fcl/math/bv/OBBRSS.h>
#include <fcl/narrowphase/collision.h>
#include <fcl/narrowphase/collision_object.h>

#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;

const double kCell = 5.0;  // grid spacing: far enough apart that only the moved products meet their neighbours

// A sphere of radius 1: 16 latitude bands of 32 segments, 960 triangles.
duvtest::Mesh Sphere() { return duvtest::SphereMesh(1.0, 16, 32); }

// A box of half-size h, each face an n x n grid of quads: 12 n^2 triangles.
duvtest::Mesh GridBox(int n, double h) {
  return duvtest::Triangulated(duvtest::GridBoxQuads({-h, -h, -h}, {h, h, h}, n));
}

// A box of half-size 0.8, each face a 9 x 9 grid of quads: 972 triangles.
duvtest::Mesh Box() { return GridBox(9, 0.8); }

void WriteBytes(const std::string& iPath, const std::string& iBytes) {
  std::ofstream out(iPath, std::ios::binary);
  out << iBytes;
}

// The generated shape files, removed at exit.
struct ShapeFiles {
  fs::path dir;
  std::string sphere, box;
  ShapeFiles() {
    dir = fs::temp_directory_path() / ("duvkel-clash-bench-" + std::to_string(getpid()));
    fs::create_directories(dir);
    sphere = (dir / "sphere.stl").string();
    box = (dir / "box.stl").string();
    // Binary STL, the usual form of tessellated shapes.
    WriteBytes(sphere, duvtest::StlBinary(Sphere()));
    WriteBytes(box, duvtest::StlBinary(Box()));
  }
  ~ShapeFiles() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const ShapeFiles& Files() {
  static const ShapeFiles files;
  return files;
}

struct Assembly {
  std::vector<DUVClashProduct> products;
  std::vector<std::pair<std::size_t, std::size_t>> expected;  // the overlapping pairs, in the order reported
};

// Product i sits in its own cell of a cubic grid, turned at random; when i % k == 1 it moves into the cell of
// product i - 1, 1.5 away from its centre along x: a sphere of radius 1 and a box of half-size 0.8, however turned,
// then overlap, and nothing else comes near.
Assembly MakeAssembly(std::size_t iCount, std::size_t k) {
  Assembly assembly;
  const auto side = static_cast<std::size_t>(std::ceil(std::cbrt(static_cast<double>(iCount))));
  std::mt19937 random(12345);
  std::normal_distribution<double> gauss;
  std::size_t cell = 0;
  for (std::size_t i = 0; i < iCount; ++i) {
    DUVClashProduct product;
    product.id = "P" + std::to_string(i);
    product.shapeFiles = {i % 2 ? Files().box : Files().sphere};
    double q[4];
    double norm = 0;
    for (double& c : q) {
      c = gauss(random);
      norm += c * c;
    }
    norm = std::sqrt(norm);
    for (double& c : q) c /= norm;
    const double w = q[0], x = q[1], y = q[2], z = q[3];
    const double r[3][3] = {{1 - 2 * (y * y + z * z), 2 * (x * y - w * z), 2 * (x * z + w * y)},
                            {2 * (x * y + w * z), 1 - 2 * (x * x + z * z), 2 * (y * z - w * x)},
                            {2 * (x * z - w * y), 2 * (y * z + w * x), 1 - 2 * (x * x + y * y)}};
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) product.position[3 * col + row] = r[row][col];
    const bool moved = k > 1 && i % k == 1;
    const std::size_t at = moved ? cell - 1 : cell++;
    product.position[9] = kCell * static_cast<double>(at % side) + (moved ? 1.5 : 0.0);
    product.position[10] = kCell * static_cast<double>((at / side) % side);
    product.position[11] = kCell * static_cast<double>(at / (side * side));
    if (moved) assembly.expected.emplace_back(i - 1, i);
    assembly.products.push_back(std::move(product));
  }
  return assembly;
}

const Assembly& AssemblyOf(std::size_t iCount, std::size_t k) {
  static std::map<std::pair<std::size_t, std::size_t>, Assembly> made;
  auto found = made.find({iCount, k});
  if (found == made.end()) found = made.emplace(std::make_pair(iCount, k), MakeAssembly(iCount, k)).first;
  return found->second;
}

std::vector<std::size_t> All(std::size_t iCount) {
  std::vector<std::size_t> all(iCount);
  for (std::size_t i = 0; i < iCount; ++i) all[i] = i;
  return all;
}

// The whole computation: checking (warm) or reading (cold) the two shape files, placing every product, broad and
// narrow phase. Warm: the shapes kept from an earlier computation (one runs before the timing); cold: none kept, as
// for the first computation of a process.
void ClashAmongAll(benchmark::State& state, bool iCold) {
  const Assembly& assembly =
      AssemblyOf(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  const std::vector<std::size_t> all = All(assembly.products.size());
  DUVClashSpec spec;  // case 0, interferences, containment on
  DUVClashGeometry::ClearShapeCache();
  if (!iCold) DUVClashGeometry::Compute(assembly.products, all, {}, spec);
  for (auto _ : state) {
    if (iCold) DUVClashGeometry::ClearShapeCache();
    const std::vector<DUVInterference> result = DUVClashGeometry::Compute(assembly.products, all, {}, spec);
    bool exact = result.size() == assembly.expected.size();
    for (std::size_t i = 0; exact && i < result.size(); ++i)
      exact = result[i].first == assembly.expected[i].first && result[i].second == assembly.expected[i].second &&
              result[i].kind == DUVInterferenceKind::Clash && result[i].figure > 0;
    if (!exact) {
      state.SkipWithError(("found " + std::to_string(result.size()) + " interferences, expected exactly the " +
                           std::to_string(assembly.expected.size()) + " overlapping pairs")
                              .c_str());
      break;
    }
  }
  state.counters["products"] = static_cast<double>(assembly.products.size());
  state.counters["clashes"] = static_cast<double>(assembly.expected.size());
}
void BM_ClashAmongAll(benchmark::State& state) { ClashAmongAll(state, false); }
void BM_ClashAmongAllCold(benchmark::State& state) { ClashAmongAll(state, true); }
// 1,000 products at the three densities: the cases on which the computation and the naive checks are compared.
void ThousandProducts(benchmark::internal::Benchmark* b) {
  b->ArgNames({"products", "every"})->Args({1000, 0})->Args({1000, 100})->Args({1000, 10});
  b->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ClashAmongAll)
    ->ArgNames({"products", "every"})
    ->Args({1000, 0})
    ->Args({10000, 0})
    ->Args({1000, 100})
    ->Args({10000, 100})
    ->Args({1000, 10})
    ->Args({10000, 10})
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ClashAmongAllCold)->Apply(ThousandProducts);

using BVH = fcl::BVHModel<fcl::OBBRSSd>;

std::shared_ptr<BVH> NaiveHierarchy(const std::string& iPath) {
  const DUVMesh mesh = DUVMeshReader::Read(iPath);
  std::vector<fcl::Vector3d> points;
  for (std::size_t v = 0; v < mesh.VertexCount(); ++v)
    points.emplace_back(mesh.vertices[3 * v], mesh.vertices[3 * v + 1], mesh.vertices[3 * v + 2]);
  std::vector<fcl::Triangle> triangles;
  for (std::size_t t = 0; t < mesh.TriangleCount(); ++t)
    triangles.emplace_back(mesh.triangles[3 * t], mesh.triangles[3 * t + 1], mesh.triangles[3 * t + 2]);
  auto bvh = std::make_shared<BVH>();
  bvh->beginModel();
  bvh->addSubModel(points, triangles);
  bvh->endModel();
  return bvh;
}

std::vector<std::unique_ptr<fcl::CollisionObjectd>> NaiveObjects(const Assembly& iAssembly) {
  const std::shared_ptr<BVH> sphere = NaiveHierarchy(Files().sphere), box = NaiveHierarchy(Files().box);
  std::vector<std::unique_ptr<fcl::CollisionObjectd>> objects;
  for (const DUVClashProduct& product : iAssembly.products) {
    fcl::Transform3d motion = fcl::Transform3d::Identity();
    for (int col = 0; col < 3; ++col)
      for (int row = 0; row < 3; ++row) motion.linear()(row, col) = product.position[3 * col + row];
    motion.translation() = fcl::Vector3d(product.position[9], product.position[10], product.position[11]);
    objects.push_back(
        std::make_unique<fcl::CollisionObjectd>(product.shapeFiles[0] == Files().sphere ? sphere : box, motion));
  }
  return objects;
}

// One FCL collision query for every pair of placed meshes.
std::vector<std::pair<std::size_t, std::size_t>> NaivePairs(
    const std::vector<std::unique_ptr<fcl::CollisionObjectd>>& iObjects) {
  std::vector<std::pair<std::size_t, std::size_t>> found;
  for (std::size_t i = 0; i < iObjects.size(); ++i)
    for (std::size_t j = i + 1; j < iObjects.size(); ++j) {
      fcl::CollisionRequestd request;
      fcl::CollisionResultd result;
      if (fcl::collide(iObjects[i].get(), iObjects[j].get(), request, result) > 0) found.emplace_back(i, j);
    }
  return found;
}

// The naive check alone: hierarchies and objects made beforehand.
void BM_NaiveAllPairs(benchmark::State& state) {
  const Assembly& assembly =
      AssemblyOf(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  const std::vector<std::unique_ptr<fcl::CollisionObjectd>> objects = NaiveObjects(assembly);
  for (auto _ : state)
    if (NaivePairs(objects) != assembly.expected) {
      state.SkipWithError("the naive check did not find exactly the overlapping pairs");
      break;
    }
  state.counters["products"] = static_cast<double>(assembly.products.size());
  state.counters["clashes"] = static_cast<double>(assembly.expected.size());
}
BENCHMARK(BM_NaiveAllPairs)->Apply(ThousandProducts);

// The naive check from the files, as the clash computation runs: reading, hierarchies, objects, every pair.
void BM_NaiveFromFiles(benchmark::State& state) {
  const Assembly& assembly =
      AssemblyOf(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
  for (auto _ : state)
    if (NaivePairs(NaiveObjects(assembly)) != assembly.expected) {
      state.SkipWithError("the naive check did not find exactly the overlapping pairs");
      break;
    }
  state.counters["products"] = static_cast<double>(assembly.products.size());
  state.counters["clashes"] = static_cast<double>(assembly.expected.size());
}
BENCHMARK(BM_NaiveFromFiles)->Apply(ThousandProducts);

// The mesh as ASCII PLY, binary PLY, OFF or OBJ (iFormat 0 to 3), coordinates with 9 significant digits.
void WriteShape(const std::string& iPath, const duvtest::Mesh& iMesh, int iFormat) {
  const int digits = 9;
  duvtest::PlyForm ply;
  ply.digits = digits;
  if (iFormat == 1) ply.encoding = duvtest::PlyEncoding::BinaryLittleEndian;
  WriteBytes(iPath, iFormat <= 1   ? duvtest::PlyText(duvtest::Polygons(iMesh), ply)
                    : iFormat == 2 ? duvtest::OffText(duvtest::Polygons(iMesh), digits)
                                   : duvtest::ObjText(iMesh, digits));
}

// Reading one shape file of 120,000 triangles, by format: what a cold computation pays per distinct shape, the
// checks of what the file announces included.
void BM_ReadShapeFile(benchmark::State& state) {
  static const char* const names[] = {"ascii.ply", "binary.ply", "shape.off", "shape.obj"};
  const int format = static_cast<int>(state.range(0));
  const std::string path = (Files().dir / names[format]).string();
  WriteShape(path, GridBox(100, 1.0), format);
  std::size_t triangles = 0;
  for (auto _ : state) triangles = DUVMeshReader::Read(path).TriangleCount();
  if (triangles != 120000) state.SkipWithError("the shape was not read whole");
  state.SetLabel(names[format]);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(path)));
}
BENCHMARK(BM_ReadShapeFile)->ArgName("format")->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
