#pragma once
// Which program an office suite's starter starts. Whether it can show a
// window is CanShowWindows (platform/desktop/desktop_open.h). Unix desktops.

#include <string>

namespace tavolen::platform::desktop {

// The program an executable starts, so that each program is tried once
// however it was found: "libreoffice" for every starter of LibreOffice
// (soffice, libreoffice, localc, ...), else the executable's real path.
std::string ProgramOf(const std::string& executable);

}  // namespace tavolen::platform::desktop
