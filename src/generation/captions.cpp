/*
 * Turns caption text into lines fit for cells and fills their placeholders from one photograph.
 * Typed text is split at its line breaks, and each line is cleaned before the empty ones at the
 * end are dropped. CaptionFiller then replaces the placeholders and cleans again, because a path
 * can bring in new characters. It keeps the date after the first read, so the lines of one caption
 * share a single look at the file. The line limit comes from the rows a picture covers.
 */
#include "generation/captions.h"

#include <cstdio>
#include <utility>

#include "core/app_error.h"
#include "core/utf8.h"
#include "generation/sheet_layout.h"
#include "platform/folder_separator.h"
#include "platform/photo_date.h"

namespace tavolen::generation {
namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD";  // U+FFFD

// Zeros fill from the left and a longer value is not cut: 3 with two digits gives "03".
std::string Padded(int value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*d", digits, value);
  return text;
}

std::string_view FileNamePart(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::kFolderSeparator);
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// Cuts off the file name, then takes the last part of what remains: "/photos/site/a.jpg" gives
// "site" when the separator is '/'. A file directly under the root gives an empty text.
std::string_view FolderNamePart(std::string_view path) {
  const std::size_t slash = path.find_last_of(platform::kFolderSeparator);
  if (slash == std::string_view::npos) return {};
  return FileNamePart(path.substr(0, slash));
}

constexpr std::string_view kDate = "撮影日";
constexpr std::string_view kTime = "撮影時刻";
constexpr std::string_view kFileName = "ファイル名";
constexpr std::string_view kFolderName = "フォルダ名";
constexpr std::string_view kNumber = "番号";

// Each name accepted here needs its own branch in CaptionFiller::Fill, whose final else writes the
// number for whatever is left.
bool IsPlaceholderName(std::string_view name) {
  return name == kDate || name == kTime || name == kFileName || name == kFolderName || name == kNumber;
}

}  // namespace

std::string CleanCaptionText(std::string_view text) {
  std::string clean;
  clean.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t length = Utf8SequenceLength(text.substr(at));
    if (length == 0) {
      clean += kReplacement;
      // Moving on by one byte lets a valid sequence right after a broken one survive.
      ++at;
      continue;
    }
    const unsigned char c = static_cast<unsigned char>(text[at]);
    if (length == 1 && (c < 0x20 || c == 0x7F)) {
      if (c == '\t') clean += ' ';
    } else if (length == 2 && c == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0) {
      // C1 controls (U+0080 to U+009F): left out as well.
    } else {
      clean.append(text.substr(at, length));
    }
    at += length;
  }
  return clean;
}

CaptionLines TrimmedCaption(const CaptionLines& lines) {
  CaptionLines kept;
  kept.reserve(lines.size());
  for (const std::string& line : lines) kept.push_back(CleanCaptionText(line));
  while (!kept.empty() && kept.back().empty()) kept.pop_back();
  return kept;
}

CaptionLines CaptionFromText(std::string_view text) {
  CaptionLines lines;
  std::string line;
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\r' || c == '\n') {
      lines.push_back(std::exchange(line, std::string()));
      if (c == '\r' && at + 1 < text.size() && text[at + 1] == '\n') ++at;
    } else {
      line += c;
    }
  }
  // The last line has no break after it, so it is added here; for "a\n" it is empty and trimmed
  // away again.
  lines.push_back(line);
  return TrimmedCaption(lines);
}

std::string CaptionText(const CaptionLines& lines) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines[i];
  }
  return text;
}

// Looks for braces only, since a line with just "{{" must also go through Fill to become "{".
bool HasPlaceholder(std::string_view line) { return line.find_first_of("{}") != std::string_view::npos; }

CaptionFiller::CaptionFiller(std::string photoPath, std::int32_t number)
    : path_(std::move(photoPath)), number_(number) {}

const std::optional<platform::LocalDateTime>& CaptionFiller::Taken() {
  if (!dateRead_) {
    taken_ = platform::PhotoDateTaken(path_);
    // A separate flag is needed because an empty taken_ is also a result: a date that could not be
    // read is not looked for again.
    dateRead_ = true;
  }
  return taken_;
}

std::string CaptionFiller::Fill(std::string_view line) {
  if (!HasPlaceholder(line)) return std::string(line);
  std::string filled;
  filled.reserve(line.size() + 16);
  for (std::size_t at = 0; at < line.size();) {
    const char c = line[at];
    // Pairs are tested before names, so "{{番号}}" becomes "{番号}", while "{{{番号}}}" for photograph 7
    // becomes "{7}".
    if ((c == '{' || c == '}') && at + 1 < line.size() && line[at + 1] == c) {
      filled += c;
      at += 2;
      continue;
    }
    if (c == '{') {
      const std::size_t close = line.find('}', at + 1);
      if (close != std::string_view::npos) {
        const std::string_view name = line.substr(at + 1, close - at - 1);
        if (IsPlaceholderName(name)) {
          if (name == kDate) {
            if (const auto& t = Taken()) filled += Padded(t->year, 4) + "/" + Padded(t->month, 2) + "/" + Padded(t->day, 2);
          } else if (name == kTime) {
            if (const auto& t = Taken()) filled += Padded(t->hour, 2) + ":" + Padded(t->minute, 2);
          } else if (name == kFileName) {
            filled += FileNamePart(path_);
          } else if (name == kFolderName) {
            filled += FolderNamePart(path_);
          } else {
            filled += std::to_string(number_);
          }
          at = close + 1;
          continue;
        }
      }
    }
    // Only the brace of an unknown name is copied and the scan goes on right behind it, so in
    // "{a{番号}" the inner placeholder is still filled.
    filled += c;
    ++at;
  }
  return filled;
}

// Lines that end up empty stay in place, so the line count checked before filling still holds and
// each line keeps its row.
CaptionLines CaptionFiller::Fill(const CaptionLines& lines) {
  CaptionLines filled;
  filled.reserve(lines.size());
  // A file or folder name may bring characters no cell can hold.
  for (const std::string& line : lines) filled.push_back(CleanCaptionText(Fill(line)));
  return filled;
}

std::size_t CaptionLineLimit(double imageHeightCm) {
  const std::int32_t rows = RowsPerImage(imageHeightCm);
  // A negative count cast directly to the unsigned type would become a huge limit.
  return rows < 0 ? 0 : static_cast<std::size_t>(rows);
}

std::string CaptionLineLimitText(std::size_t limit) {
  return "コメントは写真 1 枚につき " + std::to_string(limit) + " 行（写真の行数）までです。";
}

void CheckCaptionLineCount(std::size_t lineCount, std::size_t limit, const std::string& photoPath) {
  if (lineCount <= limit) return;
  throw AppError(error_code::kInvalidArgument, "写真「" + photoPath + "」のコメントは " + std::to_string(lineCount) +
                                                   " 行あります。" + CaptionLineLimitText(limit));
}

}  // namespace tavolen::generation
