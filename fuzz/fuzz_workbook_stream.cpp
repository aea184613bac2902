// The BIFF8 records of a workbook stream, without the container.
#include "harness/workbook_stream_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::WorkbookStream(tavolen::fuzz::Input(data, size));
  return 0;
}
