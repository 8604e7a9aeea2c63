// libFuzzer harness: the clash service's shape file reader on a file holding the bytes (first byte: file name).
#include "DUVFuzzMesh.h"

// assimp leaks some of its own allocations when a reader of its throws half-way; the library cannot free them.
// Leaks made inside assimp are forgiven, the library's own are still reported.
extern "C" const char* __lsan_default_suppressions() { return "leak:libassimp.so\n"; }

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  duvfuzz::RunMesh(iData, iSize);
  return 0;
}
