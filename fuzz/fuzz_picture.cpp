// A photograph's bytes: probe, and decode and re-encode where the placed size calls for it.
#include "harness/picture_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::Picture(tavolen::fuzz::Input(data, size));
  return 0;
}
