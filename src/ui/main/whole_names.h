#pragma once
// Lists that show whole names: entries as wide as their text, a horizontal
// scroll bar where they are wider than the list, and the full path as the
// entry's tooltip. Paths too long for the list keep their file name whole
// and lose the middle of their folder part instead.

#include <QString>
#include <QStyledItemDelegate>
#include <functional>

class QAbstractItemView;
class QFontMetrics;

namespace tavolen::ui {

// The text a path shows in `width` pixels: the whole path when it fits;
// otherwise its folder part elided in the middle, followed by the file name
// whole ("/home/…/基礎配筋検査/IMG_0001.jpg"); never less than "…", the last
// separator and the file name, however narrow the width.
QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width);

class WholeNameDelegate : public QStyledItemDelegate {
  Q_OBJECT
 public:
  enum class Shown { kName, kPath };
  // The full path of an entry, for its tooltip.
  using FullPath = std::function<QString(const QModelIndex&)>;
  WholeNameDelegate(Shown shown, FullPath fullPath, QAbstractItemView* view);

  bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                 const QModelIndex& index) override;

 protected:
  void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;

 private:
  // Room for an entry's text while the vertical scroll bar shows.
  int TextRoom() const;

  Shown shown_;
  FullPath fullPath_;
  QAbstractItemView* view_;
};

// Sets up a list or a tree to show whole names this way.
void ShowWholeNames(QAbstractItemView* view, WholeNameDelegate::Shown shown, WholeNameDelegate::FullPath fullPath);

}  // namespace tavolen::ui
