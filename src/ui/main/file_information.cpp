#include "ui/main/file_information.h"

namespace tavolen::ui {

QString FileInformationText(const platform::FileFacts& facts, const platform::RegionalFormat& format) {
  QString text;
  if (facts.modified) text += format.DateTime(*facts.modified);
  if (facts.sizeBytes) {
    text += QStringLiteral("(") + QString::number(*facts.sizeBytes) + QString::fromUtf8("ﾊﾞｲﾄ)");
  }
  return text;
}

QString LongestFileInformationText(const platform::RegionalFormat& format) {
  platform::FileFacts facts;
  facts.modified = platform::LocalDateTime{2026, 12, 28, 23, 58, 58};
  facts.sizeBytes = 10ULL * 1024 * 1024 * 1024;
  return FileInformationText(facts, format);
}

}  // namespace tavolen::ui
