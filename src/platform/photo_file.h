#pragma once
// A photograph's file opened for reading, never waiting: a named pipe, a
// device or a folder in its place is refused at the open instead of blocking
// the reader. What the file was at the open (size, modification time,
// identity) is taken from the open descriptor, so a later open can tell
// whether it is still the same file.

#include <cstddef>
#include <cstdint>
#include <string>

namespace tavolen::platform {

// What a file was when it was opened.
struct FileStamp {
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // modification time, nanoseconds since 1970
  std::int64_t changedNs = 0;   // inode change time (no program can set it back)
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  bool operator==(const FileStamp&) const = default;
};

class PhotoFile {
 public:
  enum class Status { kOpen, kNotFound, kUnreadable, kNotARegularFile };

  // Opens `path` (UTF-8) read-only and non-blocking; status() says how it went.
  explicit PhotoFile(const std::string& path);
  ~PhotoFile();
  PhotoFile(const PhotoFile&) = delete;
  PhotoFile& operator=(const PhotoFile&) = delete;

  Status status() const { return status_; }
  bool open() const { return status_ == Status::kOpen; }
  const FileStamp& stamp() const { return stamp_; }

  // Reads up to `size` bytes at the current position: the count read, 0 at
  // the end of the file, -1 on a read error.
  long long Read(void* buffer, std::size_t size);
  // Moves the read position to `offset` bytes from the start; false when it cannot.
  bool Seek(std::uint64_t offset);

 private:
  int fd_ = -1;
  Status status_ = Status::kUnreadable;
  FileStamp stamp_;
};

}  // namespace tavolen::platform
