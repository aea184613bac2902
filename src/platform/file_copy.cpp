#include "platform/file_copy.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/app_error.h"
#include "platform/file_error.h"
#include "platform/output_file.h"
#include "platform/file_read.h"
#include "platform/file_replace.h"

namespace tavolen::platform {
namespace {

class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { ::close(fd_); }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The template's failures: a missing one is "path not found" (its message
// names the template), anything else an access error. Permission does not
// come into it: 70 tells the user that the output is held open.
[[noreturn]] void FailSource(int error, const std::string& from) {
  try {
    FailFile(error, from, FileAction::kRead);
  } catch (const AppError& e) {
    const bool missing = error == ENOENT || error == ENOTDIR;
    throw AppError(missing ? error_code::kPathNotFound : error_code::kPathFileAccessError, e.description());
  }
}

}  // namespace

bool HeldOpenBySpreadsheetProgram(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) return false;  // a lock left for a file that is gone holds nothing
  return ::lstat(LockFileFor(path).c_str(), &info) == 0;
}

void CopyFileOver(const std::string& from, const std::string& to) {
  int error = 0;
  const int fd = OpenRegularFile(from, error);
  if (fd < 0) FailSource(error, from);
  Descriptor source(fd);

  if (HeldOpenBySpreadsheetProgram(LinkTarget(to))) FailFile(kHeldOpen, to, FileAction::kWrite);

  ReplaceFile(to, [&](ReplacementFile& target) {
    static constexpr std::size_t kChunk = 1 << 16;
    std::string buffer(kChunk, '\0');
    for (;;) {
      const ssize_t got = ::read(source.get(), buffer.data(), kChunk);
      if (got < 0) {
        if (errno == EINTR) continue;
        FailSource(errno, from);
      }
      if (got == 0) break;
      target.Write(buffer.data(), static_cast<std::size_t>(got));
    }
  });
}

}  // namespace tavolen::platform
