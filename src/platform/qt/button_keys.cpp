#include "platform/qt/button_keys.h"

#include <QAbstractButton>
#include <QKeyEvent>

namespace tavolen::platform {

bool PressButtonOnEnter(QObject* watched, QEvent* event) {
  if (event->type() != QEvent::KeyPress) return false;
  auto* button = qobject_cast<QAbstractButton*>(watched);
  if (button == nullptr || !button->isEnabled() || !button->isVisible()) return false;
  const auto* key = static_cast<const QKeyEvent*>(event);
  if (key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) return false;
  if ((key->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != 0) return false;
  if (key->isAutoRepeat()) return true;  // a held key presses once, as Space does
  button->click();
  return true;
}

}  // namespace tavolen::platform
