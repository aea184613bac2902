#pragma once
// What a folder of cache files needs from the operating system: its files
// with their sizes and times, an entry's time set as its last use, an entry
// removed, and a lock that one process at a time holds while it tidies the
// folder. Nothing here throws.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace tavolen::platform {

struct FolderFile {
  std::string name;            // without the folder
  std::uint64_t size = 0;
  std::int64_t modifiedNs = 0;  // nanoseconds since 1970
};

// The regular files directly in `folder` (symbolic links are not followed and
// not listed). Empty when the folder cannot be read.
std::vector<FolderFile> ListFolderFiles(const std::string& folder);

// Sets the file's modification time (and its access time) to `ns`
// nanoseconds since 1970. False when it cannot.
bool SetModifiedTime(const std::string& path, std::int64_t ns);

// Removes the file; false when it cannot (a file already gone included).
bool RemoveFile(const std::string& path);

// Whether this process may create and remove files in `folder`.
bool FolderIsWritable(const std::string& folder);

// An exclusive advisory lock on the file `path` (created, open to its owner
// only, when missing), waited for while another process or thread holds it,
// and held until the object is destroyed.
class ExclusiveFileLock {
 public:
  // nullptr when the lock file cannot be opened or locked.
  static std::unique_ptr<ExclusiveFileLock> Take(const std::string& path);
  ~ExclusiveFileLock();
  ExclusiveFileLock(const ExclusiveFileLock&) = delete;
  ExclusiveFileLock& operator=(const ExclusiveFileLock&) = delete;

 private:
  explicit ExclusiveFileLock(int fd) : fd_(fd) {}
  int fd_;
};

}  // namespace tavolen::platform
