#include "ui/main/image_order.h"

#include <algorithm>
#include <numeric>

#include "platform/file_facts.h"
#include "platform/folder_separator.h"
#include "platform/qt/photo_exif.h"
#include "ui/main/photo_names.h"

namespace tavolen::ui {
namespace {

Order Identity(std::size_t n) {
  Order order(n);
  std::iota(order.begin(), order.end(), 0);
  return order;
}

QString FileName(const QString& path) {
  return path.mid(path.lastIndexOf(QChar::fromLatin1(platform::kFolderSeparator)) + 1);
}

}  // namespace

Order OrderAfterMove(const std::vector<bool>& selected, int step) {
  const int n = static_cast<int>(selected.size());
  Order order = Identity(selected.size());
  std::vector<bool> marks = selected;
  if (step < 0) {
    for (int i = 1; i < n; ++i) {
      if (marks[i] && !marks[i - 1]) {
        std::swap(order[i], order[i - 1]);
        marks[i - 1] = true;
        marks[i] = false;
      }
    }
  } else if (step > 0) {
    for (int i = n - 2; i >= 0; --i) {
      if (marks[i] && !marks[i + 1]) {
        std::swap(order[i], order[i + 1]);
        marks[i + 1] = true;
        marks[i] = false;
      }
    }
  }
  return order;
}

Order OrderAfterDrop(const std::vector<bool>& selected, int row) {
  const int n = static_cast<int>(selected.size());
  row = std::clamp(row, 0, n);
  Order moved, before, after;
  for (int i = 0; i < n; ++i) {
    if (selected[i]) {
      moved.push_back(i);
    } else if (i < row) {
      before.push_back(i);
    } else {
      after.push_back(i);
    }
  }
  Order order = before;
  order.insert(order.end(), moved.begin(), moved.end());
  order.insert(order.end(), after.begin(), after.end());
  return order;
}

Order OrderByFileName(const QStringList& paths) {
  Order order = Identity(static_cast<std::size_t>(paths.size()));
  QStringList names;
  names.reserve(paths.size());
  for (const QString& path : paths) names << FileName(path);
  std::stable_sort(order.begin(), order.end(),
                   [&names](int a, int b) { return CompareNames(names[a], names[b]) < 0; });
  return order;
}

Order OrderByDateTaken(const std::vector<std::optional<DateTaken>>& dates) {
  Order order = Identity(dates.size());
  std::stable_sort(order.begin(), order.end(), [&dates](int a, int b) {
    if (!dates[b]) return static_cast<bool>(dates[a]);
    if (!dates[a]) return false;
    return *dates[a] < *dates[b];
  });
  return order;
}

std::optional<DateTaken> DateTakenOf(const QString& path) {
  if (const auto taken = platform::ReadDateTimeOriginal(path)) {
    return DateTaken{taken->year, taken->month, taken->day, taken->hour, taken->minute, taken->second};
  }
  const platform::FileFacts facts = platform::ReadFileFacts(path.toStdString());
  if (!facts.modified) return std::nullopt;
  const platform::LocalDateTime& m = *facts.modified;
  return DateTaken{m.year, m.month, m.day, m.hour, m.minute, m.second};
}

}  // namespace tavolen::ui
