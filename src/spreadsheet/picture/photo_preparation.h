#pragma once
// The decoding part of a photograph's preparation, shared by the picture
// store and the preparation into the cache, so that both store exactly the
// same bytes.

#include <cstddef>
#include <string>
#include <vector>

#include "platform/photo_file.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_probe.h"
#include "spreadsheet/picture/stored_picture.h"

namespace tavolen::spreadsheet::picture {

struct Recompressed {
  // The facts of what is stored. `original` when re-encoding gained nothing
  // (the photograph is then stored as its own bytes, and uid and size are
  // left for whoever copies them).
  StoredPicture facts;
  std::vector<std::uint8_t> bytes;  // empty when original
};

// Opens `path` as the file it was when probed (`stamp`, else AppError 1004
// "changed"), decodes it at `scale` (not keepOriginal) and encodes it again,
// the decoder allocating at most `memoryLimit` bytes and what `grant` (if
// any) gives it beyond. Throws AppError 1004 (7 when memory runs out)
// naming `path`.
Recompressed RecompressPhoto(const std::string& path, const platform::FileStamp& stamp, const PictureInfo& info,
                             const StoredScale& scale, std::size_t memoryLimit, MemoryGrant* grant = nullptr);

// What a preparation takes from a decode budget of `limit` bytes when it
// starts (`reserve`), and the memory limit its decode gets. Beside others it
// sets out with its likely need and grows through its hold (`grows`) up to
// the header's promise; tried again `alone`, it holds the whole budget and
// its decode gets at least the promise at once, so it never runs short of
// budget.
struct PreparationShare {
  std::size_t reserve = 0;
  std::size_t memoryLimit = 0;
  bool grows = false;
};
PreparationShare ShareOfBudget(const PictureInfo& info, const StoredScale& scale, std::size_t limit, bool alone);

}  // namespace tavolen::spreadsheet::picture
