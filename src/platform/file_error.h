#pragma once
// The program's errors for failed file operations: the system's error code
// turned into the program's number and a Japanese description naming the file.

#include <string>

namespace tavolen::platform {

enum class FileAction { kRead, kWrite };

// Failures that have no errno of their own.
inline constexpr int kReadOnlyFile = -1;    // no write permission bit at all
inline constexpr int kNotRegularFile = -2;  // a pipe, a device, a socket
inline constexpr int kHeldOpen = -3;        // a spreadsheet program or another run holds it
inline constexpr int kUntrustedLink = -4;   // a link in a shared sticky folder that another user planted

// Throws AppError for `error` (an errno value or one of the above) met while
// reading or writing `path` (kHeldOpen: of ErrorKind::kHeldOpen):
//   76 ENOENT, ENOTDIR (a folder on the path is missing)
//   70 EACCES, EPERM, EROFS, EBUSY, ETXTBSY, kReadOnlyFile, kHeldOpen
//   61 ENOSPC, EDQUOT, EFBIG: FailDiskFull for the folder of `path`
//   75 everything else (EISDIR, kNotRegularFile, kUntrustedLink, EIO, ...)
[[noreturn]] void FailFile(int error, const std::string& path, FileAction action);

// The number FailFile would throw for `error`.
int FileErrorNumber(int error);

// Whether `error` means that no more bytes fit: the disk is full (ENOSPC),
// the user's quota is used up (EDQUOT) or a file may grow no further (EFBIG).
bool IsDiskFull(int error);

// Throws AppError 61 saying that the disk of `folder` is full, naming the
// folder. Every write of a run that runs out of room ends here, whichever
// file it was writing (the working copy, the workbook's temporary file, the
// pictures' scratch file, a settings file).
[[noreturn]] void FailDiskFull(const std::string& folder);

// The folder part of a file's name: "." for a bare name, "/" at the root.
std::string FolderOf(const std::string& path);
// The name after the folder part (the whole of a bare name).
std::string NameOf(const std::string& path);

}  // namespace tavolen::platform
