// libFuzzer harness: index parsing of a buffer, and of the same bytes as a file (flat, grouped, header).
#include "DUVFuzzTargets.h"
#include "DUVFuzzXercesMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  duvfuzz::RecyclingMemoryManager::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  duvfuzz::RunIndex(iData, iSize);
  return 0;
}
