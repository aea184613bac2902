#pragma once
// Positions in files of more than 2 GiB, through the C library's streams.

#include <cstdint>
#include <cstdio>

namespace tavolen::platform {

// Moves `file` to `offset` from `whence` (SEEK_SET, SEEK_CUR, SEEK_END).
// False when it cannot (errno tells why).
bool SeekFile(std::FILE* file, std::int64_t offset, int whence = SEEK_SET);

// The position of `file`, or -1 (errno tells why).
std::int64_t TellFile(std::FILE* file);

}  // namespace tavolen::platform
