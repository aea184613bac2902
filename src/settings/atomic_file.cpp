#include "settings/atomic_file.h"

#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace tavolen::settings {

std::optional<std::string> ReadWholeFile(const std::string& path) { return platform::ReadWholeFile(path); }

void ReplaceFileContent(const std::string& path, std::string_view bytes) {
  platform::ReplaceFile(path, [&](platform::ReplacementFile& file) { file.Write(bytes.data(), bytes.size()); });
}

}  // namespace tavolen::settings
