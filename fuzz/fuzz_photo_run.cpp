// A photograph's bytes placed by the engine into the shipped template, saved and opened again.
#include "harness/photo_run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::PhotoRun(tavolen::fuzz::Input(data, size));
  return 0;
}
