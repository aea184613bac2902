#include "ui/main/growing_layout.h"

#include <QWidget>
#include <algorithm>
#include <cmath>

namespace tavolen::ui {

void GrowingLayout::Add(QWidget* widget, QRect place, Growth growth) { items_.push_back({widget, place, growth}); }

QRect GrowingLayout::PlaceAt(QRect place, Growth growth, QSize size) const {
  const double dx = std::max(0, size.width() - base_.width());
  const double dy = std::max(0, size.height() - base_.height());
  const auto at = [](double v) { return static_cast<int>(std::lround(v)); };
  return QRect(place.left() + at(dx * growth.moveX), place.top() + at(dy * growth.moveY),
               place.width() + at(dx * growth.growX), place.height() + at(dy * growth.growY));
}

void GrowingLayout::Apply(QSize size) const {
  for (const Item& item : items_) item.widget->setGeometry(PlaceAt(item.place, item.growth, size));
}

}  // namespace tavolen::ui
