#pragma once
// SST (the shared strings, continued over CONTINUE records) and EXTSST (the
// index into it for fast lookup), read from and written to the globals.

#include <cstdint>
#include <vector>

#include "spreadsheet/xls/model/shared_strings.h"
#include "spreadsheet/xls/record_stream.h"

namespace tavolen::spreadsheet::xls {

// Reads the SST record and its CONTINUE records (`parts`: the data of each,
// SST first). Strings split over CONTINUE records repeat their flags byte at
// the split; compressed and UTF-16 characters, formatting runs and phonetic
// data are read. A table that ends early keeps the strings read so far;
// returns false when it is damaged beyond that.
bool ReadSst(const std::vector<Record>& parts, model::SharedStrings& out);

// Appends SST (with CONTINUE records as needed) and EXTSST; `streamPosition`
// is where the SST record will stand in the stream (EXTSST points into it).
void AppendSst(Bytes& out, const model::SharedStrings& strings, std::uint64_t streamPosition);

}  // namespace tavolen::spreadsheet::xls
