// An Office Open XML package (or one of its parts) as template, run as a run
// uses it, saved and opened again.
#include "harness/xlsx_package_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::XlsxPackage(tavolen::fuzz::Input(data, size));
  return 0;
}
