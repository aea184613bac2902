#include "generation/photo_list.h"

#include <optional>
#include <utility>

#include "core/app_error.h"
#include "platform/file_read.h"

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

std::string PhotoListText(const std::vector<PhotoEntry>& entries) {
  std::string text;
  for (const PhotoEntry& entry : entries) text += PhotoListLine(entry) + '\n';
  return text;
}

PhotoListParser::PhotoListParser(std::string listName, std::size_t entryLimit)
    : listName_(std::move(listName)), entryLimit_(entryLimit) {}

void PhotoListParser::Refuse(std::int32_t errorNumber, const std::string& problem) const {
  throw AppError(errorNumber, "リスト「" + listName_ + "」の " + std::to_string(number_) + " 行目" + problem);
}

void PhotoListParser::Add(std::string_view bytes) {
  total_ += bytes.size();
  if (total_ > kListByteLimit) {
    Refuse(error_code::kOverflow, "で、リストが " + std::to_string(kListByteLimit >> 20) + " MB を超えます。");
  }
  for (const char c : bytes) {
    if (c == '\n' && afterCr_) {  // the LF of a CR LF
      afterCr_ = false;
      continue;
    }
    afterCr_ = c == '\r';
    if (c == '\n' || c == '\r') {
      EndLine();
      ++number_;
      continue;
    }
    if (c == '\0') Refuse(error_code::kInvalidArgument, "に NUL 文字（値 0 のバイト）があります。");
    if (line_.size() == kListLineLimit) {
      Refuse(error_code::kInvalidArgument, "が " + std::to_string(kListLineLimit) + " バイトを超えています。");
    }
    line_ += c;
  }
}

void PhotoListParser::EndLine() {
  if (number_ == 1 && line_.compare(0, 3, "\xEF\xBB\xBF") == 0) line_.erase(0, 3);  // byte order mark
  if (line_.find_first_not_of(" \t") == std::string::npos) {
    line_.clear();
    return;
  }
  if (entries_.size() == entryLimit_) {
    Refuse(error_code::kOverflow, "で、写真が " + std::to_string(entryLimit_) + " 枚を超えます。リストに入るのは " +
                                      std::to_string(entryLimit_) + " 枚までです。");
  }
  PhotoEntry entry = ParsePhotoListLine(line_);
  if (entry.path.size() > kListPathLimit) {
    Refuse(error_code::kInvalidArgument,
           "の写真の名前が " + std::to_string(kListPathLimit) + " バイトを超えています。");
  }
  entries_.push_back(std::move(entry));
  line_.clear();
}

std::vector<PhotoEntry> PhotoListParser::Finish() {
  if (!line_.empty()) EndLine();
  return std::move(entries_);
}

std::vector<PhotoEntry> ReadPhotoListFile(const std::string& path, std::size_t entryLimit) {
  platform::StreamFile file(path, kListWaitSeconds);
  PhotoListParser parser(path, entryLimit);
  std::string buffer(std::size_t{1} << 16, '\0');
  for (;;) {
    const std::optional<std::size_t> got = file.Read(buffer.data(), buffer.size());
    if (!got) {
      parser.Refuse(error_code::kPathFileAccessError,
                    "で、" + std::to_string(kListWaitSeconds) + " 秒待っても続きが届きません。");
    }
    if (*got == 0) break;
    parser.Add(std::string_view(buffer.data(), *got));
  }
  return parser.Finish();
}

}  // namespace tavolen::generation
