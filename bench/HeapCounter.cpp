// Counting global allocators of the benchmark program (see HeapCounter.h).
#include "HeapCounter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <unistd.h>

namespace duvbench {
namespace {

std::size_t gLive = 0;
std::size_t gPeak = 0;

inline void Added(void* iPtr) {
  if (!iPtr) return;
  gLive += malloc_usable_size(iPtr);
  if (gLive > gPeak) gPeak = gLive;
}

inline void Removed(void* iPtr) {
  if (iPtr) gLive -= malloc_usable_size(iPtr);
}

}  // namespace

void* CountedMalloc(std::size_t iSize) {
  void* p = std::malloc(iSize);
  Added(p);
  return p;
}

void CountedFree(void* iPtr) {
  Removed(iPtr);
  std::free(iPtr);
}

void* CountedRealloc(void* iPtr, std::size_t iSize) {
  if (iSize == 0) iSize = 1;  // never let realloc free the block behind the counter's back
  const std::size_t before = iPtr ? malloc_usable_size(iPtr) : 0;
  void* p = std::realloc(iPtr, iSize);
  if (!p) return nullptr;  // the old block is still live and still counted
  gLive -= before;
  Added(p);
  return p;
}

char* CountedStrdup(const char* iText) {
  const std::size_t n = std::strlen(iText) + 1;
  char* p = static_cast<char*>(CountedMalloc(n));
  if (p) std::memcpy(p, iText, n);
  return p;
}

std::size_t LiveBytes() { return gLive; }
std::size_t PeakBytes() { return gPeak; }
void ResetPeak() { gPeak = gLive; }

// --- resident size -------------------------------------------------------------------------------

namespace {

constexpr double kKiBPerMiB = 1024.0;
constexpr double kBytesPerMiB = 1024.0 * 1024.0;

// Closes a file descriptor at the end of its scope.
class Descriptor {
public:
  explicit Descriptor(int iFd) : _fd(iFd) {}
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() {
    if (_fd >= 0) close(_fd);
  }
  int Get() const { return _fd; }

private:
  int _fd;
};

// Sets the kernel's resident high-water mark of the process to its current resident size.
bool ResetResidentHighWater() {
  const Descriptor fd(open("/proc/self/clear_refs", O_WRONLY | O_CLOEXEC));
  if (fd.Get() < 0) return false;
  ssize_t written;
  do written = write(fd.Get(), "5", 1);
  while (written < 0 && errno == EINTR);
  return written == 1;
}

// The value in KiB of the line "iField:" of /proc/self/status (VmRSS, VmHWM), or -1 when it cannot be read.
// Reads into a buffer on the stack, so the heap counter sees nothing of it.
long long StatusKiB(const char* iField) {
  const Descriptor fd(open("/proc/self/status", O_RDONLY | O_CLOEXEC));
  if (fd.Get() < 0) return -1;
  char text[8192];
  std::size_t used = 0;
  while (used < sizeof(text) - 1) {
    const ssize_t got = read(fd.Get(), text + used, sizeof(text) - 1 - used);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    used += static_cast<std::size_t>(got);
  }
  text[used] = '\0';
  const std::size_t fieldLength = std::strlen(iField);
  for (const char* line = text; *line;) {
    if (std::strncmp(line, iField, fieldLength) == 0 && line[fieldLength] == ':') {
      char* end = nullptr;
      const long long kib = std::strtoll(line + fieldLength + 1, &end, 10);
      return end == line + fieldLength + 1 ? -1 : kib;
    }
    const char* next = std::strchr(line, '\n');
    if (!next) break;
    line = next + 1;
  }
  return -1;
}

}  // namespace

void MemoryPeaks::Begin() {
  _state.PauseTiming();
  if (_residentKnown) {
    _residentBaseKiB = ResetResidentHighWater() ? StatusKiB("VmRSS") : -1;
    _residentKnown = _residentBaseKiB >= 0;
  }
  _state.ResumeTiming();
  ResetPeak();
  _heapBase = LiveBytes();
}

void MemoryPeaks::End() {
  _heapPeak = std::max(_heapPeak, PeakBytes() - _heapBase);
  _state.PauseTiming();
  if (_residentKnown) {
    const long long highWater = StatusKiB("VmHWM");
    _residentKnown = highWater >= 0;
    _residentPeakKiB = std::max(_residentPeakKiB, highWater - _residentBaseKiB);
  }
  _state.ResumeTiming();
}

void MemoryPeaks::Report() const {
  _state.counters["peak_MiB"] = static_cast<double>(_heapPeak) / kBytesPerMiB;
  _state.counters["peak_rss_MiB"] = _residentKnown ? static_cast<double>(_residentPeakKiB) / kKiBPerMiB : -1.0;
}

}  // namespace duvbench

// --- global operator new and delete --------------------------------------------------------------

namespace {
void* CountedNew(std::size_t iSize) {
  void* p = duvbench::CountedMalloc(iSize ? iSize : 1);
  if (!p) throw std::bad_alloc();
  return p;
}
}  // namespace

void* operator new(std::size_t iSize) { return CountedNew(iSize); }
void* operator new[](std::size_t iSize) { return CountedNew(iSize); }
void* operator new(std::size_t iSize, const std::nothrow_t&) noexcept {
  return duvbench::CountedMalloc(iSize ? iSize : 1);
}
void* operator new[](std::size_t iSize, const std::nothrow_t&) noexcept {
  return duvbench::CountedMalloc(iSize ? iSize : 1);
}
void operator delete(void* iPtr) noexcept { duvbench::CountedFree(iPtr); }
void operator delete[](void* iPtr) noexcept { duvbench::CountedFree(iPtr); }
void operator delete(void* iPtr, std::size_t) noexcept { duvbench::CountedFree(iPtr); }
void operator delete[](void* iPtr, std::size_t) noexcept { duvbench::CountedFree(iPtr); }
void operator delete(void* iPtr, const std::nothrow_t&) noexcept { duvbench::CountedFree(iPtr); }
void operator delete[](void* iPtr, const std::nothrow_t&) noexcept { duvbench::CountedFree(iPtr); }
