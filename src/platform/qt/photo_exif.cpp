#include "platform/qt/photo_exif.h"

#include "platform/photo_orientation.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <QFile>
#include <QFileInfo>
#include <QTransform>
#include <cstring>
#include <memory>

namespace tavolen::platform {
namespace {

struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
using ExifDataPtr = std::unique_ptr<ExifData, ExifDataFree>;

struct ExifLoaderFree {
  void operator()(ExifLoader* loader) const { exif_loader_unref(loader); }
};

// Two decimal digits at text[at], or -1.
int Digits(const char* text, int at, int count) {
  int value = 0;
  for (int i = 0; i < count; ++i) {
    const char c = text[at + i];
    if (c < '0' || c > '9') return -1;
    value = value * 10 + (c - '0');
  }
  return value;
}

}  // namespace

int ExifOrientation(const QByteArray& jpeg) {
  return ExifOrientation(reinterpret_cast<const std::uint8_t*>(jpeg.constData()), static_cast<std::size_t>(jpeg.size()));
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

std::optional<LocalDateTime> ReadDateTimeOriginal(const QString& path) {
  if (!QFileInfo(path).isFile()) return std::nullopt;  // never a pipe or a device
  std::unique_ptr<ExifLoader, ExifLoaderFree> loader(exif_loader_new());
  if (!loader) return std::nullopt;
  // The loader reads only up to the end of the EXIF block.
  exif_loader_write_file(loader.get(), QFile::encodeName(path).constData());
  const ExifDataPtr data(exif_loader_get_data(loader.get()));
  if (!data) return std::nullopt;
  ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_EXIF], EXIF_TAG_DATE_TIME_ORIGINAL);
  if (entry == nullptr || entry->format != EXIF_FORMAT_ASCII || entry->size < 19 || entry->data == nullptr) {
    return std::nullopt;
  }
  const char* text = reinterpret_cast<const char*>(entry->data);
  if (text[4] != ':' || text[7] != ':' || text[10] != ' ' || text[13] != ':' || text[16] != ':') return std::nullopt;
  LocalDateTime taken;
  taken.year = Digits(text, 0, 4);
  taken.month = Digits(text, 5, 2);
  taken.day = Digits(text, 8, 2);
  taken.hour = Digits(text, 11, 2);
  taken.minute = Digits(text, 14, 2);
  taken.second = Digits(text, 17, 2);
  if (taken.year < 1 || taken.month < 1 || taken.month > 12 || taken.day < 1 || taken.day > 31 || taken.hour < 0 ||
      taken.hour > 23 || taken.minute < 0 || taken.minute > 59 || taken.second < 0 || taken.second > 60) {
    return std::nullopt;
  }
  return taken;
}

}  // namespace tavolen::platform
