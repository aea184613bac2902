#include "ui/main/growing_layout.h"

#include <QMouseEvent>
#include <algorithm>
#include <cmath>

namespace tavolen::ui {

void GrowingLayout::Add(QWidget* widget, QRect place, Growth growth) { items_.push_back({widget, place, growth}); }

void GrowingLayout::setShare(double share) {
  if (std::isfinite(share)) share_ = std::clamp(share, 0.0, 1.0);
}

QRect GrowingLayout::PlaceAt(QRect place, Growth growth, QSize size) const {
  const double dx = std::max(0, size.width() - base_.width());
  const double dy = std::max(0, size.height() - base_.height());
  const auto at = [](double v) { return static_cast<int>(std::lround(v)); };
  const auto part = [this, dx](WidthPart p) { return dx * (p.fixed + p.share * share_); };
  return QRect(place.left() + at(part(growth.moveX)), place.top() + at(dy * growth.moveY),
               place.width() + at(part(growth.growX)), place.height() + at(dy * growth.growY));
}

void GrowingLayout::Apply(QSize size) const {
  for (const Item& item : items_) item.widget->setGeometry(PlaceAt(item.place, item.growth, size));
}

ShareHandle::ShareHandle(GrowingLayout& layout, QWidget* parent) : QWidget(parent), layout_(layout) {
  setCursor(Qt::SplitHCursor);
  setFocusPolicy(Qt::NoFocus);
}

void ShareHandle::mousePressEvent(QMouseEvent* event) {
  startX_ = event->globalPosition().x();
  startShare_ = layout_.share();
  event->accept();
}

void ShareHandle::mouseMoveEvent(QMouseEvent* event) {
  if (!(event->buttons() & Qt::LeftButton)) return;
  const int extra = parentWidget()->width() - layout_.base().width();
  if (extra <= 0) return;
  layout_.setShare(startShare_ + (event->globalPosition().x() - startX_) / extra);
  emit shareChanged();
  event->accept();
}

}  // namespace tavolen::ui
