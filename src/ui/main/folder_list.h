#pragma once
// The folder list: the current folder with its ancestors above it and its
// subfolders below it, as an indented tree. Double-click (or Enter, or →) on
// an entry opens that folder; ← opens the one above; ↑ and ↓ move between
// the entries.

#include <QString>
#include <QTreeWidget>

namespace tavolen::ui {

class FolderList : public QTreeWidget {
  Q_OBJECT
 public:
  explicit FolderList(QWidget* parent = nullptr);

  // The current folder in native form (see NormalFolder).
  QString path() const { return path_; }

  // Opens the folder. False, with nothing changed, when it cannot be entered.
  // pathChanged follows when the current folder becomes another one.
  bool setPath(const QString& folder);

  // The full path shown by an entry.
  static QString EntryPath(const QTreeWidgetItem* item);

 signals:
  void pathChanged();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  // Every folder shown is open: no expand or collapse marks.
  void drawBranches(QPainter*, const QRect&, const QModelIndex&) const override {}

 private:
  void Rebuild();
  void Open(QTreeWidgetItem* item);

  QString path_;
};

}  // namespace tavolen::ui
