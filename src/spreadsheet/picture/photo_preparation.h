#pragma once
// The decoding part of a photograph's preparation and the rule of its memory,
// shared by the picture store and the preparation into the cache, so that
// both store exactly the same bytes and keep within one budget alike.

#include <atomic>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "platform/photo_file.h"
#include "spreadsheet/picture/decode_budget.h"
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

// A preparation within `budget`, as the picture store and the preparation
// into the cache both run it: it waits for its share of the budget and runs
// `prepare` with the memory limit of that share and, when it may grow, the
// hold to grow through. Beside others it sets out with its likely need
// (PreparationBytes) and grows as it runs, up to the header's promise. When
// memory runs out that way (AppError 7, std::bad_alloc), it is tried once
// more alone: it holds the whole budget, so nothing starts beside it, and
// its decode gets at least the promise at once; only a failure then is
// thrown. False, without running `prepare` (again), when `cancel` is set
// while it waits, or when `start`, asked once its share is held, says no.
// The share of a budget of `limit` bytes that PrepareWithinBudget waits for
// first: what whoever queues preparations admits them by.
std::size_t FirstShareOf(const PictureInfo& info, const StoredScale& scale, std::size_t limit);

bool PrepareWithinBudget(DecodeBudget& budget, const PictureInfo& info, const StoredScale& scale,
                         const std::atomic<bool>* cancel,
                         const std::function<void(std::size_t memoryLimit, MemoryGrant* grant)>& prepare,
                         const std::function<bool()>& start = {});

}  // namespace tavolen::spreadsheet::picture
