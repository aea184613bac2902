#pragma once
// A new file in a chosen folder that gets a name only when it is put in place,
// so that a process killed while it writes leaves nothing under a name.
//
// Where the file system allows, the file is created without a name (Linux's
// O_TMPFILE) and linked in when it is put in place. Elsewhere it has a short
// hidden name of fixed length from the start (".~tv" and twelve characters, so
// that any name the folder takes for the target still works); such a name of
// a process that no longer runs is stale, and RemoveStaleTemporaryFiles()
// clears it away.

#include <cstdio>
#include <string>

namespace tavolen::platform {

class TemporaryFile {
 public:
  TemporaryFile() = default;
  // Closes the file; a file not put in place is gone afterwards.
  ~TemporaryFile();
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;

  // Creates the file in `folder` (which must exist) for reading and writing,
  // with the permission bits `mode` less the process's umask. Returns 0 or
  // the errno of the failure.
  int Create(const std::string& folder, unsigned mode = 0666);
  int fd() const { return fd_; }
  // Flushes the file's bytes to the disk. Returns 0 or errno.
  int Sync();
  // Gives the file the name `target`, which must be in the same folder,
  // replacing a file of that name in one step. The descriptor stays open.
  // Returns 0 or errno; on failure the file still has no name of its own.
  int PutInPlace(const std::string& target);
  // Closes the descriptor (the file keeps the name it was put in place under,
  // or is gone). Returns 0 or the errno of the close.
  int Close();

 private:
  void Forget();

  int fd_ = -1;
  std::string folder_;
  std::string named_;  // the short hidden name while the file has one
};

// A scratch file for reading and writing that never has a name a user can
// see: created without one where the file system allows, else under a short
// hidden name that is removed at once. It is gone when it is closed, or when
// the process ends however it ends. In `folder` when that takes one, else in
// the system's temporary folder; nullptr when neither does. `openedIn`, when
// given, gets the folder the file was made in (for a message about it).
std::FILE* OpenScratchFile(const std::string& folder, std::string* openedIn = nullptr);

// A fresh name of the kind TemporaryFile gives, in `folder` (nothing is
// created): for a file of this process that must have a name while it is used,
// such as a working copy. Once the process has ended, such a file is stale.
std::string NewTemporaryFileName(const std::string& folder);

// Whether the file name is one that TemporaryFile gives.
bool IsTemporaryFileName(const std::string& name);

// Removes the temporary files in `folder` left by processes that no longer
// run (a kill during a save). Never throws; what cannot be removed stays.
void RemoveStaleTemporaryFiles(const std::string& folder);

// Tests: false makes every new TemporaryFile use a short hidden name, as on a
// file system without unnamed files; true restores the usual choice.
void SetUnnamedTemporaryFilesForTesting(bool allowed);

}  // namespace tavolen::platform
