#include "ui/main/photo_names.h"

#include <QCollator>
#include <QLocale>
#include <algorithm>

namespace tavolen::ui {
namespace {

QCollator NameCollator() {
  // The "C" locale has no collation of its own (Qt then compares code
  // points, numbers included): the program's own language's stands in.
  QLocale locale;
  if (locale.language() == QLocale::C) locale = QLocale(QLocale::Japanese, QLocale::Japan);
  QCollator collator{locale};
  collator.setNumericMode(true);
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  return collator;
}

}  // namespace

const QStringList& PhotoPatterns() {
  static const QStringList patterns{QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"), QStringLiteral("*.jpe"),
                                    QStringLiteral("*.png")};
  return patterns;
}

int CompareNames(const QString& a, const QString& b) {
  static const QCollator collator = NameCollator();
  const int collated = collator.compare(a, b);
  if (collated != 0) return collated;
  const int folded = a.compare(b, Qt::CaseInsensitive);
  if (folded != 0) return folded;
  return a.compare(b, Qt::CaseSensitive);
}

void SortNames(QStringList& names) {
  std::stable_sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return CompareNames(a, b) < 0; });
}

}  // namespace tavolen::ui
