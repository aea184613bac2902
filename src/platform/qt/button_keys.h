#pragma once
// Enter on a focused push button presses it, as Space does: the behaviour of
// buttons on the desktop the windows were drawn for.

class QEvent;
class QObject;

namespace tavolen::platform {

// For an event filter: when `event` is a press of Return or keypad Enter
// (Shift allowed, no Ctrl, Alt or Meta) sent to an enabled push button, the
// button is clicked and true is returned (the key is used up); false for
// every other event, which then goes on as it is.
bool PressButtonOnEnter(QObject* watched, QEvent* event);

}  // namespace tavolen::platform
