// The compound file container: directory, streams, and a copy of the whole file.
#include "harness/compound_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::CompoundFile(tavolen::fuzz::Input(data, size));
  return 0;
}
