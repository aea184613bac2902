#pragma once
// The values the settings window saves: only those with which a run can
// succeed. A size of zero or less, a picture or comment column wider than a
// sheet's column may be, a picture too tall for the sheet's pages, no
// photograph per page, or gaps that leave no row above the first page for
// its page number are refused, naming the box and its range. A settings
// file edited by hand is not checked here: such values reach the run, which
// reports them as it does any failure.

#include "settings/settings.h"
#include "ui/settings/setup_boxes.h"

namespace tavolen::ui {

// The ranges, in centimetres and rows.
inline constexpr double kLargestImageHeightCm = 100;
// A column is at most 255 width units wide; 4.78 units to the centimetre
// and one unit added.
inline constexpr double kLargestColumnCm = 53;
// The first page number stands in the row above the first picture: row
// 画像間隔 + ﾍﾟｰｼﾞ間隔 - 1, which must be row 1 or below it.
inline constexpr int kLeastGapRows = 2;

// Throws BoxError (6) for the first box, in the window's tab order
// (txtTate, txtYoko, txtKuri, txtGgyo, txtPgyo, txtCom), whose value no run
// can use.
void CheckRunnable(const settings::SettingsRecord& record);

}  // namespace tavolen::ui
