#include "ui/main/image_list.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QItemSelection>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QSignalBlocker>
#include <QUrl>

#include "ui/main/whole_names.h"

namespace tavolen::ui {
namespace {

QStringList LocalPaths(const QMimeData* data) {
  QStringList paths;
  if (data == nullptr || !data->hasUrls()) return paths;
  for (const QUrl& url : data->urls()) {
    if (url.isLocalFile()) paths << url.toLocalFile();
  }
  return paths;
}

}  // namespace

ImageList::ImageList(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::MultiSelection);
  ShowWholeNames(this, WholeNameDelegate::Shown::kPath, {});
  setDragEnabled(true);
  setAcceptDrops(true);
  setDragDropMode(QAbstractItemView::DragDrop);
  setDefaultDropAction(Qt::MoveAction);
  setDropIndicatorShown(true);
}

QString ImageList::MoveUpCaption() { return QString::fromUtf8("上へ移動\tCtrl+↑"); }
QString ImageList::MoveDownCaption() { return QString::fromUtf8("下へ移動\tCtrl+↓"); }
QString ImageList::SortByNameCaption() { return QString::fromUtf8("ファイル名順に並べ替え"); }
QString ImageList::SortByDateCaption() { return QString::fromUtf8("撮影日時順に並べ替え"); }

QStringList ImageList::Paths() const {
  QStringList paths;
  paths.reserve(count());
  for (int i = 0; i < count(); ++i) paths << item(i)->text();
  return paths;
}

std::vector<bool> ImageList::Selection() const {
  std::vector<bool> selected(static_cast<std::size_t>(count()));
  for (int i = 0; i < count(); ++i) selected[static_cast<std::size_t>(i)] = item(i)->isSelected();
  return selected;
}

void ImageList::Reorder(const Order& order) {
  if (static_cast<int>(order.size()) != count()) return;
  const QStringList paths = Paths();
  const std::vector<bool> selected = Selection();
  const int current = currentRow();
  setUpdatesEnabled(false);
  QItemSelection selection;
  int newCurrent = -1;
  for (int j = 0; j < count(); ++j) {
    const int from = order[static_cast<std::size_t>(j)];
    item(j)->setText(paths[from]);
    if (selected[static_cast<std::size_t>(from)]) selection.select(model()->index(j, 0), model()->index(j, 0));
    if (from == current) newCurrent = j;
  }
  selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect);
  if (newCurrent >= 0) selectionModel()->setCurrentIndex(model()->index(newCurrent, 0), QItemSelectionModel::NoUpdate);
  setUpdatesEnabled(true);
  if (newCurrent >= 0) scrollToItem(item(newCurrent));
}

void ImageList::keyPressEvent(QKeyEvent* event) {
  const bool control = (event->modifiers() & Qt::ControlModifier) != 0;
  if (control && (event->key() == Qt::Key_Up || event->key() == Qt::Key_Down)) {
    emit moveRequested(event->key() == Qt::Key_Up ? -1 : 1);
    event->accept();
    return;
  }
  QListWidget::keyPressEvent(event);
}

void ImageList::contextMenuEvent(QContextMenuEvent* event) {
  QMenu menu(this);
  const bool anySelected = !selectedItems().isEmpty();
  menu.addAction(MoveUpCaption(), this, [this] { emit moveRequested(-1); })->setEnabled(anySelected);
  menu.addAction(MoveDownCaption(), this, [this] { emit moveRequested(1); })->setEnabled(anySelected);
  menu.addSeparator();
  menu.addAction(SortByNameCaption(), this, &ImageList::sortByNameRequested)->setEnabled(count() > 1);
  menu.addAction(SortByDateCaption(), this, &ImageList::sortByDateRequested)->setEnabled(count() > 1);
  menu.exec(event->globalPos());
}

void ImageList::startDrag(Qt::DropActions) {
  // Entries move only inside the list: the drag carries no file names, so
  // nothing outside takes it, and nothing is removed when it ends.
  const QModelIndexList indexes = selectedIndexes();
  if (indexes.isEmpty()) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(model()->mimeData(indexes));
  drag->exec(Qt::MoveAction, Qt::MoveAction);
}

bool ImageList::Accepts(const QDropEvent* event) const {
  if (event->source() == this) return true;
  return !LocalPaths(event->mimeData()).isEmpty();
}

void ImageList::dragEnterEvent(QDragEnterEvent* event) {
  if (!Accepts(event)) {
    event->ignore();
    return;
  }
  QListWidget::dragEnterEvent(event);
  event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

void ImageList::dragMoveEvent(QDragMoveEvent* event) {
  if (!Accepts(event)) {
    event->ignore();
    return;
  }
  QListWidget::dragMoveEvent(event);
  event->setDropAction(event->source() == this ? Qt::MoveAction : Qt::CopyAction);
  event->accept();
}

int ImageList::DropRow(const QPoint& at) const {
  const QModelIndex index = indexAt(at);
  if (!index.isValid()) return count();
  const QRect rect = visualRect(index);
  return at.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void ImageList::dropEvent(QDropEvent* event) {
  if (!Accepts(event)) {
    event->ignore();
    return;
  }
  const QPoint at = event->position().toPoint();
  if (event->source() == this) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit selectionDropped(DropRow(at));
  } else {
    event->setDropAction(Qt::CopyAction);
    event->accept();
    emit pathsDropped(LocalPaths(event->mimeData()));
  }
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
}

}  // namespace tavolen::ui
