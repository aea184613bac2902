#pragma once
// The image list with its captions as a text file (UTF-8), one photograph a
// line: its path, then each caption line after a TAB
//   PHOTO<TAB>line 1<TAB>line 2…
// A TAB ends the path; a line without one is a photograph without caption.
// "リストを保存" / "リストを開く" write and read it, and the batch command's
// --list reads the same lines.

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

// One line of a list (without its line end) as an entry: the path up to the
// first TAB, the caption lines after it, cleaned and trimmed (captions.h). A
// byte order mark before the path is the caller's to remove.
PhotoEntry ParsePhotoListLine(std::string_view line);

// The line of an entry, without its line end. A path holding a TAB, a CR or
// an LF cannot be written: AppError 5 naming it.
std::string PhotoListLine(const PhotoEntry& entry);

// A whole list file's text: a byte order mark at the start dropped, lines
// ended by LF, CR LF or CR, blank lines skipped.
std::vector<PhotoEntry> ParsePhotoList(std::string_view text);

// The text of a list file: every entry's line followed by LF.
std::string PhotoListText(const std::vector<PhotoEntry>& entries);

}  // namespace tavolen::generation
