#pragma once
// A generation run's hold on its output file, from the start of the run to its
// end, so that the user's earlier workbook of that name survives any failure
// and two writers never meet on one file.
//
// While a run holds its output:
// - the file is locked: an advisory lock on the office suites' lock file
//   ".~lock.NAME#" beside it, written in their format, so that a second run on
//   the same output, or an office program that opens it, sees it in use;
// - the run works on a copy under a short hidden name in the same folder (the
//   working copy); the output name is left alone until PutInPlace(), which
//   renames the finished copy over it in one step;
// - an interrupt or a termination signal removes the working copy and the lock
//   file (platform/cleanup_on_signal.h); after a kill, the next run in that
//   folder removes what the killed one left.

#include <memory>
#include <string>

namespace tavolen::platform {

class OutputFile {
 public:
  // Takes `path` (a symbolic link: the file it points at) for this run, after
  // removing what killed runs left in its folder. Throws AppError naming `path`:
  //   76 the folder does not exist;
  //   70 the file is read-only (no write permission bit, whoever runs the
  //      program) or not ours to write, the folder refuses new files, or a
  //      spreadsheet program or another run holds the file;
  //   75 the name is a folder or no regular file, or another failure.
  static std::unique_ptr<OutputFile> Take(const std::string& path);

  // Gives up the hold: the working copy, unless put in place, and the lock
  // file are removed. The output is as it was before the run, or the
  // finished workbook.
  ~OutputFile();
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;

  // The output's name as given to Take.
  const std::string& path() const { return path_; }
  // The working copy's full name (in the same folder as the output's file).
  const std::string& WorkingCopy() const { return workingCopy_; }

  // Renames the working copy over the output: the earlier file's permission
  // bits (and owner, for the superuser) stay. Refused with AppError 70, the
  // output left as it was, when meanwhile a spreadsheet program has taken the
  // file or it has become read-only; 75 and others as ReplaceFile's.
  void PutInPlace();

 private:
  OutputFile() = default;
  void Release();

  std::string path_;       // as given
  std::string target_;     // the file behind any links
  std::string folder_;
  std::string lockFile_;
  std::string workingCopy_;
  int lockFd_ = -1;
  unsigned long long lockInode_ = 0;
  bool placed_ = false;
};

// The lock file an office suite keeps beside an open file: ".~lock.NAME#"
// (or, for a name too long to take 8 more bytes, a short stand-in).
std::string LockFileFor(const std::string& path);

// Who holds `path`, as its lock file names them (the user, and the host when
// it is given); empty when there is no lock file or it names nobody.
std::string LockHolder(const std::string& path);

}  // namespace tavolen::platform
