// Memory accounting of the benchmark program: live heap bytes and their peak, and the peak resident size of the
// process.
//
// Every C++ allocation of the process is counted: HeapCounter.cpp replaces the global operator new
// and delete (Xerces-C's default memory manager and the library allocate through them). Parsers with
// C allocators are pointed at CountedMalloc and friends at start-up (pugixml through
// set_memory_management_functions, libxml2 through xmlMemSetup). Sizes are taken with
// malloc_usable_size, so allocation and release count the same bytes. Single-threaded use only.
#ifndef DUVKEL_BENCH_HEAP_COUNTER_H
#define DUVKEL_BENCH_HEAP_COUNTER_H

#include <cstddef>

namespace benchmark {
class State;
}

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

// Memory peaks of a benchmark's measured operations, reported as two counters:
// - "peak_MiB": the highest heap growth of one operation, above the live bytes when it began;
// - "peak_rss_MiB": the highest growth of the process's resident size during one operation, above the resident size
//   when it began. Begin() writes "5" to /proc/self/clear_refs, which sets the kernel's resident high-water mark
//   (VmHWM) to the current resident size, and reads VmRSS from /proc/self/status; End() reads VmHWM. When the
//   high-water mark cannot be reset or the status cannot be read, the counter is -1.
// Resident memory includes what the allocator keeps after a release, so the first operation of a run usually shows
// the largest growth. The /proc accesses run with the benchmark timer paused; no heap is allocated for them.
class MemoryPeaks {
public:
  explicit MemoryPeaks(benchmark::State& iState) : _state(iState) {}
  // Starts one measured operation; call with the timer running.
  void Begin();
  // Ends it and keeps the larger growths; call with the timer running.
  void End();
  // Sets the counters "peak_MiB" and "peak_rss_MiB" of the benchmark.
  void Report() const;

private:
  benchmark::State& _state;
  std::size_t _heapBase = 0;
  std::size_t _heapPeak = 0;
  long long _residentBaseKiB = 0;
  long long _residentPeakKiB = 0;
  bool _residentKnown = true;
};

}  // namespace duvbench

#endif
