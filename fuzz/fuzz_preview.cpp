// The main window's preview of a clicked photograph (built when Qt is at hand).
#include "harness/preview_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::Preview(tavolen::fuzz::Input(data, size));
  return 0;
}
