// The settings file's bytes: every key read, written, loaded and stored.
#include "harness/settings_file_check.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tavolen::fuzz::SettingsFile(tavolen::fuzz::Input(data, size));
  return 0;
}
