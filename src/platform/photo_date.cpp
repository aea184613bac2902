#include "platform/photo_date.h"

#include <libexif/exif-data.h>
#include <libexif/exif-loader.h>

#include <memory>

#include "platform/photo_file.h"

namespace tavolen::platform {
namespace {

struct ExifDataFree {
  void operator()(ExifData* data) const { exif_data_unref(data); }
};
struct ExifLoaderFree {
  void operator()(ExifLoader* loader) const { exif_loader_unref(loader); }
};

// `count` decimal digits at text[at], or -1.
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

std::optional<LocalDateTime> ReadDateTimeOriginal(const std::string& path) {
  // Opened without waiting: never a pipe or a device.
  PhotoFile file(path);
  if (!file.open()) return std::nullopt;
  std::unique_ptr<ExifLoader, ExifLoaderFree> loader(exif_loader_new());
  if (!loader) return std::nullopt;
  // The loader takes bytes until it has the whole EXIF block (or knows there is none).
  unsigned char buffer[4096];
  for (;;) {
    const long long got = file.Read(buffer, sizeof buffer);
    if (got <= 0) break;
    if (!exif_loader_write(loader.get(), buffer, static_cast<unsigned int>(got))) break;
  }
  const std::unique_ptr<ExifData, ExifDataFree> data(exif_loader_get_data(loader.get()));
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

std::optional<LocalDateTime> PhotoDateTaken(const std::string& path) {
  if (auto taken = ReadDateTimeOriginal(path)) return taken;
  return ReadFileFacts(path).modified;
}

}  // namespace tavolen::platform
