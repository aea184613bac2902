#pragma once
// Captions: a few lines of text per photograph, written into the comment
// column beside its picture, line i into the picture's i-th row (D beside B,
// I beside G). A photograph without a caption of its own gets the caption
// pattern of the settings; no caption and no pattern leave the cells empty.
//
// Placeholders, filled at the run from the photograph:
//   {撮影日}    the date taken, yyyy/mm/dd (EXIF DateTimeOriginal, else the
//               file's modification date: platform/photo_date.h)
//   {撮影時刻}  the time taken, HH:MM
//   {ファイル名} the file's name without its folder
//   {フォルダ名} the name of the folder it is in
//   {番号}      the photograph's number in the ledger, 1 to n
// "{{" and "}}" give literal braces; any other "{…}" stays as typed. A date
// that cannot be read gives an empty text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_facts.h"

namespace tavolen::generation {

using CaptionLines = std::vector<std::string>;

// A caption's text as it may go into a cell: every control character (and
// DEL) left out, a TAB becoming a space, bytes that are no UTF-8 each
// replaced by U+FFFD.
std::string CleanCaptionText(std::string_view text);

// The lines of a caption as kept: each line cleaned, the empty lines at the
// end dropped (so "no lines" and "only empty lines" are both no caption).
CaptionLines TrimmedCaption(const CaptionLines& lines);

// A multi-line text (LF, CR LF or CR between lines) as caption lines, trimmed.
CaptionLines CaptionFromText(std::string_view text);
// Caption lines as one text, LF between lines.
std::string CaptionText(const CaptionLines& lines);

// Fills the placeholders of caption lines for one photograph. The date is
// read from the file once, and only when a line asks for it.
class CaptionFiller {
 public:
  // `number`: the photograph's place in the ledger, from 1.
  CaptionFiller(std::string photoPath, std::int32_t number);
  std::string Fill(std::string_view line);
  CaptionLines Fill(const CaptionLines& lines);

 private:
  const std::optional<platform::LocalDateTime>& Taken();

  std::string path_;
  std::int32_t number_;
  bool dateRead_ = false;
  std::optional<platform::LocalDateTime> taken_;
};

// Whether a line holds a placeholder (so lines without any are written as
// they are, without reading the photograph's date).
bool HasPlaceholder(std::string_view line);

// The most lines a caption may have with a picture `imageHeightCm` high:
// the picture's rows (sheet_layout.h), none for a height below zero. Throws
// the layout's AppError for a height that gives no number of rows.
std::size_t CaptionLineLimit(double imageHeightCm);

// "コメントは写真 1 枚につき N 行（写真の行数）までです。"
std::string CaptionLineLimitText(std::size_t limit);

// Refuses a caption of more than `limit` lines: AppError 5 naming the
// photograph and both numbers.
void CheckCaptionLineCount(std::size_t lineCount, std::size_t limit, const std::string& photoPath);

}  // namespace tavolen::generation
