#include "ui/main/file_list.h"

#include <QDir>
#include <QKeyEvent>
#include <QMimeData>
#include <QSet>
#include <QScrollBar>
#include <QUrl>

#include "ui/main/folder_paths.h"
#include "ui/main/photo_names.h"
#include "ui/main/whole_names.h"

namespace tavolen::ui {
namespace {
constexpr int kSettleMs = 150;
}

FileList::FileList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setDragEnabled(true);
  setDragDropMode(QAbstractItemView::DragOnly);
  setDefaultDropAction(Qt::CopyAction);
  ShowWholeNames(this, WholeNameDelegate::Shown::kName,
                 [this](const QModelIndex& index) { return JoinFolderAndName(path_, index.data().toString()); });
  connect(this, &QListWidget::itemClicked, this, [this](QListWidgetItem*) { emit entryClicked(); });
  changed_.setSingleShot(true);
  changed_.setInterval(kSettleMs);
  connect(&changed_, &QTimer::timeout, this, &FileList::Refresh);
  connect(&watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { changed_.start(); });
}

void FileList::setPath(const QString& folder) {
  path_ = folder;
  Watch();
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
  const bool plain = (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (plain && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Right)) {
    emit appendRequested();
    event->accept();
    return;
  }
  if (event->key() == Qt::Key_F5) {
    Refresh();
    event->accept();
    return;
  }
  const int before = currentRow();
  QListWidget::keyPressEvent(event);
  if (currentRow() != before && currentRow() >= 0) emit entryClicked();
}

QMimeData* FileList::mimeData(const QList<QListWidgetItem*>& items) const {
  auto* data = new QMimeData;
  QList<QUrl> urls;
  // In the list's order, as "→" adds them.
  for (int row = 0; row < count(); ++row) {
    if (items.contains(item(row))) urls << QUrl::fromLocalFile(JoinFolderAndName(path_, item(row)->text()));
  }
  data->setUrls(urls);
  return data;
}

void FileList::Watch() {
  const QStringList watched = watcher_.directories();
  if (!watched.isEmpty()) watcher_.removePaths(watched);
  if (!path_.isEmpty()) watcher_.addPath(path_);
}

void FileList::Refresh() {
  QSet<QString> selected;
  for (const QListWidgetItem* item : selectedItems()) selected.insert(item->text());
  const QString current = currentName();
  const int scrolled = verticalScrollBar() != nullptr ? verticalScrollBar()->value() : 0;
  // A folder removed and made again is watched anew.
  if (watcher_.directories().isEmpty()) Watch();
  Reload();
  if (selected.isEmpty() && current.isEmpty()) return;
  QSignalBlocker quiet(this);
  for (int row = 0; row < count(); ++row) {
    QListWidgetItem* entry = item(row);
    if (entry->text() == current) setCurrentItem(entry, QItemSelectionModel::NoUpdate);
    if (selected.contains(entry->text())) entry->setSelected(true);
  }
  if (verticalScrollBar() != nullptr) verticalScrollBar()->setValue(scrolled);
}

void FileList::Reload() {
  QStringList names;
  if (!path_.isEmpty()) {
    const QStringList patterns = pattern_.isEmpty() ? PhotoPatterns() : QStringList{pattern_};
    // Hidden files stay hidden, as in the desktop's own file lists.
    names = QDir(path_).entryList(patterns, QDir::Files, QDir::NoSort);
    SortNames(names);
  }
  setUpdatesEnabled(false);
  clear();
  addItems(names);
  setUpdatesEnabled(true);
}

}  // namespace tavolen::ui
