#include "ui/main/whole_names.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QHeaderView>
#include <QHelpEvent>
#include <QListView>
#include <QScrollBar>
#include <QStyle>
#include <QToolTip>
#include <QTreeView>

#include "platform/folder_separator.h"

namespace tavolen::ui {

QString ElidedPath(const QString& path, const QFontMetrics& metrics, int width) {
  if (metrics.horizontalAdvance(path) <= width) return path;
  const qsizetype cut = path.lastIndexOf(QChar::fromLatin1(platform::kFolderSeparator));
  if (cut < 0) return path;  // a name alone stays whole
  const QString folder = path.left(cut + 1);
  const QString name = path.mid(cut + 1);
  const QString ellipsis(QChar(0x2026));
  const int folderRoom = width - metrics.horizontalAdvance(name);
  QString shownFolder = folderRoom > 0 ? metrics.elidedText(folder, Qt::ElideMiddle, folderRoom) : QString();
  // The folder's last separator stays, so that the name reads as a file name.
  if (shownFolder.isEmpty() || !shownFolder.endsWith(QChar::fromLatin1(platform::kFolderSeparator))) {
    shownFolder = ellipsis + QChar::fromLatin1(platform::kFolderSeparator);
  }
  return shownFolder + name;
}

WholeNameDelegate::WholeNameDelegate(Shown shown, FullPath fullPath, QAbstractItemView* view)
    : QStyledItemDelegate(view), shown_(shown), fullPath_(std::move(fullPath)), view_(view) {}

int WholeNameDelegate::TextRoom() const {
  const QStyle* style = view_->style();
  const int scrollBar = style->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view_);
  const int textMargin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view_) + 1;
  return view_->maximumViewportSize().width() - scrollBar - 2 * textMargin;
}

void WholeNameDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const {
  QStyledItemDelegate::initStyleOption(option, index);
  if (shown_ == Shown::kPath) option->text = ElidedPath(option->text, option->fontMetrics, TextRoom());
  // The entry is as wide as its text: nothing is cut at its end.
  option->textElideMode = Qt::ElideNone;
}

bool WholeNameDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                  const QModelIndex& index) {
  if (event == nullptr || view == nullptr || event->type() != QEvent::ToolTip) {
    return QStyledItemDelegate::helpEvent(event, view, option, index);
  }
  const QString path = fullPath_ ? fullPath_(index) : index.data(Qt::DisplayRole).toString();
  if (path.isEmpty()) {
    QToolTip::hideText();
  } else {
    QToolTip::showText(event->globalPos(), path, view, option.rect);
  }
  return true;
}

void ShowWholeNames(QAbstractItemView* view, WholeNameDelegate::Shown shown, WholeNameDelegate::FullPath fullPath) {
  view->setItemDelegate(new WholeNameDelegate(shown, std::move(fullPath), view));
  view->setTextElideMode(Qt::ElideNone);
  view->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
  view->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  if (auto* list = qobject_cast<QListView*>(view)) {
    list->setUniformItemSizes(false);
    list->setWordWrap(false);
  }
  if (auto* tree = qobject_cast<QTreeView*>(view)) {
    // One column as wide as its widest entry.
    tree->header()->setStretchLastSection(false);
    tree->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    tree->setWordWrap(false);
  }
}

}  // namespace tavolen::ui
