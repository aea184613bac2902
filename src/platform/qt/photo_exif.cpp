#include "platform/qt/photo_exif.h"

#include <libexif/exif-data.h>

#include <QTransform>
#include <memory>

namespace tavolen::platform {
namespace {

struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataFree>;

ExifDataPtr Load(const unsigned char* bytes, std::size_t size) {
  ExifDataPtr data(exif_data_new());
  if (!data) return nullptr;
  // Maker notes are not needed and are the least regular part of the block.
  exif_data_set_option(data.get(), EXIF_DATA_OPTION_IGNORE_UNKNOWN_TAGS);
  exif_data_unset_option(data.get(), EXIF_DATA_OPTION_FOLLOW_SPECIFICATION);
  exif_data_load_data(data.get(), bytes, static_cast<unsigned int>(size));
  return data;
}

}  // namespace

int ExifOrientation(const QByteArray& jpeg) {
  if (jpeg.size() < 4) return 1;
  const ExifDataPtr data = Load(reinterpret_cast<const unsigned char*>(jpeg.constData()),
                                static_cast<std::size_t>(jpeg.size()));
  if (!data) return 1;
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
  if (entry == nullptr || entry->format != EXIF_FORMAT_SHORT || entry->components < 1 || entry->size < 2) return 1;
  const int value = exif_get_short(entry->data, exif_data_get_byte_order(data.get()));
  return value >= 1 && value <= 8 ? value : 1;
}

QImage Upright(QImage image, int orientation) {
  // Mirror (2, 7) or flip (4, 5) first, then a quarter turn clockwise (5 to 7);
  // 3 is both mirrors, 8 three quarter turns.
  switch (orientation) {
    case 2: return image.mirrored(true, false);
    case 3: return image.mirrored(true, true);
    case 4: return image.mirrored(false, true);
    case 5: return image.mirrored(false, true).transformed(QTransform().rotate(90));
    case 6: return image.transformed(QTransform().rotate(90));
    case 7: return image.mirrored(true, false).transformed(QTransform().rotate(90));
    case 8: return image.transformed(QTransform().rotate(270));
    default: return image;
  }
}

}  // namespace tavolen::platform
