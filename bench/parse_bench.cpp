// Parsing a flat exchange document: the library's index parser against bare DOM parses of the same
// file by Xerces-C, pugixml and libxml2, and against a Xerces-C SAX2 scan that builds no tree (what checking and
// tokenising every byte costs alone). Each variant reports time per parse and, as the counters "peak_MiB" and
// "peak_rss_MiB", the peak heap growth and the peak resident-size growth of one parse (see HeapCounter.h).
#include "ExchangeDocGenerator.h"
#include "HeapCounter.h"

#include <DUVKelXMLExportUtils.h>

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <pugixml.hpp>
#include <xercesc/dom/DOMDocument.hpp>
#include <xercesc/parsers/XercesDOMParser.hpp>
#include <xercesc/sax2/DefaultHandler.hpp>
#include <xercesc/sax2/SAX2XMLReader.hpp>
#include <xercesc/sax2/XMLReaderFactory.hpp>
#include <xercesc/util/XMLUni.hpp>

#include <memory>

namespace {

// Runs iParse once per iteration on the flat document of state.range(0) components.
template <class Parse>
void RunParse(benchmark::State& state, Parse&& iParse) {
  duvbench::DocShape shape;
  shape.components = static_cast<int>(state.range(0));
  const std::string* path = nullptr;
  try {
    path = &duvbench::GeneratedDocument(shape);
  } catch (const std::exception& e) {
    state.SkipWithError(e.what());
    return;
  }
  duvbench::MemoryPeaks peaks(state);
  for (auto _ : state) {
    peaks.Begin();
    if (!iParse(*path)) {
      state.SkipWithError("the parse failed");
      return;
    }
    peaks.End();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * duvbench::FileBytes(*path));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * shape.components);
  peaks.Report();
  state.counters["file_MiB"] = static_cast<double>(duvbench::FileBytes(*path)) / (1024.0 * 1024.0);
}

void BM_XercesDOMParse(benchmark::State& state) {
  RunParse(state, [](const std::string& path) {
    xercesc::XercesDOMParser parser;
    parser.setValidationScheme(xercesc::XercesDOMParser::Val_Never);
    parser.parse(path.c_str());
    if (parser.getErrorCount() != 0) return false;
    xercesc::DOMDocument* document = parser.adoptDocument();
    if (!document) return false;
    benchmark::DoNotOptimize(document->getDocumentElement());
    document->release();
    return true;
  });
}

// Counts the elements and notes a fatal error; keeps nothing else.
class ScanCounter : public xercesc::DefaultHandler {
public:
  void startElement(const XMLCh* const, const XMLCh* const, const XMLCh* const, const xercesc::Attributes&) override {
    ++elements;
  }
  void fatalError(const xercesc::SAXParseException&) override { failed = true; }
  long elements = 0;
  bool failed = false;
};

void BM_XercesSAX2Scan(benchmark::State& state) {
  RunParse(state, [](const std::string& path) {
    const std::unique_ptr<xercesc::SAX2XMLReader> reader(xercesc::XMLReaderFactory::createXMLReader());
    // No validation and nothing loaded from outside, as the library's own parser is set up.
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreValidation, false);
    reader->setFeature(xercesc::XMLUni::fgXercesLoadExternalDTD, false);
    reader->setFeature(xercesc::XMLUni::fgSAX2CoreNameSpaces, false);
    reader->setFeature(xercesc::XMLUni::fgXercesDisableDefaultEntityResolution, true);
    ScanCounter counter;
    reader->setContentHandler(&counter);
    reader->setErrorHandler(&counter);
    reader->parse(path.c_str());
    benchmark::DoNotOptimize(counter.elements);
    return !counter.failed && counter.elements > 0;
  });
}

void BM_ParseXMLDocForIndex(benchmark::State& state) {
  RunParse(state, [](const std::string& path) {
    DUVIndexedProduct** products = nullptr;
    int count = 0;
    if (FAILED(DUVKelXMLExpImp::ParseXMLDocForIndex(DUVUnicodeString(path), products, count)) || !products)
      return false;
    benchmark::DoNotOptimize(products);
    DUVReleaseIndexedProducts(products, count);
    return true;
  });
}

void BM_PugixmlParse(benchmark::State& state) {
  RunParse(state, [](const std::string& path) {
    pugi::xml_document document;
    pugi::xml_parse_result result = document.load_file(path.c_str());
    benchmark::DoNotOptimize(document.first_child());
    return static_cast<bool>(result);
  });
}

void BM_Libxml2Parse(benchmark::State& state) {
  RunParse(state, [](const std::string& path) {
    xmlDocPtr document = xmlReadFile(path.c_str(), nullptr, 0);
    if (!document) return false;
    benchmark::DoNotOptimize(xmlDocGetRootElement(document));
    xmlFreeDoc(document);
    return true;
  });
}

void Sizes(benchmark::internal::Benchmark* b) { b->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond); }

}  // namespace

BENCHMARK(BM_XercesDOMParse)->Apply(Sizes);
BENCHMARK(BM_XercesSAX2Scan)->Apply(Sizes);
BENCHMARK(BM_ParseXMLDocForIndex)->Apply(Sizes);
BENCHMARK(BM_PugixmlParse)->Apply(Sizes);
BENCHMARK(BM_Libxml2Parse)->Apply(Sizes);
