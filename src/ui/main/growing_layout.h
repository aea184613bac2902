#pragma once
// The main window's controls as the window grows beyond its first (and
// smallest) size: each control has its place at that size, and takes a
// share of the extra width and height as a move and as growth. The
// browsing side and the image list share the width, the folder tree and
// the preview a third of the height, the two lists the rest; the buttons
// keep to the right edge and the fields to the bottom, widening with it.

#include <QRect>
#include <QSize>
#include <vector>

class QWidget;

namespace tavolen::ui {

struct Growth {
  double moveX = 0, growX = 0, moveY = 0, growY = 0;  // shares of the extra width and height
};

class GrowingLayout {
 public:
  // The window's first size; it never gets smaller.
  explicit GrowingLayout(QSize base) : base_(base) {}
  void Add(QWidget* widget, QRect place, Growth growth);
  QSize base() const { return base_; }
  // Places every control for a window of `size`.
  void Apply(QSize size) const;
  // Where a control placed at `place` stands in a window of `size`.
  QRect PlaceAt(QRect place, Growth growth, QSize size) const;

 private:
  struct Item {
    QWidget* widget;
    QRect place;
    Growth growth;
  };
  QSize base_;
  std::vector<Item> items_;
};

// The shares of the main window's controls.
inline constexpr double kBrowsingShare = 0.5;   // of the width, for the folder tree and the file list
inline constexpr double kTopShare = 1.0 / 3.0;  // of the height, for the folder tree and the preview

}  // namespace tavolen::ui
