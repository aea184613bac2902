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
#include <utility>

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

// The action a drop from outside is answered with. The list only takes the
// files' names and leaves the files where they are: a copy where the source
// offers one (file managers offer copy, move and link), else a link, and a
// move only where the source offers nothing else.
Qt::DropAction ActionFromOutside(Qt::DropActions offered) {
  if (offered & Qt::CopyAction) return Qt::CopyAction;
  if (offered & Qt::LinkAction) return Qt::LinkAction;
  if (offered & Qt::MoveAction) return Qt::MoveAction;
  return Qt::IgnoreAction;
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
  if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::NoModifier) {
    emit removeRequested();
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

void ImageList::Answer(QDropEvent* event) const {
  if (event->source() == this) {
    event->setDropAction(Qt::MoveAction);
    event->accept();
    return;
  }
  const Qt::DropAction action = ActionFromOutside(event->possibleActions());
  if (draggedPaths_.isEmpty() || action == Qt::IgnoreAction) {
    event->ignore();
    return;
  }
  event->setDropAction(action);
  event->accept();
}

void ImageList::dragEnterEvent(QDragEnterEvent* event) {
  draggedPaths_ = event->source() == this ? QStringList() : LocalPaths(event->mimeData());
  QListWidget::dragEnterEvent(event);
  Answer(event);
}

void ImageList::dragMoveEvent(QDragMoveEvent* event) {
  QListWidget::dragMoveEvent(event);
  Answer(event);
}

void ImageList::dragLeaveEvent(QDragLeaveEvent* event) {
  draggedPaths_.clear();
  QListWidget::dragLeaveEvent(event);
}

int ImageList::DropRow(const QPoint& at) const {
  const QModelIndex index = indexAt(at);
  if (!index.isValid()) return count();
  const QRect rect = visualRect(index);
  return at.y() < rect.center().y() ? index.row() : index.row() + 1;
}

void ImageList::dropEvent(QDropEvent* event) {
  // A drop that came without an enter (not from a window system) brings its
  // data with it.
  if (event->source() != this && draggedPaths_.isEmpty()) draggedPaths_ = LocalPaths(event->mimeData());
  Answer(event);
  const QStringList paths = std::exchange(draggedPaths_, QStringList());
  stopAutoScroll();
  setState(NoState);
  viewport()->update();
  if (!event->isAccepted()) return;
  if (event->source() == this) {
    emit selectionDropped(DropRow(event->position().toPoint()));
  } else {
    emit pathsDropped(paths);
  }
}

}  // namespace tavolen::ui
