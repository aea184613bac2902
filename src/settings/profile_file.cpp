#include "settings/profile_file.h"

#include <vector>

#include "settings/atomic_file.h"
#include "platform/cp932.h"
#include "core/app_error.h"

namespace tavolen::settings::profile {
namespace {

// Blanks around names and values, as the Windows profile functions take them:
// tab, vertical tab, form feed, space and the end-of-file mark Ctrl-Z (0x1A)
// that "copy /a" appends (line feed and carriage return end lines). None of
// them is ever a trail byte.
bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f' || c == '\x1A'; }

std::string_view TrimBlanks(std::string_view text) {
  // Blanks are never trail bytes, so trimming byte by byte is safe.
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// The value as a program sees it: the text ends at a NUL byte, blanks around
// it do not count, and one pair of matching quotes (double or single) around
// the whole of it is removed, so that a value may begin or end with blanks.
std::string_view ValueAsRead(std::string_view raw) {
  std::string_view value = TrimBlanks(raw.substr(0, raw.find('\0')));
  if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
    value = value.substr(1, value.size() - 2);
  }
  return value;
}

// The text of a value in the file: quoted when reading would otherwise lose
// something, that is blanks around it or a pair of quotes around it.
std::string StoredValue(std::string_view value) {
  const bool blanks = !value.empty() && (IsBlank(value.front()) || IsBlank(value.back()));
  if (!blanks && ValueAsRead(value) == value) return std::string(value);
  return "\"" + std::string(value) + "\"";
}

// Position of the first single-byte character c in text, stepping over
// double-byte characters; npos when there is none.
std::size_t FindChar(std::string_view text, char c) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = platform::Cp932CharLength(text, pos);
    if (length == 1 && text[pos] == c) return pos;
    pos += length;
  }
  return std::string_view::npos;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Equal names: the same characters, ASCII letters of either case alike.
bool NamesEqual(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t pos = 0; pos < a.size();) {
    const std::size_t length = platform::Cp932CharLength(a, pos);
    if (platform::Cp932CharLength(b, pos) != length) return false;
    if (length == 1) {
      if (FoldAscii(a[pos]) != FoldAscii(b[pos])) return false;
    } else if (a.substr(pos, 2) != b.substr(pos, 2)) {
      return false;
    }
    pos += length;
  }
  return true;
}

enum class LineKind { kBlank, kComment, kSection, kEntry, kOther };

struct Line {
  std::size_t begin = 0;       // first byte of the line
  std::size_t textEnd = 0;     // end of the text, before the line end
  std::size_t end = 0;         // after the line end
  bool terminated = false;     // ends in a line feed (the last line may not)
  LineKind kind = LineKind::kBlank;
  std::string_view name;       // section name or key
  std::string_view value;      // value of an entry
};

std::vector<Line> SplitLines(std::string_view content) {
  std::vector<Line> lines;
  std::size_t begin = 0;
  while (begin < content.size()) {
    Line line;
    line.begin = begin;
    // Line feed and carriage return are never trail bytes.
    // A line ends at CR LF, LF or a CR alone (files from old Macintosh
    // editors); neither byte is ever a trail byte.
    const std::size_t stop = content.find_first_of("\r\n", begin);
    line.terminated = stop != std::string_view::npos;
    line.textEnd = line.terminated ? stop : content.size();
    line.end = line.textEnd;
    if (line.terminated) {
      line.end = stop + 1;
      if (content[stop] == '\r' && line.end < content.size() && content[line.end] == '\n') ++line.end;
    }

    const std::string_view text = TrimBlanks(content.substr(begin, line.textEnd - begin));
    if (text.empty()) {
      line.kind = LineKind::kBlank;
    } else if (text.front() == ';') {
      line.kind = LineKind::kComment;
    } else if (text.front() == '[') {
      line.kind = LineKind::kSection;
      const std::string_view inside = text.substr(1);
      line.name = TrimBlanks(inside.substr(0, FindChar(inside, ']')));
    } else if (const std::size_t equals = FindChar(text, '='); equals != std::string_view::npos) {
      line.kind = LineKind::kEntry;
      line.name = TrimBlanks(text.substr(0, equals));
      line.value = ValueAsRead(text.substr(equals + 1));
    } else {
      line.kind = LineKind::kOther;
    }
    lines.push_back(line);
    begin = line.end;
  }
  return lines;
}

struct Search {
  const Line* entry = nullptr;          // the key's line
  const Line* firstSection = nullptr;   // header of the first section of that name
  const Line* lastInSection = nullptr;  // last header or entry line of that first section
};

Search Find(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
  Search found;
  bool inSection = false;
  bool inFirstSection = false;
  for (const Line& line : lines) {
    if (line.kind == LineKind::kSection) {
      // Only the first section of the name counts, for reading and writing
      // alike, as for the Windows profile functions: keys in a second one of
      // a hand-merged file are not seen.
      inSection = NamesEqual(line.name, section) && found.firstSection == nullptr;
      inFirstSection = inSection;
      if (inFirstSection) {
        found.firstSection = &line;
        found.lastInSection = &line;
      }
      continue;
    }
    if (!inSection) continue;
    if (line.kind == LineKind::kEntry || line.kind == LineKind::kOther) {
      if (inFirstSection) found.lastInSection = &line;
      if (line.kind == LineKind::kEntry && NamesEqual(line.name, key)) {
        found.entry = &line;
        return found;
      }
    }
  }
  return found;
}

bool HasForbiddenByte(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The line end of the file's first line: CR LF, LF or CR; CR LF for a file
// without any.
std::string LineEndOf(std::string_view content) {
  const std::size_t stop = content.find_first_of("\r\n");
  if (stop == std::string_view::npos) return "\r\n";
  if (content[stop] == '\n') return "\n";
  return stop + 1 < content.size() && content[stop + 1] == '\n' ? "\r\n" : "\r";
}

[[noreturn]] void ThrowNotStorable(const std::string& fileName, std::string_view section, std::string_view key,
                                   const std::string& reason) {
  throw AppError(error_code::kInvalidArgument, "設定ファイル「" + fileName + "」のセクション「" + platform::Cp932ToUtf8(section) +
                                       "」、キー「" + platform::Cp932ToUtf8(key) + "」に書き込めません。" + reason);
}

}  // namespace

std::optional<std::string> FindValue(std::string_view content, std::string_view section, std::string_view key) {
  const std::vector<Line> lines = SplitLines(content);
  const Search found = Find(lines, TrimBlanks(section), TrimBlanks(key));
  if (found.entry == nullptr) return std::nullopt;
  return std::string(found.entry->value);
}

bool HasSection(std::string_view content, std::string_view section) {
  const std::vector<Line> lines = SplitLines(content);
  return Find(lines, TrimBlanks(section), {}).firstSection != nullptr;
}

std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value) {
  section = TrimBlanks(section);
  key = TrimBlanks(key);
  const std::vector<Line> lines = SplitLines(content);
  const Search found = Find(lines, section, key);
  const std::string lineEnd = LineEndOf(content);
  std::string entryText = std::string(key) + "=" + StoredValue(value);

  std::string result;
  result.reserve(content.size() + entryText.size() + section.size() + 8);
  if (found.entry != nullptr) {
    result.append(content.substr(0, found.entry->begin));
    result.append(entryText);
    result.append(content.substr(found.entry->textEnd));
    return result;
  }
  if (found.lastInSection != nullptr) {
    const Line& after = *found.lastInSection;
    result.append(content.substr(0, after.end));
    if (!after.terminated) result.append(lineEnd);  // the last line of the file
    result.append(entryText).append(lineEnd);
    result.append(content.substr(after.end));
    return result;
  }
  result.append(content);
  if (!content.empty() && content.back() != '\n' && content.back() != '\r') result.append(lineEnd);
  result.append("[").append(section).append("]").append(lineEnd);
  result.append(entryText).append(lineEnd);
  return result;
}

void CheckStorable(std::string_view section, std::string_view key, std::string_view value,
                   const std::string& fileName) {
  if (HasForbiddenByte(section) || HasForbiddenByte(key) || HasForbiddenByte(value)) {
    ThrowNotStorable(fileName, section, key, "改行や NUL 文字を含む名前や値は書き込めません。");
  }
  const std::string_view sectionName = TrimBlanks(section);
  const std::string_view keyName = TrimBlanks(key);
  if (sectionName.empty() || keyName.empty()) {
    ThrowNotStorable(fileName, section, key, "セクション名とキー名は空にできません。");
  }
  if (FindChar(sectionName, ']') != std::string_view::npos) {
    ThrowNotStorable(fileName, section, key, "セクション名に「]」は使えません。");
  }
  if (FindChar(keyName, '=') != std::string_view::npos || keyName.front() == '[' || keyName.front() == ';') {
    ThrowNotStorable(fileName, section, key, "キー名に「=」は使えず、「[」や「;」で始めることもできません。");
  }
}

std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue,
                       std::size_t size, const std::string& fileName) {
  if (size == 0) return {};
  std::string value(defaultValue);
  // A name with a line break cannot occur in the file.
  if (!HasForbiddenByte(section) && !HasForbiddenByte(key)) {
    if (const std::optional<std::string> content = ReadWholeFile(fileName)) {
      if (std::optional<std::string> found = FindValue(*content, section, key)) value = std::move(*found);
    }
  }
  value.resize(platform::Cp932CutLength(value, size - 1));
  return value;
}

void WriteStrings(std::string_view section, std::span<const Entry> entries, const std::string& fileName) {
  WriteStringsOver(ReadWholeFile(fileName), section, entries, fileName);
}

void WriteStringsOver(const std::optional<std::string>& content, std::string_view section,
                      std::span<const Entry> entries, const std::string& fileName) {
  for (const Entry& entry : entries) CheckStorable(section, entry.key, entry.value, fileName);
  std::string text = content.value_or(std::string());
  for (const Entry& entry : entries) text = WithValue(text, section, entry.key, entry.value);
  ReplaceFileContent(fileName, text);
}

void WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& fileName) {
  const Entry entry{std::string(key), std::string(value)};
  WriteStrings(section, std::span<const Entry>(&entry, 1), fileName);
}

}  // namespace tavolen::settings::profile
