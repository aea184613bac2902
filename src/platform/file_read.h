#pragma once
// Reading files that come from outside without ever waiting: a named pipe or a
// device in a file's place is refused at once instead of waited on or read
// for ever, or, for what may come through a pipe, read with a bounded wait.

#include <cstddef>
#include <cstdio>
#include <optional>
#include <string>

namespace tavolen::platform {

// Opens `path` for reading. Only a regular file is accepted; the open never
// waits. Returns the open descriptor (the caller closes it), or -1 with
// `error` set to the errno of the failure (kNotRegularFile for a pipe, a
// device or a socket, EISDIR for a folder; see platform/file_error.h).
int OpenRegularFile(const std::string& path, int& error);
// The same as a buffered stream (the caller closes it with fclose).
std::FILE* OpenRegularFileStream(const std::string& path, int& error);

// The bytes of a small file; nothing when the file or a folder on its path
// does not exist. Throws AppError naming the file (platform/file_error.h,
// reading): 70 when reading is not allowed, 75 for a folder, a file that is no
// regular file, or a read error.
std::optional<std::string> ReadWholeFile(const std::string& path);

// A file read piece by piece as its bytes come, which may also be a pipe or
// a device: the open never waits for a pipe's writer, and each read waits at
// most `waitSeconds` for the next bytes (a named pipe that no program has
// opened for writing yet is waited for in the same way).
class StreamFile {
 public:
  // Throws AppError naming the file (platform/file_error.h, reading) when it
  // cannot be opened.
  StreamFile(const std::string& path, int waitSeconds);
  ~StreamFile();
  StreamFile(const StreamFile&) = delete;
  StreamFile& operator=(const StreamFile&) = delete;

  // Up to `size` of the next bytes into `buffer`: how many, 0 at the end,
  // nothing when none came within the wait. Throws AppError naming the file
  // on a read error.
  std::optional<std::size_t> Read(char* buffer, std::size_t size);

 private:
  std::string path_;
  int fd_ = -1;
  int waitMilliseconds_;
  bool awaitWriter_ = false;
};

}  // namespace tavolen::platform
