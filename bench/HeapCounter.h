// Heap accounting of the benchmark program: live bytes and their peak.
//
// Every C++ allocation of the process is counted: HeapCounter.cpp replaces the global operator new
// and delete (Xerces-C's default memory manager and the library allocate through them). Parsers with
// C allocators are pointed at CountedMalloc and friends at start-up (pugixml through
// set_memory_management_functions, libxml2 through xmlMemSetup). Sizes are taken with
// malloc_usable_size, so allocation and release count the same bytes. Single-threaded use only.
#ifndef DUVKEL_BENCH_HEAP_COUNTER_H
#define DUVKEL_BENCH_HEAP_COUNTER_H

#include <cstddef>

namespace duvbench {

// malloc-compatible functions that count what they hand out; for C-level allocator hooks.
void* CountedMalloc(std::size_t iSize);
void CountedFree(void* iPtr);
void* CountedRealloc(void* iPtr, std::size_t iSize);
char* CountedStrdup(const char* iText);

// Bytes currently live through the counted allocators.
std::size_t LiveBytes();
// Highest LiveBytes() since the last ResetPeak().
std::size_t PeakBytes();
// Starts a new peak from the current live bytes.
void ResetPeak();

// Peak heap growth over the scope's lifetime, above what was live when it started.
class PeakScope {
public:
  PeakScope() : _base((ResetPeak(), LiveBytes())) {}
  std::size_t Growth() const { return PeakBytes() - _base; }

private:
  std::size_t _base;
};

}  // namespace duvbench

#endif
