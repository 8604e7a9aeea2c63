// Counting global allocators of the benchmark program (see HeapCounter.h).
#include "HeapCounter.h"

#include <cstdlib>
#include <cstring>
#include <malloc.h>
#include <new>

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
