// Importing an exchange document into a fresh product document: ImportDocFromXML from a path, on flat documents
// of 1,000 and 10,000 components (three attributes, a position and two shapes of distinct types each).
//
// Every shape of the documents is stored once in a private repository folder before the runs; each import copies
// its shapes from there into the process's temporary directory and attaches them. Only the import is timed: making
// the fresh document, releasing it with its products and removing the copied shape files (so that every run starts
// from an empty temporary directory) happen with the timer paused.
#include "ExchangeDocGenerator.h"
#include "HeapCounter.h"

#include <DUVKelXMLExportUtils.h>

#include <cstdlib>
#include <benchmark/benchmark.h>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace {

namespace fs = std::filesystem;

// A small closed mesh (a tetrahedron) as the content of every stored shape.
const char* const kShape =
    "solid tetra\n"
    "  facet normal 0 0 -1\n    outer loop\n      vertex 0 0 0\n      vertex 0 1 0\n      vertex 1 0 0\n"
    "    endloop\n  endfacet\n"
    "  facet normal 0 -1 0\n    outer loop\n      vertex 0 0 0\n      vertex 1 0 0\n      vertex 0 0 1\n"
    "    endloop\n  endfacet\n"
    "  facet normal -1 0 0\n    outer loop\n      vertex 0 0 0\n      vertex 0 0 1\n      vertex 0 1 0\n"
    "    endloop\n  endfacet\n"
    "  facet normal 0.577 0.577 0.577\n    outer loop\n      vertex 1 0 0\n      vertex 0 1 0\n      vertex 0 0 1\n"
    "    endloop\n  endfacet\n"
    "endsolid tetra\n";

// The private repository folder, holding the shapes of the first iComponents components (filled up on demand).
// Removed at exit.
class Repository {
public:
  void Require(const duvbench::DocShape& iShape) {
    if (_path.empty()) {
      std::string pattern = (fs::temp_directory_path() / "duvkel-bench-wvt-XXXXXX").string();
      if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a repository folder");
      _path = pattern;
      DUVKelWvtRepository::SetRepositoryPath(DUVUnicodeString(_path));
    }
    for (; _components < iShape.components; ++_components)
      for (int s = 0; s < iShape.shapes; ++s)
        if (FAILED(DUVKelWvtRepository::Store(DUVUnicodeString(duvbench::ShapeId(_components, s)), kShape)))
          throw std::runtime_error("cannot store a shape in " + _path);
  }
  // Removes the folder only: the library's own state may be gone already at exit.
  ~Repository() {
    if (_path.empty()) return;
    std::error_code ignored;
    fs::remove_all(_path, ignored);
  }

private:
  std::string _path;
  int _components = 0;
};

Repository& SharedRepository() {
  static Repository repository;
  return repository;
}

// Removes the shape copies an import left in the process's temporary directory.
void RemoveShapeCopies() {
  const fs::path dir = DUVGetTempDirectory().ToStdString();
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (it->path().extension() == ".wvt" && it->is_regular_file()) fs::remove(it->path(), ec);
}

// Number of shape representations of an imported product.
int ShapesOf(const DUVBaseUnknown_var& iProduct) {
  DUVIProduct_var product(iProduct);
  DUVListValDUVUnicodeString* names = nullptr;
  if (!product || FAILED(product->ListShapeNames(names, 0, 1)) || !names) return 0;
  const int count = names->Size();
  delete names;
  return count;
}

void BM_ImportDocFromXML(benchmark::State& state) {
  duvbench::DocShape shape;
  shape.components = static_cast<int>(state.range(0));
  shape.shapeTypes = true;
  const std::string* path = nullptr;
  try {
    path = &duvbench::GeneratedDocument(shape);
    SharedRepository().Require(shape);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  duvbench::MemoryPeaks peaks(state);
  int shapes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    RemoveShapeCopies();
    DUVDocument_var document = DUVDocument_var::Adopt(DUVDocument::Create());
    DUVDocument* target = document.Get();
    DUVListValDUVBaseUnknown_var products;
    DUVListValDUVUnicodeString componentIds;
    state.ResumeTiming();

    peaks.Begin();
    const HRESULT hr = DUVKelXMLExpImp::ImportDocFromXML(DUVUnicodeString(*path), target, products, componentIds);
    peaks.End();

    state.PauseTiming();
    if (FAILED(hr) || products.Size() != shape.components) {
      state.SkipWithError("the import failed or built the wrong number of products");
      state.ResumeTiming();
      break;
    }
    shapes = ShapesOf(products[products.Size()]);
    products = DUVListValDUVBaseUnknown_var();
    document = nullptr;
    state.ResumeTiming();
  }
  RemoveShapeCopies();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * shape.components);
  peaks.Report();
  state.counters["file_MiB"] = static_cast<double>(duvbench::FileBytes(*path)) / (1024.0 * 1024.0);
  state.counters["shapes_attached"] = shapes;
}

}  // namespace

BENCHMARK(BM_ImportDocFromXML)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
