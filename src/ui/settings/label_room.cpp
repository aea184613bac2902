#include "ui/settings/label_room.h"

#include <QLabel>
#include <QWidget>
#include <algorithm>

namespace tavolen::ui {

void WidenLabelsToFit(QWidget* window) {
  const QList<QWidget*> controls = window->findChildren<QWidget*>(Qt::FindDirectChildrenOnly);
  for (QLabel* label : window->findChildren<QLabel*>(Qt::FindDirectChildrenOnly)) {
    const int needed = label->fontMetrics().horizontalAdvance(label->text()) + 2 * label->frameWidth() +
                       2 * label->margin();
    const int neededHeight = label->fontMetrics().height() + 2 * label->frameWidth() + 2 * label->margin();
    QRect place = label->geometry();
    if (needed > place.width()) {
      int right = window->width();
      for (const QWidget* other : controls) {
        if (other == label) continue;
        const QRect o = other->geometry();
        const bool sameRow = o.top() < place.bottom() && o.bottom() > place.top();
        if (sameRow && o.left() >= place.right()) right = std::min(right, o.left());
      }
      place.setWidth(std::min(needed, right - place.left()));
    }
    if (neededHeight > place.height()) {
      int bottom = window->height();
      for (const QWidget* other : controls) {
        if (other == label) continue;
        const QRect o = other->geometry();
        const bool sameColumn = o.left() < place.right() && o.right() > place.left();
        if (sameColumn && o.top() >= place.bottom()) bottom = std::min(bottom, o.top());
      }
      place.setHeight(std::min(neededHeight, bottom - place.top()));
    }
    label->setGeometry(place);
  }
}

}  // namespace tavolen::ui
