// libFuzzer harness: the exchange document reader on a memory buffer, every accessor over every index.
#include "DUVFuzzTargets.h"
#include "DUVFuzzXercesMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  duvfuzz::RecyclingMemoryManager::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  duvfuzz::RunReader(iData, iSize);
  return 0;
}
