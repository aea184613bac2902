#pragma once
// The folders where the program finds its files, as the operating system
// gives them: the program's own folder, the user's folder for the program's
// files, the data folder of an installed copy; and file names looked up
// regardless of letter case, as files copied from Windows come.

#include <optional>
#include <string>

namespace tavolen::platform {

// The folder of the running executable, without a separator at the end
// ("/usr/bin"); "." when it cannot be found.
std::string ExecutableFolder();

// The user's folder for the program's settings, followed by one separator:
// $XDG_CONFIG_HOME/tavolen/ when that variable holds an absolute path, else
// $HOME/.config/tavolen/ (the home folder of the user's account when HOME is
// not set); %APPDATA%\Tavolen\ on Windows. Empty when none of them is known.
// Nothing is created.
std::string UserSettingsFolder();

// The user's folder for the program's cache (files that can be made again),
// followed by one separator, by the same rules: $XDG_CACHE_HOME/tavolen/ when
// that variable holds an absolute path, else $HOME/.cache/tavolen/;
// %LOCALAPPDATA%\Tavolen\cache\ on Windows. Empty when none of them is
// known. Nothing is created.
std::string UserCacheFolder();

// The data folder of a program installed with the usual layout: for the
// program folder P (without a separator at the end) the folder share/tavolen
// beside P's parent, "/usr/bin" giving "/usr/share/tavolen/". Followed by
// one separator. Only the text is formed; nothing is looked at.
std::string InstalledDataFolder(const std::string& programFolder);

// The folder of a site's defaults for a program installed with the usual
// layout, as the Debian package puts them: etc/tavolen beside P's parent,
// except that a parent named "usr" has its etc beside itself ("/usr/bin"
// gives "/etc/tavolen/", "/usr/local/bin" "/usr/local/etc/tavolen/",
// "/tmp/root/usr/bin" "/tmp/root/etc/tavolen/"). Followed by one separator;
// only the text is formed.
std::string InstalledSiteFolder(const std::string& programFolder);

// The name under which folder (ending with a separator) holds an entry named
// name: name itself when it exists under that exact name, else the entry
// whose name differs from it only in the case of ASCII letters ("OSTREL.INI"
// for "Ostrel.ini"; the first in byte order when there are several), else
// nothing. An entry of any kind counts (a folder, a pipe, a broken link), so
// that what stands in the place of the file is reported by whoever opens it.
// Never throws.
std::optional<std::string> FindNameIgnoringCase(const std::string& folder, const std::string& name);

// Creates folder and every missing folder above it; new folders are open to
// their owner only. Throws tavolen::AppError naming the folder: 70 when
// creating is not allowed, 76 when something on the path is a file, 75 for
// any other failure.
void CreateFolders(const std::string& folder);

}  // namespace tavolen::platform
