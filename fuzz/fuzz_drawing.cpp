// The drawings of a template (drawing group and a sheet's drawing) read,
// kept and given new pictures.
#include "harness/drawing_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::Drawing(tavolen::fuzz::Input(data, size));
  return 0;
}
