// A template opened by the engine, edited as a run edits it, saved and opened again.
#include "harness/template_run_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::TemplateRun(tavolen::fuzz::Input(data, size));
  return 0;
}
