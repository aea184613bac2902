#include "spreadsheet/picture/photo_preparation.h"

#include <algorithm>
#include <new>

#include "core/app_error.h"
#include "spreadsheet/picture/byte_source.h"

namespace tavolen::spreadsheet::picture {

Recompressed RecompressPhoto(const std::string& path, const platform::FileStamp& stamp, const PictureInfo& info,
                             const StoredScale& scale, std::size_t memoryLimit, MemoryGrant* grant) {
  Recompressed r;
  r.facts.format = info.format;
  r.facts.cmyk = info.format == PictureFormat::kJpeg && info.IsCmyk();
  {
    platform::PhotoFile file(path);
    if (!file.open() || !(file.stamp() == stamp)) {
      throw AppError(error_code::kApplicationDefined, picture_message::Changed(path));
    }
    PhotoSource source(file);
    r.bytes = RecompressPicture(source, info, scale, path, memoryLimit, grant);
  }
  // A turned picture keeps its turned bytes, whatever their size: the file's
  // own would stand turned.
  if (r.bytes.size() < stamp.size || scale.orientation != 1) {
    r.facts.original = false;
    r.facts.uid = ComputeMd5(r.bytes);
    r.facts.size = r.bytes.size();
    r.facts.widthPx = scale.StoredWidthPx();
    r.facts.heightPx = scale.StoredHeightPx();
  } else {
    // Re-encoding gained nothing: the file's own bytes are stored.
    r.bytes = {};
    r.facts.original = true;
    r.facts.widthPx = info.widthPx;
    r.facts.heightPx = info.heightPx;
  }
  return r;
}

namespace {

// What a preparation takes from a budget of `limit` bytes when it starts
// (`reserve`), and the memory limit its decode gets. Beside others it sets
// out with its likely need and grows through its hold (`grows`) up to the
// header's promise; alone, it holds the whole budget and its decode gets at
// least the promise at once, so it never runs short of budget.
struct Share {
  std::size_t reserve = 0;
  std::size_t memoryLimit = 0;
  bool grows = false;
};

Share ShareOfBudget(const PictureInfo& info, const StoredScale& scale, std::size_t limit, bool alone) {
  Share share;
  if (alone) {
    share.reserve = limit;
    share.memoryLimit = std::max(limit, PreparationBound(info, scale));
    return share;
  }
  share.memoryLimit = PreparationBytes(info, scale);
  share.reserve = std::min(share.memoryLimit, limit);
  share.grows = true;
  return share;
}

}  // namespace

std::size_t FirstShareOf(const PictureInfo& info, const StoredScale& scale, std::size_t limit) {
  return ShareOfBudget(info, scale, limit, /*alone=*/false).reserve;
}

bool PrepareWithinBudget(DecodeBudget& budget, const PictureInfo& info, const StoredScale& scale,
                         const std::atomic<bool>* cancel,
                         const std::function<void(std::size_t memoryLimit, MemoryGrant* grant)>& prepare,
                         const std::function<bool()>& start) {
  for (const bool alone : {false, true}) {
    const Share share = ShareOfBudget(info, scale, budget.limit(), alone);
    if (!budget.Acquire(share.reserve, cancel)) return false;
    // Given back before a second try waits for the whole budget.
    DecodeBudget::Hold hold(budget, share.reserve);
    if (start && !start()) return false;
    try {
      prepare(share.memoryLimit, share.grows ? &hold : nullptr);
      return true;
    } catch (const AppError& e) {
      // Others held memory too: once more, alone.
      if (alone || e.number() != error_code::kOutOfMemory) throw;
    } catch (const std::bad_alloc&) {
      if (alone) throw;
    }
  }
  return false;  // not reached: the second try returns or throws
}

}  // namespace tavolen::spreadsheet::picture
