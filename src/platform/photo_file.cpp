#include "platform/photo_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tavolen::platform {

PhotoFile::PhotoFile(const std::string& path) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer.
  int fd;
  do {
    fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    status_ = (errno == ENOENT || errno == ENOTDIR) ? Status::kNotFound : Status::kUnreadable;
    return;
  }
  fd_ = fd;
  struct stat st {};
  if (::fstat(fd_, &st) != 0) {
    status_ = Status::kUnreadable;
    return;
  }
  if (!S_ISREG(st.st_mode)) {
    status_ = Status::kNotARegularFile;
    return;
  }
  // A regular file never blocks; reads go on in the ordinary way.
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  stamp_.size = static_cast<std::uint64_t>(st.st_size);
  stamp_.modifiedNs = static_cast<std::int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
  stamp_.changedNs = static_cast<std::int64_t>(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec;
  stamp_.device = static_cast<std::uint64_t>(st.st_dev);
  stamp_.inode = static_cast<std::uint64_t>(st.st_ino);
  status_ = Status::kOpen;
}

PhotoFile::~PhotoFile() {
  if (fd_ >= 0) ::close(fd_);
}

long long PhotoFile::Read(void* buffer, std::size_t size) {
  if (!open()) return -1;
  for (;;) {
    const ssize_t n = ::read(fd_, buffer, size);
    if (n >= 0) return n;
    if (errno != EINTR) return -1;
  }
}

bool PhotoFile::Seek(std::uint64_t offset) {
  if (!open()) return false;
  return ::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) == static_cast<off_t>(offset);
}

}  // namespace tavolen::platform
