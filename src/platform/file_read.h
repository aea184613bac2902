#pragma once
// Reading files that come from outside without ever waiting: a named pipe or a
// device in a file's place is refused at once instead of waited on or read
// for ever.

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

}  // namespace tavolen::platform
