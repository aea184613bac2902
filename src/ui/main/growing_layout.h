#pragma once
// The main window's controls as the window grows beyond its first (and
// smallest) size: each control has its place at that size, and takes a
// share of the extra width and height as a move and as growth. The extra
// width is split between the browsing side (folder tree, file list) and the
// image list at a share the user moves with the handle between them; the
// folder tree and the preview take a third of the extra height, the lists
// the rest; the buttons keep to the right edge and the fields to the
// bottom, widening with it.

#include <QRect>
#include <QSize>
#include <QWidget>
#include <vector>

namespace tavolen::ui {

// A part of the extra width: `fixed` plus `share` times the browsing share.
struct WidthPart {
  double fixed = 0, share = 0;
};

struct Growth {
  WidthPart moveX, growX;
  double moveY = 0, growY = 0;  // parts of the extra height
};

class GrowingLayout {
 public:
  // The window's first size; it never gets smaller.
  explicit GrowingLayout(QSize base) : base_(base) {}
  void Add(QWidget* widget, QRect place, Growth growth);
  QSize base() const { return base_; }

  // The browsing side's part of the extra width, 0 to 1 (half at first).
  double share() const { return share_; }
  void setShare(double share);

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
  double share_ = 0.5;
  std::vector<Item> items_;
};

// The handle between the browsing side and the image list: dragging it
// moves the share of the extra width.
class ShareHandle : public QWidget {
  Q_OBJECT
 public:
  ShareHandle(GrowingLayout& layout, QWidget* parent);

 signals:
  void shareChanged();

 protected:
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;

 private:
  GrowingLayout& layout_;
  double startX_ = 0;
  double startShare_ = 0;
};

// The folder tree and the preview's part of the extra height.
inline constexpr double kTopShare = 1.0 / 3.0;

}  // namespace tavolen::ui
