#include "ui/main/image_count.h"

#include <exception>
#include <filesystem>
#include <system_error>

#include "generation/sheet_layout.h"

namespace tavolen::ui {

QString ImageCountText(int count, const settings::SettingsRecord& settings, const generation::SheetPrintFrame* frame) {
  const QString photos = QString::number(count) + QString::fromUtf8("枚");
  int pages = 0;
  try {
    if (count > 0) {
      const std::int32_t rows = generation::RowsPerImage(settings.ImageHeightCm);
      // The group number of the last photograph is the number of groups
      // (and the last division by the photographs per page fails as the run would).
      pages = generation::PlaceImage(count - 1, 0, settings.ImageGapRows, settings.PageGapRows,
                                     settings.ImagesPerPage, rows)
                  .groupCounter;
      if (frame) {
        pages = generation::PlanPrint(generation::LedgerRowsFor(settings, count), frame->page, frame->columns,
                                      frame->breaks)
                    .pages;
      }
    } else if (settings.ImagesPerPage == 0) {
      return photos;
    }
  } catch (const std::exception&) {
    return photos;
  }
  return photos + QString::fromUtf8("・") + QString::number(pages) + QString::fromUtf8("ページ");
}

const generation::SheetPrintFrame* PrintFrameCache::Get(const std::string& templatePath,
                                                         const settings::SettingsRecord& settings) {
  std::error_code ec;
  const auto time = std::filesystem::last_write_time(templatePath, ec);
  const auto size = ec ? 0 : std::filesystem::file_size(templatePath, ec);
  const std::string key = templatePath + '\n' + std::to_string(ec ? -1 : time.time_since_epoch().count()) + '\n' +
                          std::to_string(size) + '\n' + std::to_string(settings.ImageWidthCm) + '\n' +
                          std::to_string(settings.CommentWidthCm);
  if (known_ && key == key_) return frame_ ? &*frame_ : nullptr;
  key_ = key;
  known_ = true;
  frame_.reset();
  try {
    frame_ = generation::TemplatePrintFrame(templatePath, settings);
  } catch (const std::exception&) {
  }
  return frame_ ? &*frame_ : nullptr;
}

}  // namespace tavolen::ui
