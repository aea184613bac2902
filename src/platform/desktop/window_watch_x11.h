#pragma once
// The windows of the X display, as the wait for a started program's window
// sees them: a window belongs to a process by its _NET_WM_PID and names a
// file by its title.

#include <memory>

#include "platform/desktop/desktop_open.h"

namespace tavolen::platform::desktop {

// A watch of the display named by DISPLAY; it connects on first use and
// cannot look when there is no display to connect to.
std::unique_ptr<WindowWatch> NewXWindowWatch();

}  // namespace tavolen::platform::desktop
