// The summary property set: parse, rewrite, set the three texts.
#include "harness/summary_information_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::SummaryInformation(tavolen::fuzz::Input(data, size));
  return 0;
}
