#include "spreadsheet/picture/photo_preparation.h"

#include <algorithm>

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
  if (r.bytes.size() < stamp.size) {
    r.facts.original = false;
    r.facts.uid = ComputeMd5(r.bytes);
    r.facts.size = r.bytes.size();
    r.facts.widthPx = scale.widthPx;
    r.facts.heightPx = scale.heightPx;
  } else {
    // Re-encoding gained nothing: the file's own bytes are stored.
    r.bytes = {};
    r.facts.original = true;
    r.facts.widthPx = info.widthPx;
    r.facts.heightPx = info.heightPx;
  }
  return r;
}

PreparationShare ShareOfBudget(const PictureInfo& info, const StoredScale& scale, std::size_t limit, bool alone) {
  PreparationShare share;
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

}  // namespace tavolen::spreadsheet::picture
