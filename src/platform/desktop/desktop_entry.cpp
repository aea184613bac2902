/*
 * Turns text about a file type's handler into something that can be started: query answers become
 * a file type and a desktop file id, the id and the folder list become candidate paths, and an
 * entry's text becomes its keys and then an argument vector. Each step takes the result of the one
 * before as plain values, and no state is kept between calls. A value from an entry is decoded in
 * two layers, first the string escapes while parsing, then the Exec quoting and field codes, and
 * that order matters because the second layer reads backslashes the first one leaves.
 */
#include "platform/desktop/desktop_entry.h"

#include <algorithm>
#include <bit>
#include <cctype>
#include <filesystem>
#include <map>

namespace tavolen::platform::desktop {
namespace {

std::string Trimmed(std::string_view text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  // Text of blanks alone has to leave here: substr with npos as its start would throw
  // std::out_of_range.
  if (begin == std::string_view::npos) return {};
  const size_t end = text.find_last_not_of(" \t\r\n");
  return std::string(text.substr(begin, end - begin + 1));
}

// The first line of a query's answer, without surrounding blanks.
std::string FirstLine(const std::string& text) { return Trimmed(std::string_view(text).substr(0, text.find('\n'))); }

std::string LowerExtension(const std::string& file) {
  std::string ext = std::filesystem::path(file).extension().string();
  // The cast to unsigned char is needed because std::tolower is undefined for negative values,
  // which bytes of a UTF-8 name can be where char is signed.
  std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return ext;
}

// The folders of a colon-separated list, absolute ones only.
void AddFolders(std::string_view list, std::vector<std::string>& folders) {
  while (!list.empty()) {
    const size_t colon = list.find(':');
    const std::string_view dir = list.substr(0, colon);
    // Empty and relative parts are passed over without ending the walk: "/a::b:/c" gives
    // /a/applications and /c/applications.
    if (!dir.empty() && dir.front() == '/') folders.push_back(std::string(dir) + "/applications");
    if (colon == std::string_view::npos) break;
    list.remove_prefix(colon + 1);
  }
}

// A string value with its escapes undone. A backslash before any other
// character stays, for the Exec line's own quoting to read.
std::string Unescaped(std::string_view value) {
  std::string out;
  for (size_t i = 0; i < value.size(); ++i) {
    // A backslash that ends the value has nothing to escape and is kept as it is.
    if (value[i] != '\\' || i + 1 == value.size()) {
      out += value[i];
      continue;
    }
    switch (value[i + 1]) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      // Both characters are kept so that SplitExec still sees the pair. An entry holding "\\$" in
      // quotes becomes "\$" here, and SplitExec then makes it a plain $.
      default: out += '\\'; out += value[i + 1]; break;
    }
    ++i;
  }
  return out;
}

// The locale suffixes of localized keys that match `locale`
// (lang_COUNTRY.ENCODING@MODIFIER), best first.
std::vector<std::string> LocaleSuffixes(std::string_view locale) {
  // For "sr_RS.UTF-8@latin" the modifier is latin and the base sr_RS, which gives sr_RS@latin,
  // sr_RS, sr@latin, sr. The modifier is cut off before the encoding, since it stands after it;
  // where a separator is missing, npos makes substr take the whole rest.
  const size_t at = locale.find('@');
  const std::string modifier = at == std::string_view::npos ? "" : std::string(locale.substr(at + 1));
  std::string_view base = locale.substr(0, at);
  base = base.substr(0, base.find('.'));
  const size_t underscore = base.find('_');
  const std::string lang(base.substr(0, underscore));
  const std::string country = underscore == std::string_view::npos ? "" : std::string(base.substr(underscore + 1));
  if (lang.empty() || lang == "C" || lang == "POSIX") return {};
  std::vector<std::string> suffixes;
  if (!country.empty() && !modifier.empty()) suffixes.push_back(lang + "_" + country + "@" + modifier);
  if (!country.empty()) suffixes.push_back(lang + "_" + country);
  if (!modifier.empty()) suffixes.push_back(lang + "@" + modifier);
  suffixes.push_back(lang);
  return suffixes;
}

// Outside quotes: the characters that only a shell reads.
constexpr std::string_view kShellCharacters = "'<>~|&;$*?#()`\n";
// Inside quotes: the characters a backslash stands before.
constexpr std::string_view kQuotedEscapes = "\"`$\\";

// The arguments of an Exec line with its quoting undone; nothing when malformed.
std::optional<std::vector<std::string>> SplitExec(std::string_view exec) {
  std::vector<std::string> words;
  std::string word;
  // inWord is kept apart from word being empty, so that a quoted empty string ("") still counts as
  // an argument while a run of blanks adds none.
  bool inWord = false, quoted = false;
  for (size_t i = 0; i < exec.size(); ++i) {
    const char c = exec[i];
    if (quoted) {
      // Before any other character a backslash inside quotes is ordinary text and falls through to
      // the last branch, so "a\b" keeps it.
      if (c == '\\' && i + 1 < exec.size() && kQuotedEscapes.find(exec[i + 1]) != std::string_view::npos) {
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
    } else if (c == '\\') {
      if (i + 1 == exec.size()) return std::nullopt;
      word += exec[++i];
      inWord = true;
    } else if (kShellCharacters.find(c) != std::string_view::npos) {
      return std::nullopt;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (quoted) return std::nullopt;
  if (inWord) words.push_back(word);
  return words;
}

bool IsFileCode(char code) { return code == 'f' || code == 'F' || code == 'u' || code == 'U'; }

}  // namespace

std::string FileTypeFromAnswer(const std::optional<std::string>& answer, const std::string& file) {
  std::string type;
  if (answer) {
    type = FirstLine(*answer);
    // Parameters after the type are cut off: "text/html; charset=utf-8" becomes text/html.
    type = Trimmed(type.substr(0, type.find(';')));
  }
  // The two generic types are treated like a missing answer, because asking for their handler
  // would not lead to a spreadsheet program.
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
  // A relative dataHome counts as not set, so the folder below home is used instead.
  if (dataHome != nullptr && *dataHome == '/') {
    folders.push_back(std::string(dataHome) + "/applications");
  } else if (home != nullptr && *home != '\0') {
    folders.push_back(std::string(home) + "/.local/share/applications");
  }
  AddFolders(dataDirs != nullptr && *dataDirs != '\0' ? dataDirs : "/usr/local/share:/usr/share", folders);
  return folders;
}

std::vector<std::string> DesktopEntryPaths(const std::string& id, const std::vector<std::string>& folders) {
  if (id.empty() || id.find('/') != std::string::npos) return {};
  // Each dash may be a separator; past the first ten they are taken as dashes.
  std::vector<size_t> dashes;
  // The limit of ten keeps the list at no more than 1024 names per folder, since each further dash
  // doubles it.
  for (size_t dash = id.find('-'); dash != std::string::npos && dashes.size() < 10; dash = id.find('-', dash + 1)) {
    dashes.push_back(dash);
  }
  // Each choice is a bit mask in which bit d turns dash d into a slash. "a-b-c.desktop" has masks
  // 0 to 3, giving a-b-c, a/b-c, a-b/c and a/b/c; the stable sort keeps masks with equally many
  // slashes in numeric order.
  std::vector<unsigned> choices(size_t{1} << dashes.size());
  for (unsigned i = 0; i < choices.size(); ++i) choices[i] = i;
  // The id itself, then one folder level, then two, ...
  std::stable_sort(choices.begin(), choices.end(),
                   [](unsigned a, unsigned b) { return std::popcount(a) < std::popcount(b); });
  std::vector<std::string> names;
  for (unsigned choice : choices) {
    std::string name = id;
    for (size_t d = 0; d < dashes.size(); ++d) {
      if ((choice >> d) & 1u) name[dashes[d]] = '/';
    }
    names.push_back(std::move(name));
  }
  std::vector<std::string> paths;
  // Folders form the outer loop, so every reading of the id in a more important folder comes
  // before any in a later one.
  for (const std::string& folder : folders) {
    for (const std::string& name : names) paths.push_back(folder + "/" + name);
  }
  return paths;
}

std::optional<DesktopEntry> ParseDesktopEntry(std::string_view text, std::string_view locale) {
  std::map<std::string, std::string, std::less<>> keys;  // the first of each, as written
  bool seen = false, inMainGroup = false;
  while (!text.empty()) {
    const size_t newline = text.find('\n');
    const std::string line = Trimmed(text.substr(0, newline));
    // Without a last newline the rest is removed whole, which is what ends the loop.
    text.remove_prefix(newline == std::string_view::npos ? text.size() : newline + 1);
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      // One [Desktop Entry] group; a second one is not read.
      inMainGroup = !seen && line == "[Desktop Entry]";
      seen = seen || inMainGroup;
      continue;
    }
    // Only the first equals sign separates key and value, so "Exec=app --mode=x" keeps "app
    // --mode=x" as its value.
    const size_t equals = line.find('=');
    if (!inMainGroup || equals == std::string::npos) continue;
    keys.emplace(Trimmed(std::string_view(line).substr(0, equals)),
                 Trimmed(std::string_view(line).substr(equals + 1)));
  }
  if (!seen) return std::nullopt;

  auto value = [&keys](std::string_view key) -> std::optional<std::string> {
    const auto found = keys.find(key);
    if (found == keys.end()) return std::nullopt;
    return Unescaped(found->second);
  };
  DesktopEntry entry;
  entry.exec = value("Exec");
  entry.tryExec = value("TryExec").value_or("");
  // Only the exact text "true" hides the entry; a missing key compares unequal.
  entry.hidden = value("Hidden") == "true";
  entry.icon = value("Icon").value_or("");
  entry.name = value("Name").value_or("");
  for (const std::string& suffix : LocaleSuffixes(locale)) {
    if (const auto localized = value("Name[" + suffix + "]")) {
      entry.name = *localized;
      break;
    }
  }
  return entry;
}

std::optional<std::vector<std::string>> ExecArguments(const DesktopEntry& entry, const std::string& entryFile,
                                                      const std::string& file) {
  if (!entry.exec) return std::nullopt;
  const auto words = SplitExec(*entry.exec);
  if (!words || words->empty() || words->front().find('=') != std::string::npos) return std::nullopt;

  std::vector<std::string> argv;
  bool fileGiven = false;
  // Field codes are replaced after splitting, so a file name with blanks stays one argument: "app
  // %f" with "/tmp/a b.xls" gives app and /tmp/a b.xls.
  for (const std::string& w : *words) {
    if (w.size() == 2 && w[0] == '%' && IsFileCode(w[1])) {
      // A code inside an earlier argument also counts, so "--open=%f %f" passes the file only in
      // the first one.
      if (!fileGiven) argv.push_back(file);
      fileGiven = true;
      continue;
    }
    if (w == "%i") {
      if (!entry.icon.empty()) argv.insert(argv.end(), {"--icon", entry.icon});
      continue;
    }
    std::string out;
    bool dropped = false;
    for (size_t i = 0; i < w.size(); ++i) {
      if (w[i] != '%') {
        out += w[i];
        continue;
      }
      if (i + 1 == w.size()) return std::nullopt;  // a percent sign is written %%
      const char code = w[++i];
      if (code == '%') {
        out += '%';
      } else if (IsFileCode(code)) {
        out += file;
        fileGiven = true;
      } else if (code == 'c') {
        out += entry.name;
      } else if (code == 'k') {
        out += entryFile;
      } else if (std::string_view("idDnNvm").find(code) != std::string_view::npos) {
        dropped = true;  // %i inside a longer argument, and the deprecated codes
      } else {
        return std::nullopt;
      }
    }
    // A word of "%d" alone disappears, while a quoted empty argument, or "%c" with an empty name,
    // stays as an empty string.
    if (!out.empty() || !dropped) argv.push_back(out);
  }
  // Reached when every word was dropped, as with "%d" as the whole line; it has to come before the
  // file is appended, or the file would stand in the program's place.
  if (argv.empty()) return std::nullopt;
  if (!fileGiven) argv.push_back(file);
  return argv;
}

}  // namespace tavolen::platform::desktop
