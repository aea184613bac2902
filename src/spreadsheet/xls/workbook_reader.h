#pragma once
// Reading .xls workbooks (BIFF8 in a compound file) into the BIFF8 workbook model (model/).
// Every length, count and position in the file is checked before use; a file
// that is no BIFF8 workbook or is damaged fails with AppError 1004 naming the
// file and saying what is wrong.

#include <cstddef>
#include <memory>
#include <string>

#include "spreadsheet/cfb/compound_file.h"
#include "spreadsheet/xls/model/workbook.h"
#include "spreadsheet/xls/byte_io.h"

namespace tavolen::spreadsheet::xls {

// The name of the compound file's workbook stream ("Workbook", in any case).
// Fails (1004) when there is none; an Excel 5.0/95 "Book" stream says so.
std::string WorkbookStreamName(const cfb::CompoundFileReader& file);

// Parses the workbook stream's bytes.
std::unique_ptr<model::Workbook> ReadWorkbookStream(const Bytes& stream, const std::string& displayName);

// Opens the file and parses its workbook stream.
std::unique_ptr<model::Workbook> ReadWorkbook(const cfb::CompoundFileReader& file);

// The whole parse, from a file or from bytes in memory (for fuzzing): the
// container, the workbook stream and the summary properties.
std::unique_ptr<model::Workbook> ParseWorkbookFile(const std::string& path);
std::unique_ptr<model::Workbook> ParseWorkbookBuffer(const void* data, std::size_t size);

}  // namespace tavolen::spreadsheet::xls
