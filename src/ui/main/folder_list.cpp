#include "ui/main/folder_list.h"

#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QStyle>

#include "ui/main/folder_paths.h"
#include "ui/main/whole_names.h"

namespace tavolen::ui {
namespace {
constexpr int kPathRole = Qt::UserRole;
}

FolderList::FolderList(QWidget* parent) : QTreeWidget(parent) {
  setHeaderHidden(true);
  setColumnCount(1);
  setRootIsDecorated(false);
  setItemsExpandable(false);
  setExpandsOnDoubleClick(false);
  setIndentation(10);
  setUniformRowHeights(true);
  setSelectionMode(QAbstractItemView::SingleSelection);
  ShowWholeNames(this, WholeNameDelegate::Shown::kName,
                 [](const QModelIndex& index) { return index.data(kPathRole).toString(); });
  connect(this, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item, int) { Open(item); });
}

QString FolderList::EntryPath(const QTreeWidgetItem* item) {
  return item != nullptr ? item->data(0, kPathRole).toString() : QString();
}

bool FolderList::setPath(const QString& folder) {
  if (folder.isEmpty()) return false;
  const QString normal = NormalFolder(folder);
  if (!CanEnterFolder(normal)) return false;
  if (normal == path_) return true;
  path_ = normal;
  Rebuild();
  emit pathChanged();
  return true;
}

void FolderList::keyPressEvent(QKeyEvent* event) {
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Right) &&
      currentItem() != nullptr) {
    Open(currentItem());
    return;
  }
  // ← opens the folder above.
  if (event->key() == Qt::Key_Left && event->modifiers() == Qt::NoModifier) {
    QDir above(path_);
    if (above.cdUp()) setPath(above.path());
    return;
  }
  QTreeWidget::keyPressEvent(event);
}

void FolderList::Open(QTreeWidgetItem* item) {
  const QString target = EntryPath(item);
  if (target.isEmpty() || target == path_) return;
  // A folder that has gone or refuses entry since it was listed opens nothing.
  if (!setPath(target)) Rebuild();
}

void FolderList::Rebuild() {
  setUpdatesEnabled(false);
  clear();
  const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
  const QIcon closed = style()->standardIcon(QStyle::SP_DirClosedIcon);

  QTreeWidgetItem* parent = nullptr;
  const QStringList chain = FolderAndAncestors(path_);
  for (qsizetype i = 0; i < chain.size(); ++i) {
    const QString& folder = chain[i];
    QString name = i == 0 ? folder : QFileInfo(folder).fileName();
    auto* item = parent == nullptr ? new QTreeWidgetItem(this) : new QTreeWidgetItem(parent);
    item->setText(0, name);
    item->setIcon(0, open);
    item->setData(0, kPathRole, folder);
    parent = item;
  }
  QTreeWidgetItem* current = parent;

  const QStringList children =
      QDir(path_).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
  for (const QString& child : children) {
    auto* item = new QTreeWidgetItem(current);
    item->setText(0, child);
    item->setIcon(0, closed);
    item->setData(0, kPathRole, QDir::toNativeSeparators(QDir(path_).filePath(child)));
  }
  expandAll();
  setCurrentItem(current);
  if (current != nullptr) scrollToItem(current);
  setUpdatesEnabled(true);
}

}  // namespace tavolen::ui
