// The XML parser's memory, as the instrumented harnesses give it: big blocks are kept for reuse.
//
// Xerces-C makes a new reader of about 160 KB for every entity reference it expands. Under AddressSanitizer each
// block that big is a fresh mmap, touched page by page and unmapped again, so a document that uses the allowed
// number of expansions takes seconds in the instrumented harness while the ordinary build reads it in a few
// milliseconds. Those runs would hide real slow inputs behind the one-second limit. Reusing the big blocks takes
// the sanitizer's own cost out of the measure; the library's allocations, and Xerces-C's smaller ones, still go
// through the sanitizer's allocator. Used by the harnesses only; the library never changes the parser's memory.
#ifndef DUVFuzzXercesMemory_H
#define DUVFuzzXercesMemory_H

#include <xercesc/framework/MemoryManager.hpp>
#include <xercesc/util/OutOfMemoryException.hpp>
#include <xercesc/util/PlatformUtils.hpp>

#include <cstddef>
#include <cstdlib>
#include <map>
#include <vector>

namespace duvfuzz {

class RecyclingMemoryManager : public XERCES_CPP_NAMESPACE::MemoryManager {
public:
  XERCES_CPP_NAMESPACE::MemoryManager* getExceptionMemoryManager() override { return this; }

  void* allocate(XMLSize_t iSize) override {
    if (iSize >= kBig) {
      std::vector<Header*>& cached = _cache[iSize];
      if (!cached.empty()) {
        Header* h = cached.back();
        cached.pop_back();
        _cachedBytes -= iSize;
        return h + 1;
      }
    }
    Header* h = static_cast<Header*>(std::malloc(sizeof(Header) + iSize));
    if (!h) throw XERCES_CPP_NAMESPACE::OutOfMemoryException();
    h->size = iSize;
    return h + 1;
  }

  void deallocate(void* iBlock) override {
    if (!iBlock) return;
    Header* h = static_cast<Header*>(iBlock) - 1;
    if (h->size >= kBig) {
      std::vector<Header*>& cached = _cache[h->size];
      if (cached.size() < kKept && _cachedBytes + h->size <= kKeptBytes) {
        cached.push_back(h);
        _cachedBytes += h->size;
        return;
      }
    }
    std::free(h);
  }

  // Starts the XML subsystem with this memory manager, before the library does (its own start-up then only counts).
  static void Install() {
    // Never destroyed: the subsystem may free blocks until the very end of the process.
    static RecyclingMemoryManager* manager = new RecyclingMemoryManager;
    XERCES_CPP_NAMESPACE::XMLPlatformUtils::Initialize(XERCES_CPP_NAMESPACE::XMLUni::fgXercescDefaultLocale, nullptr,
                                                       nullptr, manager);
  }

private:
  // Keeps the blocks aligned as malloc's.
  struct alignas(alignof(std::max_align_t)) Header {
    std::size_t size;
  };
  static constexpr std::size_t kBig = 64 * 1024;
  static constexpr std::size_t kKept = 64;                     // blocks of one size
  static constexpr std::size_t kKeptBytes = 32 * 1024 * 1024;  // blocks of all sizes
  std::map<std::size_t, std::vector<Header*>> _cache;
  std::size_t _cachedBytes = 0;
};

}  // namespace duvfuzz

#endif
