#pragma once
// The image list with its captions as a text file (UTF-8), one photograph a
// line: its path, then each caption line after a TAB
//   PHOTO<TAB>line 1<TAB>line 2…
// A TAB ends the path; a line without one is a photograph without caption.
// "リストを保存" / "リストを開く" write and read it, and the batch command's
// --list reads the same lines through the same reader.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "generation/captions.h"

namespace tavolen::generation {

struct PhotoEntry {
  std::string path;
  CaptionLines caption;  // empty: none of its own (the settings' pattern applies)
  bool operator==(const PhotoEntry&) const = default;
};

// What a list may hold: a path is at most PATH_MAX with its terminating NUL,
// a line a path and its caption, and the whole list far more than any
// workbook can take.
inline constexpr std::size_t kListPathLimit = 4095;
inline constexpr std::size_t kListLineLimit = 65535;
inline constexpr std::size_t kListByteLimit = std::size_t{64} << 20;
inline constexpr std::size_t kListEntryLimit = 65536;
// How long a pipe in the list's place may keep the reader waiting for bytes.
inline constexpr int kListWaitSeconds = 10;

// One line of a list (without its line end) as an entry: the path up to the
// first TAB, the caption lines after it, cleaned and trimmed (captions.h). A
// byte order mark before the path is the caller's to remove.
PhotoEntry ParsePhotoListLine(std::string_view line);

// The line of an entry, without its line end. A path holding a TAB, a CR or
// an LF cannot be written: AppError 5 naming it.
std::string PhotoListLine(const PhotoEntry& entry);

// The text of a list file: every entry's line followed by LF.
std::string PhotoListText(const std::vector<PhotoEntry>& entries);

// A list's bytes as they come, in pieces of any size: a byte order mark at the
// start dropped, lines ended by LF, CR LF or CR, blank lines and lines of
// blanks skipped; the path's bytes are kept as they are. Refused with AppError
// naming the list and the line: a NUL byte (5), a line longer than
// kListLineLimit or a path longer than kListPathLimit bytes (5), more than
// `entryLimit` photographs or more than kListByteLimit bytes in all (6).
class PhotoListParser {
 public:
  explicit PhotoListParser(std::string listName, std::size_t entryLimit = kListEntryLimit);
  void Add(std::string_view bytes);
  // The entries, the last line taken also without its line end.
  std::vector<PhotoEntry> Finish();
  // Refuses the list at the line being read: AppError `errorNumber`,
  // "リスト「NAME」の N 行目" followed by `problem`.
  [[noreturn]] void Refuse(std::int32_t errorNumber, const std::string& problem) const;

 private:
  void EndLine();

  std::string listName_;
  std::size_t entryLimit_;
  std::vector<PhotoEntry> entries_;
  std::string line_;
  std::size_t number_ = 1;
  std::size_t total_ = 0;
  bool afterCr_ = false;
};

// The list file `path` read as a stream (a pipe or a device as well as a
// file) through PhotoListParser: besides the parser's refusals, a file that
// cannot be opened or read (platform/file_error.h) and a wait of more than
// kListWaitSeconds for the next bytes (75, naming the line).
std::vector<PhotoEntry> ReadPhotoListFile(const std::string& path, std::size_t entryLimit = kListEntryLimit);

}  // namespace tavolen::generation
