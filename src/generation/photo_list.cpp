#include "generation/photo_list.h"

#include "core/app_error.h"

namespace tavolen::generation {

PhotoEntry ParsePhotoListLine(std::string_view line) {
  PhotoEntry entry;
  const std::size_t tab = line.find('\t');
  entry.path = std::string(line.substr(0, tab));
  if (tab == std::string_view::npos) return entry;
  CaptionLines lines;
  for (std::size_t at = tab + 1;;) {
    const std::size_t next = line.find('\t', at);
    lines.emplace_back(line.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
    if (next == std::string_view::npos) break;
    at = next + 1;
  }
  entry.caption = TrimmedCaption(lines);
  return entry;
}

std::string PhotoListLine(const PhotoEntry& entry) {
  if (entry.path.find_first_of("\t\r\n") != std::string::npos) {
    throw AppError(error_code::kInvalidArgument,
                   "写真「" + entry.path + "」の名前にタブか改行が含まれているため、リストに保存できません。");
  }
  std::string line = entry.path;
  // The caption's own lines never hold a TAB or a line break once cleaned.
  for (const std::string& text : TrimmedCaption(entry.caption)) line += '\t' + text;
  return line;
}

std::vector<PhotoEntry> ParsePhotoList(std::string_view text) {
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
  std::vector<PhotoEntry> entries;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    if (line.find_first_not_of(" \t") != std::string_view::npos) entries.push_back(ParsePhotoListLine(line));
    start = end + 1;
    if (end < text.size() && text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  return entries;
}

std::string PhotoListText(const std::vector<PhotoEntry>& entries) {
  std::string text;
  for (const PhotoEntry& entry : entries) text += PhotoListLine(entry) + '\n';
  return text;
}

}  // namespace tavolen::generation
