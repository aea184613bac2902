#include "ui/main/file_list.h"

#include <QDir>
#include <QKeyEvent>

#include "ui/main/folder_paths.h"
#include "ui/main/whole_names.h"

namespace tavolen::ui {

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  ShowWholeNames(this, WholeNameDelegate::Shown::kName,
                 [this](const QModelIndex& index) { return JoinFolderAndName(path_, index.data().toString()); });
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { emit entryClicked(); });
}

void FileList::setPath(const QString& folder) {
  path_ = folder;
  Reload();
}

void FileList::setPattern(const QString& pattern) {
  if (pattern == pattern_) return;
  pattern_ = pattern;
  Reload();
}

QString FileList::currentName() const {
  const QListWidgetItem* item = currentItem();
  return item != nullptr ? item->text() : QString();
}

void FileList::keyPressEvent(QKeyEvent* event) {
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before && currentRow() >= 0) emit entryClicked();
}

void FileList::Reload() {
  QStringList names;
  if (!path_.isEmpty() && !pattern_.isEmpty()) {
    // Hidden files stay hidden, as in the desktop's own file lists.
    names = QDir(path_).entryList(QStringList{pattern_}, QDir::Files, QDir::Name | QDir::IgnoreCase);
  }
  setUpdatesEnabled(false);
  clear();
  addItems(names);
  setUpdatesEnabled(true);
}

}  // namespace tavolen::ui
