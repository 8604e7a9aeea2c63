// libFuzzer harness: two clash result documents merged by the platform's merger and by the library's MergeXML.
#include "DUVFuzzMerge.h"
#include "DUVFuzzXercesMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  duvfuzz::RecyclingMemoryManager::Install();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  duvfuzz::RunMerge(iData, iSize);
  return 0;
}
