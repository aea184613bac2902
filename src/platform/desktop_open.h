#pragma once
// Handing a workbook file to the desktop's spreadsheet program (the system's
// default application for .xls files).
//
// Linux and other Unix desktops: the file's default application through
// xdg-open (checked first with xdg-mime), else LibreOffice Calc (soffice or
// localc) when it is on PATH. The program is started from an argument vector,
// never through a shell, in a session of its own, so it keeps running after
// this program ends.
// Windows: ShellExecute with the "open" verb.

#include <cstdint>
#include <string>

#include "core/app_error.h"

namespace tavolen::platform {

// Number of the failure "no program can show this file".
inline constexpr std::int32_t kNoProgramForFile = error_code::kCannotCreateObject;

// Starts the desktop's program for the file and returns; throws tavolen::AppError
// naming the file when no program can show it: the file does not exist (53),
// there is no display to show it on, no program is associated with it and no
// spreadsheet program is installed, the program cannot be started, or it gives
// up at once with a failure status (all kNoProgramForFile).
void OpenInDesktopSpreadsheet(const std::string& fullName);

}  // namespace tavolen::platform
