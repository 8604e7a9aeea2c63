// libFuzzer harness: import of an exchange document held in memory into a fresh product document.
#include "DUVFuzzImport.h"
#include "DUVFuzzXercesMemory.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  duvfuzz::RecyclingMemoryManager::Install();
  duvfuzz::ImportSetting::Get();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* iData, std::size_t iSize) {
  duvfuzz::RunImport(iData, iSize);
  return 0;
}
