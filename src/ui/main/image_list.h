#pragma once
// The image list lstGazo: full paths in the order the ledger takes them,
// simple multiple selection. Beyond the list box itself it shows whole
// names (whole_names.h), takes drops of files and folders from the desktop,
// moves its selected entries by drag, by Ctrl+Up / Ctrl+Down and from its
// context menu, and sorts itself from the context menu. The window decides
// what each request does (list_actions.h, image_order.h).

#include <QListWidget>
#include <QStringList>
#include <vector>

#include "ui/main/image_order.h"

namespace tavolen::ui {

class ImageList : public QListWidget {
  Q_OBJECT
 public:
  explicit ImageList(QWidget* parent = nullptr);

  QStringList Paths() const;
  std::vector<bool> Selection() const;

  // Puts the entries in `order` (image_order.h) in one step; every entry
  // keeps its selection, the current entry stays current.
  void Reorder(const Order& order);

  // The context menu's captions.
  static QString MoveUpCaption();
  static QString MoveDownCaption();
  static QString SortByNameCaption();
  static QString SortByDateCaption();

 signals:
  // Local paths dropped from outside, in the order given.
  void pathsDropped(const QStringList& localPaths);
  // The selected entries dragged in front of the entry at `row` (count(): the end).
  void selectionDropped(int row);
  // -1: up, +1: down.
  void moveRequested(int step);
  // Delete: the selected entries are to go, as by "←".
  void removeRequested();
  void sortByNameRequested();
  void sortByDateRequested();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;

 private:
  // Takes or refuses a drag over the list and sets its action.
  void Answer(QDropEvent* event) const;
  int DropRow(const QPoint& at) const;

  // The local paths of the drag from outside that is over the list, read
  // once when it entered. The drop appends these: a drag's data does not
  // change, and a source that has ended by the time of the drop (or is slow
  // to answer) would otherwise give nothing, or keep the window waiting.
  QStringList draggedPaths_;
};

}  // namespace tavolen::ui
