// Conversions between code page 932 and UTF-8, and cutting texts at a byte limit.
#include "harness/cp932_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::Cp932(tavolen::fuzz::Input(data, size));
  return 0;
}
