#pragma once
// Which files the lists offer as photographs, and the order names are shown
// in. A run takes JPEG and PNG files by their content; the lists go by the
// names such files carry: .jpg, .jpeg, .jpe and .png in any letter case.
// Names sort as the user's locale collates them, with runs of digits taken
// as numbers (写真9 before 写真10).

#include <QString>
#include <QStringList>

namespace tavolen::ui {

// Name patterns for QDir, letter case ignored.
const QStringList& PhotoPatterns();

// Negative, zero or positive as a sorts before, with or after b: locale
// collation with numbers by value, letter case ignored, then letter case and
// code points so that only equal names compare equal.
int CompareNames(const QString& a, const QString& b);

// The names in that order.
void SortNames(QStringList& names);

}  // namespace tavolen::ui
