#pragma once
// Replacing a file whole, so that a crash, a kill, a full disk or a refused
// write never leaves it half written and never leaves a temporary file behind.
// The settings store, the template copy and the workbook save all replace
// their files through ReplaceFile.

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

namespace tavolen::platform {

// The new content of a file being replaced (see ReplaceFile).
class ReplacementFile {
 public:
  virtual ~ReplacementFile() = default;
  // A buffered stream on the new content, for fwrite or for a library that
  // writes to a FILE* (it may seek). It is closed by ReplaceFile: never close
  // it. A failed write leaves the stream's error set; ReplaceFile then fails
  // with the number of that failure.
  virtual std::FILE* Stream() = 0;
  // fwrite to Stream(); throws AppError as ReplaceFile does when the write fails.
  virtual void Write(const void* data, std::size_t size) = 0;
};

// The file that opening `path` for writing would reach: at the end of its
// chain of symbolic links (a dangling link gives the name it points at, a
// relative link is taken from the link's folder). A name that is no link comes
// back as it is; a chain that loops or is too long gives `path`.
//
// A link is followed only where the kernel's protected-symlinks rule lets this
// process follow it: in a folder that is sticky and writable by everyone
// (/tmp, a shared group folder), only a link of our own or of the folder's
// owner, so that a link another user planted there never sends a write into a
// folder of ours. Anything else throws AppError 75 (kUntrustedLink) naming `path`.
std::string LinkTarget(const std::string& path);

// Makes `path` hold exactly what `fill` writes to the ReplacementFile, all at
// once: the bytes go to a temporary file in the same folder (a file without a
// name where the file system allows, otherwise one with a short hidden name),
// are flushed to the disk, and the file is renamed over the target; then the
// folder is flushed, so the file is either the old one or the new one, never a
// mix, even after a crash.
//
// - A symbolic link stays: the file it points at is the one replaced (where
//   LinkTarget follows it; else nothing changes and 75 is thrown).
// - An existing file keeps its permission bits (and, when the superuser
//   replaces another user's file, its owner); a new file gets 0666 less the
//   process's umask, as any file the program creates. The process-wide umask
//   is never changed (other threads may be creating files).
// - On any failure, an exception from `fill` included (it passes unchanged),
//   the target is left as it was and no temporary file stays.
//
// Throws AppError naming `path`:
//   76 the folder does not exist (or a part of its path is a file);
//   70 the file is read-only (no write permission bit at all, which holds even
//      for the superuser, like the read-only attribute on Windows), may not be
//      written, or the folder refuses new files, or the file system is read-only;
//   61 the disk is full;
//   75 anything else (the name is a folder or no regular file, an I/O error).
//
// `durable` false leaves out the flushes to the disk (the file and the folder):
// for files that can be made again and are checked when read, such as cache
// entries; the replacement stays all at once for other processes.
void ReplaceFile(const std::string& path, const std::function<void(ReplacementFile&)>& fill, bool durable = true);

}  // namespace tavolen::platform
