#pragma once
// New orders of the image list: moving the selected entries, dropping them
// elsewhere, sorting by file name or by the date a photograph was taken.
//
// An order lists, for each place of the new list from the top, the index
// the entry standing there had before; the list applies it in one step.

#include <QStringList>
#include <array>
#include <optional>
#include <vector>

namespace tavolen::ui {

using Order = std::vector<int>;

// Every selected entry changes places with the unselected entry just above
// (step -1) or below (step +1) it; a run of selected entries moves as one,
// and a run already at the top (bottom) stays.
Order OrderAfterMove(const std::vector<bool>& selected, int step);

// The selected entries, in their order, moved in front of the entry at
// `row` (the list's length: to the end); the others keep their order.
Order OrderAfterDrop(const std::vector<bool>& selected, int row);

// By file name (the part after the last folder separator) in the file
// list's order (photo_names.h: 写真9 before 写真10); equal names keep their
// order.
Order OrderByFileName(const QStringList& paths);

// Year, month, day, hour, minute, second.
using DateTaken = std::array<int, 6>;

// By date taken, oldest first; entries without a date go to the end; equal
// dates keep their order.
Order OrderByDateTaken(const std::vector<std::optional<DateTaken>>& dates);

// The date a photograph was taken: its EXIF DateTimeOriginal, else the
// file's modification time; nothing when neither can be read.
std::optional<DateTaken> DateTakenOf(const QString& path);

}  // namespace tavolen::ui
