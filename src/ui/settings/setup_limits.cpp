#include "ui/settings/setup_limits.h"

#include <cmath>
#include <string>

#include "core/decimal_text.h"

namespace tavolen::ui {
namespace {

void CheckSize(double cm, double largest, SetupBox box) {
  if (std::isfinite(cm) && cm > 0 && cm <= largest) return;
  throw BoxError(error_code::kOverflow,
                 std::string("「") + BoxLabel(box) + "」には 0 より大きく " + DecimalText(largest) +
                     " 以下の cm の値を入力して下さい。",
                 box);
}

}  // namespace

void CheckRunnable(const settings::SettingsRecord& record) {
  CheckSize(record.ImageHeightCm, kLargestImageHeightCm, SetupBox::txtTate);
  CheckSize(record.ImageWidthCm, kLargestColumnCm, SetupBox::txtYoko);
  if (record.ImagesPerPage < 1) {
    throw BoxError(error_code::kOverflow,
                   std::string("「") + BoxLabel(SetupBox::txtKuri) + "」には 1 から 255 までの数値を入力して下さい。",
                   SetupBox::txtKuri);
  }
  if (record.ImageGapRows + record.PageGapRows < kLeastGapRows) {
    const SetupBox box = record.PageGapRows == 0 ? SetupBox::txtPgyo : SetupBox::txtGgyo;
    const SetupBox other = box == SetupBox::txtPgyo ? SetupBox::txtGgyo : SetupBox::txtPgyo;
    throw BoxError(error_code::kOverflow,
                   std::string("「") + BoxLabel(box) + "」には「" + BoxLabel(other) + "」との和が " +
                       std::to_string(kLeastGapRows) + " 以上になる 0 から 255 までの数値を入力して下さい。",
                   box);
  }
  CheckSize(record.CommentWidthCm, kLargestColumnCm, SetupBox::txtCom);
}

}  // namespace tavolen::ui
