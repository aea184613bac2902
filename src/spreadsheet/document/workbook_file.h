#pragma once
// What both file formats do alike with their file: saving it in place, and
// the refusal of a cell format the file has no room for.

#include <cstdio>
#include <functional>
#include <string>

namespace tavolen::spreadsheet::document {

// Writes the workbook to `path` through platform::ReplaceFile (`write`
// fills the temporary file beside it): a symbolic link keeps pointing at the
// file it names, which is the one replaced, and the file keeps its
// permissions. On any failure `path` is left as it was, no temporary file
// stays, and AppError 1004 names the file and says why (out of memory stays
// std::bad_alloc).
void SaveInPlace(const std::string& path, const std::function<void(std::FILE* file)>& write);

// AppError 1004: the workbook holds as many cell formats as it can.
[[noreturn]] void RefuseTooManyCellFormats();

}  // namespace tavolen::spreadsheet::document
