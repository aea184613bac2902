#pragma once
// Setup: the sheet's page setup (paper, scale, print order, header and footer
// margins, copies).

#include <cstdint>

#include "spreadsheet/document/page_setup.h"
#include "spreadsheet/xls/byte_io.h"
#include "spreadsheet/xls/substream_records.h"

namespace tavolen::spreadsheet::xls {

inline constexpr std::size_t kSetupSize = 34;
// grbit bits.
inline constexpr std::uint16_t kSetupLeftToRight = 0x0001;  // pages over, then down
inline constexpr std::uint16_t kSetupPortrait = 0x0002;
inline constexpr std::uint16_t kSetupNoPrinterData = 0x0004;  // fNoPls

// Sets or clears the page order bit of a Setup record's data; false when the
// data is too short to be a Setup record.
bool SetSetupOverThenDown(Bytes& data, bool overThenDown);
bool SetupOverThenDown(const Bytes& data);
// A Setup record for a sheet that has none: no printer data, portrait,
// 100 %, header and footer margins of 0.3 inch, one copy.
Bytes DefaultSetup();

// Sets a worksheet's page order in its Setup record. A sheet without one
// gets the default one with that order, before its column information
// (DefColWidth and ColInfo), where Setup belongs.
void SetSheetPageOrder(SheetRecords& records, bool overThenDown);

// The page setup a worksheet's records store (Setup, the four margins, the
// fit-to-page flag of WsBool); what a sheet lacks takes the application's
// defaults for a BIFF8 sheet (margins of 0.75 and 1 inch, A4, 100 %).
document::StoredPageSetup ReadSheetPageSetup(const SheetRecords& records);

// The manual breaks of HorizontalPageBreaks and VerticalPageBreaks.
document::PageBreaks ReadSheetPageBreaks(const SheetRecords& records);
// Replaces both records: a direction without breaks has none, a new record
// goes where the sheet's header records put it (after WsBool, before the
// header, footer, centring, margins and Setup). At most kMaxPageBreaks of
// each direction are kept, as the application holds no more.
inline constexpr std::size_t kMaxPageBreaks = 1026;
void WriteSheetPageBreaks(SheetRecords& records, const document::PageBreaks& breaks);

}  // namespace tavolen::spreadsheet::xls
