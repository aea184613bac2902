#include "platform/file_position.h"

#include <sys/types.h>

namespace tavolen::platform {

bool SeekFile(std::FILE* file, std::int64_t offset, int whence) {
  return fseeko(file, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t TellFile(std::FILE* file) { return static_cast<std::int64_t>(ftello(file)); }

}  // namespace tavolen::platform
