#include "platform/desktop/desktop_entry.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <sstream>

namespace tavolen::platform::desktop {
namespace {

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// The first line of a query's answer, without surrounding blanks.
std::string FirstLine(const std::string& text) { return Trimmed(std::string_view(text).substr(0, text.find('\n'))); }

std::string LowerExtension(const std::string& file) {
  std::string ext = std::filesystem::path(file).extension().string();
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

}  // namespace

std::string FileTypeFromAnswer(const std::optional<std::string>& answer, const std::string& file) {
  std::string type;
  if (answer) {
    type = FirstLine(*answer);
    type = Trimmed(type.substr(0, type.find(';')));
  }
  if (type.empty() || type == "application/octet-stream" || type == "text/plain") {
    type = LowerExtension(file) == ".xlsx" ? "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"
                                           : "application/vnd.ms-excel";
  }
  return type;
}

std::string DesktopIdFromAnswer(const std::optional<std::string>& answer) {
  return answer ? FirstLine(*answer) : std::string();
}

std::vector<std::string> ApplicationFolders(const char* dataHome, const char* home, const char* dataDirs) {
  std::vector<std::string> folders;
  if (dataHome != nullptr && *dataHome != '\0') {
    folders.push_back(std::string(dataHome) + "/applications");
  } else if (home != nullptr && *home != '\0') {
    folders.push_back(std::string(home) + "/.local/share/applications");
  }
  std::string dirs = dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share";
  std::stringstream in(dirs);
  for (std::string dir; std::getline(in, dir, ':');) {
    if (!dir.empty()) folders.push_back(dir + "/applications");
  }
  return folders;
}

std::vector<std::string> DesktopEntryPaths(const std::string& id, const std::vector<std::string>& folders) {
  if (id.empty() || id.find('/') != std::string::npos) return {};
  std::vector<std::string> names{id};
  for (size_t dash = id.find('-'); dash != std::string::npos; dash = id.find('-', dash + 1)) {
    std::string nested = id;
    nested[dash] = '/';
    names.push_back(nested);
  }
  std::vector<std::string> paths;
  for (const std::string& folder : folders) {
    for (const std::string& name : names) paths.push_back(folder + "/" + name);
  }
  return paths;
}

std::optional<std::string> ExecLine(std::string_view entryText) {
  std::istringstream in{std::string(entryText)};
  bool inMainGroup = false;
  for (std::string line; std::getline(in, line);) {
    const std::string text = Trimmed(line);
    if (text.empty() || text[0] == '#') continue;
    if (text[0] == '[') {
      inMainGroup = text == "[Desktop Entry]";
      continue;
    }
    if (inMainGroup && text.rfind("Exec", 0) == 0) {
      const size_t equals = text.find('=');
      if (equals != std::string::npos && Trimmed(std::string_view(text).substr(4, equals - 4)).empty()) {
        return Trimmed(std::string_view(text).substr(equals + 1));
      }
    }
  }
  return std::nullopt;
}

std::vector<std::string> ExecArguments(const std::string& exec, const std::string& file) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      if (c == '\\' && i + 1 < exec.size()) {
        word += exec[++i];
      } else if (c == '"') {
        quoted = false;
      } else {
        word += c;
      }
    } else if (c == '"') {
      quoted = true;
      inWord = true;
    } else if (c == ' ' || c == '\t') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);

  std::vector<std::string> argv;
  bool fileGiven = false;
  for (const std::string& w : words) {
    if (w == "%f" || w == "%F" || w == "%u" || w == "%U") {
      if (!fileGiven) argv.push_back(file);
      fileGiven = true;
      continue;
    }
    std::string out;
    bool dropped = false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] == '%' && i + 1 < w.size()) {
        const char code = w[++i];
        if (code == '%') {
          out += '%';
        } else if (code == 'f' || code == 'F' || code == 'u' || code == 'U') {
          out += file;
          fileGiven = true;
        } else {
          dropped = true;  // %i, %c, %k and the deprecated codes
        }
      } else {
        out += w[i];
      }
    }
    if (!out.empty() || !dropped) argv.push_back(out);
  }
  if (!fileGiven) argv.push_back(file);
  return argv;
}

}  // namespace tavolen::platform::desktop
