#pragma once
// The line under the image list: how many photographs it holds and how many
// pages they fill with the current settings ("12枚・4ページ").

#include <QString>

#include "settings/settings.h"

namespace tavolen::ui {

// The pages are the groups of the sheet layout ("Ｎｏ．1", "Ｎｏ．2", ...), taken
// from its arithmetic. When the settings give no pages (no photographs per
// page, or numbers the layout refuses) the line shows the count alone.
QString ImageCountText(int count, const settings::SettingsRecord& settings);

}  // namespace tavolen::ui
