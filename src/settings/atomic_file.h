#pragma once
// The settings file's bytes: read whole, and replaced whole so that a crash, a
// full disk or a refused write never leaves it half written (both through
// platform/, which owns every file replace of the program).

#include <optional>
#include <string>
#include <string_view>

namespace tavolen::settings {

// The bytes of the file; nothing when the file or a folder on its path does
// not exist. Throws AppError 70 when reading is not allowed and 75 for any
// other failure (the path is a folder, a read error), naming the file.
std::optional<std::string> ReadWholeFile(const std::string& path);

// Makes path hold exactly bytes: writes a new file beside it, flushes it to the
// disk and renames it over the old one, so the file is either the old one or
// the new one, never a mix. An existing file keeps its permission bits, and a
// symbolic link keeps pointing at the file it names, which is the one replaced.
// Throws AppError, naming the file, and leaves the old file as it was:
//   70 the file is read-only (no write permission bit at all, which holds even
//      for the superuser) or writing is not allowed there;
//   76 the folder does not exist;
//   61 the disk is full;
//   75 anything else (the path is a folder, a write error).
void ReplaceFileContent(const std::string& path, std::string_view bytes);

}  // namespace tavolen::settings
