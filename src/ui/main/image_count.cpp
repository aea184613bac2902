#include "ui/main/image_count.h"

#include <exception>

#include "generation/sheet_layout.h"

namespace tavolen::ui {

QString ImageCountText(int count, const settings::SettingsRecord& settings) {
  const QString photos = QString::number(count) + QString::fromUtf8("枚");
  int pages = 0;
  try {
    if (count > 0) {
      // The group number of the last photograph is the number of groups.
      const std::int32_t rows = generation::RowsPerImage(settings.ImageHeightCm);
      pages = generation::PlaceImage(count - 1, 0, settings.ImageGapRows, settings.PageGapRows,
                                     settings.ImagesPerPage, rows)
                  .groupCounter;
    } else if (settings.ImagesPerPage == 0) {
      return photos;
    }
  } catch (const std::exception&) {
    return photos;
  }
  return photos + QString::fromUtf8("・") + QString::number(pages) + QString::fromUtf8("ページ");
}

}  // namespace tavolen::ui
