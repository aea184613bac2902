#pragma once
// Copying a file over another one, with failures reported as numbered errors.

#include <string>

namespace tavolen::platform {

// Copies the file `from` to `to`, replacing an existing file of that name
// through ReplaceFile (platform/file_replace.h): the target is never left
// half-written, a symbolic link at `to` keeps pointing at the file it names,
// which receives the copy, and a replaced file keeps its permissions.
// The source must be a regular file; a pipe or a device is refused at once.
//
// Throws tavolen::AppError naming the file:
//   76  a folder of either name does not exist, or the source file is missing
//   70  the target cannot be replaced: the target folder refuses new files, the
//       target file is read-only (no write permission bit, whoever runs the
//       program) or not ours to write, or a spreadsheet program holds it open
//   61  the disk is full
//   75  any other access failure (unreadable source, a folder where a file is
//       expected, an I/O error)
void CopyFileOver(const std::string& from, const std::string& to);

// Whether a spreadsheet program holds the existing file `path` open: office
// suites mark an open file with ".~lock.<name>#" beside it.
bool HeldOpenBySpreadsheetProgram(const std::string& path);

}  // namespace tavolen::platform
