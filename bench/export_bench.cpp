// Writing indexed products as an exchange document: WriteDocFromIndex against a bare Xerces-C writer that builds
// the same elements and attributes directly and serialises them the same way (DOMLSSerializer, pretty-print,
// UTF-8, to a file).
//
// WriteDocFromIndex writes a temporary file, flushes it to disk (fsync) and renames it over the target, so that a
// failed write never leaves a partial file. The bare writer runs twice: plainly ("plain"), and with the same
// temporary file, fsync and rename ("synced"), which isolates the cost of the fsync from the library's own.
// Google Benchmark reports wall time ("Time") and the CPU time of the process ("CPU"); time spent waiting for
// the disk shows in the first only.
#include "HeapCounter.h"

#include <DUVKelXMLExportUtils.h>

#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <unistd.h>
#include <vector>
#include <xercesc/dom/DOM.hpp>
#include <xercesc/framework/LocalFileFormatTarget.hpp>
#include <xercesc/util/TransService.hpp>
#include <xercesc/util/XMLString.hpp>

namespace {

namespace fs = std::filesystem;

// --- the indexed products written ---------------------------------------------------------------

// iCount indexed products as the index parsing gives them: alias, identifier, position and two shapes.
class IndexedProducts {
public:
  explicit IndexedProducts(int iCount) : _products(static_cast<size_t>(iCount), nullptr) {
    for (int i = 0; i < iCount; ++i) {
      auto* p = new DUVIndexedProduct();
      _products[static_cast<size_t>(i)] = p;
      const std::string n = std::to_string(i);
      char uuid[48];
      std::snprintf(uuid, sizeof uuid, "3f2a6c1e-%04x-4b7d-9e21-%012x", i % 0x10000, i);
      p->_Alias = DUVUnicodeString("Part " + n);
      p->_ComponentUuid = uuid;
      p->_Position = new double[12]{1, 0, 0, 0, 1, 0, 0, 0, 1, 10.0 * (i % 100), 5.0 * (i / 100 % 100), 0.5 * i};
      p->_NbShapes = 2;
      p->_Shapes = new DUVIndexedShape*[2];
      for (int s = 0; s < 2; ++s) {
        p->_Shapes[s] = new DUVIndexedShape();
        p->_Shapes[s]->_ShapeType = "Tessellated";
        p->_Shapes[s]->_ShapeId = DUVUnicodeString("shp-" + n + "-" + std::to_string(s));
      }
    }
  }
  ~IndexedProducts() {
    for (DUVIndexedProduct*& p : _products) DUVReleaseIndexedProduct(p);
  }
  IndexedProducts(const IndexedProducts&) = delete;
  IndexedProducts& operator=(const IndexedProducts&) = delete;

  DUVIndexedProduct** Data() { return _products.data(); }
  int Count() const { return static_cast<int>(_products.size()); }

private:
  std::vector<DUVIndexedProduct*> _products;
};

// A private output directory for the run, removed at exit.
const std::string& OutputDirectory() {
  struct Dir {
    std::string path;
    Dir() {
      std::string pattern = (fs::temp_directory_path() / "duvkel-bench-out-XXXXXX").string();
      if (mkdtemp(pattern.data())) path = pattern;
    }
    ~Dir() {
      std::error_code ignored;
      if (!path.empty()) fs::remove_all(path, ignored);
    }
  };
  static Dir dir;
  if (dir.path.empty()) throw std::runtime_error("cannot create a temporary output directory");
  return dir.path;
}

// --- the bare Xerces-C writer -------------------------------------------------------------------

// UTF-16 text of a UTF-8 string, as a bare writer converts each value it sets.
class Utf16 {
public:
  explicit Utf16(const std::string& iText)
      : _text(reinterpret_cast<const XMLByte*>(iText.data()), iText.size(), "UTF-8") {}
  operator const XMLCh*() const { return _text.str(); }

private:
  xercesc::TranscodeFromStr _text;
};

// Element and attribute names, converted once.
struct Names {
  struct Release {
    void operator()(XMLCh* iText) const { xercesc::XMLString::release(&iText); }
  };
  const XMLCh* Get(const char* iName) {
    for (auto& n : names)
      if (n.first == iName) return n.second.get();
    names.emplace_back(iName, std::unique_ptr<XMLCh, Release>(xercesc::XMLString::transcode(iName)));
    return names.back().second.get();
  }
  std::vector<std::pair<std::string, std::unique_ptr<XMLCh, Release>>> names;
};

// The same document as WriteDocFromIndex writes: root with four empty header attributes, then per product a
// "Component" (ComponentUuid, ComponentType "Unknown", Alias, Alien "") holding "ComponentShapes" with one
// "ComponentShape" (ShapeType, ShapeId) per shape.
xercesc::DOMDocument* BuildBareDocument(xercesc::DOMImplementation* iImpl, Names& ioNames, IndexedProducts& iProducts) {
  xercesc::DOMDocument* doc = iImpl->createDocument();
  xercesc::DOMElement* root = doc->createElement(ioNames.Get("Components"));
  const XMLCh* empty = ioNames.Get("");
  for (const char* header : {"ServerMarker", "ServerHost", "Transaction", "PRCName"})
    root->setAttribute(ioNames.Get(header), empty);
  for (int i = 0; i < iProducts.Count(); ++i) {
    const DUVIndexedProduct& p = *iProducts.Data()[i];
    xercesc::DOMElement* component = doc->createElement(ioNames.Get("Component"));
    component->setAttribute(ioNames.Get("ComponentUuid"), Utf16(p._ComponentUuid.ToStdString()));
    component->setAttribute(ioNames.Get("ComponentType"), Utf16("Unknown"));
    component->setAttribute(ioNames.Get("Alias"), Utf16(p._Alias.ToStdString()));
    component->setAttribute(ioNames.Get("Alien"), Utf16(""));
    xercesc::DOMElement* shapes = doc->createElement(ioNames.Get("ComponentShapes"));
    for (int s = 0; s < p._NbShapes; ++s) {
      xercesc::DOMElement* shape = doc->createElement(ioNames.Get("ComponentShape"));
      shape->setAttribute(ioNames.Get("ShapeType"), Utf16(p._Shapes[s]->_ShapeType.ToStdString()));
      shape->setAttribute(ioNames.Get("ShapeId"), Utf16(p._Shapes[s]->_ShapeId.ToStdString()));
      shapes->appendChild(shape);
    }
    component->appendChild(shapes);
    root->appendChild(component);
  }
  doc->appendChild(root);
  return doc;
}

// Serialises iDoc to iPath (pretty-print, UTF-8). With iSynced, as the library does: to a temporary file beside
// the target, flushed to disk, then renamed over it.
bool WriteBare(xercesc::DOMImplementation* iImpl, Names& ioNames, xercesc::DOMDocument* iDoc, const std::string& iPath,
               bool iSynced) {
  const std::string target = iSynced ? iPath + ".tmp" : iPath;
  bool written = false;
  {
    xercesc::DOMLSSerializer* serializer = iImpl->createLSSerializer();
    xercesc::DOMConfiguration* config = serializer->getDomConfig();
    if (config->canSetParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true))
      config->setParameter(xercesc::XMLUni::fgDOMWRTFormatPrettyPrint, true);
    xercesc::DOMLSOutput* output = iImpl->createLSOutput();
    output->setEncoding(ioNames.Get("UTF-8"));
    xercesc::LocalFileFormatTarget file(target.c_str());
    output->setByteStream(&file);
    written = serializer->write(iDoc, output);
    file.flush();
    output->release();
    serializer->release();
  }
  if (!written || !iSynced) return written;
  int fd = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  close(fd);
  return synced && std::rename(target.c_str(), iPath.c_str()) == 0;
}

// --- benchmarks ---------------------------------------------------------------------------------

void Report(benchmark::State& state, const std::string& iPath, int iCount, const duvbench::MemoryPeaks& iPeaks) {
  std::error_code ec;
  const auto bytes = static_cast<int64_t>(fs::file_size(iPath, ec));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * iCount);
  if (!ec) state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * bytes);
  iPeaks.Report();
  if (!ec) state.counters["file_MiB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

void BM_WriteDocFromIndex(benchmark::State& state) {
  IndexedProducts products(static_cast<int>(state.range(0)));
  std::string path;
  try {
    path = OutputDirectory() + "/index-" + std::to_string(products.Count()) + ".xml";
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  duvbench::MemoryPeaks peaks(state);
  for (auto _ : state) {
    peaks.Begin();
    if (FAILED(DUVKelXMLExpImp::WriteDocFromIndex(products.Data(), products.Count(), DUVUnicodeString(path)))) {
      state.SkipWithError("WriteDocFromIndex failed");
      return;
    }
    peaks.End();
  }
  Report(state, path, products.Count(), peaks);
}

// state.range(1): 0 plain, 1 synced (temporary file, fsync, rename).
void BM_XercesBareWrite(benchmark::State& state) {
  IndexedProducts products(static_cast<int>(state.range(0)));
  const bool synced = state.range(1) != 0;
  std::string path;
  try {
    path = OutputDirectory() + "/bare-" + std::to_string(products.Count()) + (synced ? "-synced" : "") + ".xml";
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  static const XMLCh ls[] = {u'L', u'S', 0};
  xercesc::DOMImplementation* impl = xercesc::DOMImplementationRegistry::getDOMImplementation(ls);
  Names names;
  duvbench::MemoryPeaks peaks(state);
  for (auto _ : state) {
    peaks.Begin();
    xercesc::DOMDocument* doc = BuildBareDocument(impl, names, products);
    const bool ok = WriteBare(impl, names, doc, path, synced);
    doc->release();
    if (!ok) {
      state.SkipWithError("the bare write failed");
      return;
    }
    peaks.End();
  }
  Report(state, path, products.Count(), peaks);
}

}  // namespace

BENCHMARK(BM_WriteDocFromIndex)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_XercesBareWrite)
    ->ArgNames({"products", "synced"})
    ->Args({10000, 0})
    ->Args({10000, 1})
    ->Args({100000, 0})
    ->Args({100000, 1})
    ->Unit(benchmark::kMillisecond);
