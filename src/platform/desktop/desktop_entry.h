#pragma once
// The desktop's handler for a file type, as far as text goes: xdg-mime's
// answers, the folders and file names where a handler's desktop entry lies,
// the entry's Exec line and the argument vector it gives for one file.
// Nothing here looks at the disk or starts a program; desktop_open.cpp does.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavolen::platform::desktop {

// The file type to ask the desktop's handler of, from `xdg-mime query
// filetype`'s answer (nothing: no answer). A type the desktop cannot tell is
// taken from the name's ending (.xlsx, else an .xls workbook).
std::string FileTypeFromAnswer(const std::optional<std::string>& answer, const std::string& file);

// The desktop file id in `xdg-mime query default`'s answer; empty when none.
std::string DesktopIdFromAnswer(const std::optional<std::string>& answer);

// The folders that hold desktop entries, most important first, from the
// values of XDG_DATA_HOME, HOME and XDG_DATA_DIRS (null: not set).
std::vector<std::string> ApplicationFolders(const char* dataHome, const char* home, const char* dataDirs);

// Where the entry of a desktop file id may lie, in the order to look: in
// each folder the id itself, then the id with a dash read as a folder
// ("kde-foo.desktop": kde/foo.desktop). Empty for an id with a separator.
std::vector<std::string> DesktopEntryPaths(const std::string& id, const std::vector<std::string>& folders);

// The Exec line of a desktop entry's [Desktop Entry] group.
std::optional<std::string> ExecLine(std::string_view entryText);

// The arguments of an Exec line with the file in place of its field code
// (appended when there is none); other field codes are dropped.
std::vector<std::string> ExecArguments(const std::string& exec, const std::string& file);

}  // namespace tavolen::platform::desktop
