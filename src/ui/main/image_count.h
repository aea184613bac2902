#pragma once
// The line under the image list: how many photographs it holds and how many
// pages they print on with the current settings ("12枚・4ページ").

#include <QString>

#include <optional>
#include <string>

#include "generation/print_layout.h"
#include "settings/settings.h"

namespace tavolen::ui {

// The pages are the printed pages of the ledger on the template's pages
// (generation::PlanPrint over `frame`); without a frame, the groups of the
// sheet layout ("Ｎｏ．1", "Ｎｏ．2", ...). When the settings give no pages
// (no photographs per page, or numbers the layout refuses) the line shows
// the count alone.
QString ImageCountText(int count, const settings::SettingsRecord& settings,
                       const generation::SheetPrintFrame* frame = nullptr);

// The template's print frame for the settings' column widths, read again
// only when the template file or the widths changed; nothing when the
// template cannot be read.
class PrintFrameCache {
 public:
  const generation::SheetPrintFrame* Get(const std::string& templatePath, const settings::SettingsRecord& settings);

 private:
  std::string key_;
  bool known_ = false;
  std::optional<generation::SheetPrintFrame> frame_;
};

}  // namespace tavolen::ui
