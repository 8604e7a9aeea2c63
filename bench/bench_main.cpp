// Entry of the benchmark program: routes the C-level allocators of the other parsers through the
// heap counter before anything allocates, runs the benchmarks, then removes the generated documents.
#include "ExchangeDocGenerator.h"
#include "HeapCounter.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlmemory.h>
#include <pugixml.hpp>
#include <xercesc/util/PlatformUtils.hpp>

int main(int argc, char** argv) {
  xmlMemSetup(duvbench::CountedFree, duvbench::CountedMalloc, duvbench::CountedRealloc, duvbench::CountedStrdup);
  xmlInitParser();
  pugi::set_memory_management_functions(duvbench::CountedMalloc, duvbench::CountedFree);
  xercesc::XMLPlatformUtils::Initialize();

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  duvbench::RemoveGeneratedDocuments();
  xercesc::XMLPlatformUtils::Terminate();
  xmlCleanupParser();
  return 0;
}
