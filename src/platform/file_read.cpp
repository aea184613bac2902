#include "platform/file_read.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/file_error.h"

namespace tavolen::platform {

int OpenRegularFile(const std::string& path, int& error) {
  int fd;
  do {
    // Reading a regular file does not heed O_NONBLOCK; a pipe's open would wait for a writer.
    fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    error = errno;
    return -1;
  }
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    error = S_ISDIR(info.st_mode) ? EISDIR : kNotRegularFile;
    ::close(fd);
    return -1;
  }
  // Later reads behave as usual.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) (void)::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  error = 0;
  return fd;
}

std::FILE* OpenRegularFileStream(const std::string& path, int& error) {
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) return nullptr;
  std::FILE* stream = ::fdopen(fd, "rb");
  if (!stream) {
    error = errno;
    ::close(fd);
  }
  return stream;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
  int error = 0;
  const int fd = OpenRegularFile(path, error);
  if (fd < 0) {
    if (error == ENOENT || error == ENOTDIR) return std::nullopt;
    FailFile(error, path, FileAction::kRead);
  }
  std::string content;
  char buffer[8192];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0) {
      if (errno == EINTR) continue;
      const int err = errno;
      ::close(fd);
      FailFile(err, path, FileAction::kRead);
    }
    if (got == 0) break;
    try {
      content.append(buffer, static_cast<std::size_t>(got));
    } catch (...) {
      ::close(fd);
      throw;
    }
  }
  ::close(fd);
  return content;
}

StreamFile::StreamFile(const std::string& path, int waitSeconds) : path_(path), waitMilliseconds_(waitSeconds * 1000) {
  do {
    // Opened without waiting for a pipe's writer; the reads wait, bounded.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd_ < 0 && errno == EINTR);
  if (fd_ < 0) FailFile(errno, path, FileAction::kRead);
  // A named pipe that no program has opened for writing yet reads as ended:
  // its writer is waited for once, as for the next bytes.
  struct stat info {};
  awaitWriter_ = ::fstat(fd_, &info) == 0 && S_ISFIFO(info.st_mode);
}

StreamFile::~StreamFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::optional<std::size_t> StreamFile::Read(char* buffer, std::size_t size) {
  for (;;) {
    const ssize_t got = ::read(fd_, buffer, size);
    if (got < 0 && errno == EINTR) continue;
    if (got > 0) {
      awaitWriter_ = false;
      return static_cast<std::size_t>(got);
    }
    if ((got < 0 && errno == EAGAIN) || (got == 0 && awaitWriter_)) {
      awaitWriter_ = false;
      pollfd wait{fd_, POLLIN, 0};
      if (::poll(&wait, 1, waitMilliseconds_) == 0) return std::nullopt;
      continue;
    }
    if (got < 0) FailFile(errno, path_, FileAction::kRead);
    return 0;
  }
}

}  // namespace tavolen::platform
