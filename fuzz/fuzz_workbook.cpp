// A whole .xls file opened from bytes, written back and read again.
#include "harness/workbook_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::Workbook(tavolen::fuzz::Input(data, size));
  return 0;
}
