#pragma once
// The desktop's handler for a file type, as far as text goes: xdg-mime's
// answers, the folders and file names where a handler's desktop entry lies,
// the keys of the entry's [Desktop Entry] group and the argument vector its
// Exec line gives for one file. Nothing here looks at the disk or starts a
// program; desktop_open.cpp does.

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
// values of XDG_DATA_HOME, HOME and XDG_DATA_DIRS (null: not set). A
// relative folder in the XDG variables is left out.
std::vector<std::string> ApplicationFolders(const char* dataHome, const char* home, const char* dataDirs);

// Where the entry of a desktop file id may lie, in the order to look: in
// each folder the id itself, then the id with some of its dashes read as
// folder separators ("kde-foo.desktop": kde/foo.desktop; an entry's id is
// its path below the folder with "/" made "-"). Empty for an id with a
// separator.
std::vector<std::string> DesktopEntryPaths(const std::string& id, const std::vector<std::string>& folders);

// The keys of an entry's [Desktop Entry] group that starting its program
// needs, with the escapes of string values (\s \n \t \r \\) undone.
struct DesktopEntry {
  std::optional<std::string> exec;  // the Exec line
  std::string tryExec;              // a program that must be there for the entry to count
  bool hidden = false;              // Hidden=true: as if the entry did not exist
  std::string name;                 // Name for the locale, else the plain Name
  std::string icon;
};

// The [Desktop Entry] group of an entry's text; nothing when it has none.
// Comments, blank lines and the other groups (actions) are passed over;
// localized keys (Exec[de]) are not the key itself. `locale` is the
// messages locale ("ja_JP.UTF-8"), for the name.
std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text, std::string_view locale);

// The argument vector that the entry's Exec line gives for `file`, the
// program first; nothing when the line is missing or malformed.
//  Arguments are separated by spaces (or tabs). A double-quoted part is one
//  piece of an argument, inside it \" \` \$ \\ stand for the character; a
//  backslash outside quotes takes the next character as it is. Outside
//  quotes the characters that only a shell reads (' < > ~ | & ; $ * ? # ( )
//  ` and a line break) make the line malformed, as do an unclosed quote, a
//  program name with "=" and a field code the desktop does not define.
//  Field codes: %f %F %u %U the file (an argument of its own gives it once;
//  without any, the file is appended), %% a percent sign, %i "--icon" and
//  the icon (nothing without one, nothing inside a longer argument), %c the
//  name, %k `entryFile`; %d %D %n %N %v %m are dropped, and so is an
//  argument made of nothing else.
std::optional<std::vector<std::string>> ExecArguments(const DesktopEntry& entry, const std::string& entryFile,
                                                      const std::string& file);

}  // namespace tavolen::platform::desktop
