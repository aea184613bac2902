#pragma once
// One sheet of a workbook as the program edits it. Records the program has
// no business with stay as they were read (raw), in their order; the parts it
// edits are held in fields:
//   - column formats and widths (ColInfo), one entry per column,
//   - rows (Row records) with their cells, ordered by row and column,
//   - merged areas.
// The cell table's index (Index, DBCell) and Dimensions are recomputed when
// the sheet is written.

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "spreadsheet/document/cell_area.h"
#include "spreadsheet/xls/substream_records.h"

namespace tavolen::spreadsheet::xls::model {

inline constexpr std::uint32_t kRowCount = document::kBiff8Sheet.rows;
inline constexpr std::uint16_t kColumnCount = document::kBiff8Sheet.columns;

using RawRecord = xls::RawRecord;
using document::CellRect;

struct ColumnInfo {
  bool present = false;
  std::uint16_t width = 0;  // stored width, 1/256 of a character
  std::uint16_t xf = 15;
  std::uint16_t flags = 0;  // fHidden 0x1, fUserSet 0x2, fBestFit 0x4, outline level ...
};

// A cell record with whatever follows it and belongs to it (the String of a
// formula's text result, shared-formula, array or table records).
struct Cell {
  std::uint16_t col = 0;
  std::uint16_t type = 0;           // record type: Blank, LabelSst, Number, Formula, Rk, ...
  std::vector<std::uint8_t> data;   // the record's data; rw, col and ixfe in its first 6 bytes
  std::vector<RawRecord> trailing;  // records that belong to this cell

  std::uint16_t xf() const { return static_cast<std::uint16_t>(data[4] | (data[5] << 8)); }
  void setXf(std::uint16_t xf) {
    data[4] = static_cast<std::uint8_t>(xf);
    data[5] = static_cast<std::uint8_t>(xf >> 8);
  }
};

struct Row {
  bool hasRecord = false;
  std::uint16_t heightTwips = 255;  // miyRw
  std::uint16_t flags = 0x0100;     // outline level, fCollapsed, fDyZero, fUnsynced, fGhostDirty, reserved 1
  std::uint16_t xfWord = 0x000F;    // ixfe (12 bits), fExAsc, fExDes, fPhonetic
  std::uint16_t unused = 0;         // the record's unused1 word, kept
  std::vector<Cell> cells;          // ordered by column

  static constexpr std::uint16_t kDyZero = 0x0020;
  static constexpr std::uint16_t kUnsynced = 0x0040;
  static constexpr std::uint16_t kGhostDirty = 0x0080;
  bool hasFormat() const { return (flags & kGhostDirty) != 0; }
  std::uint16_t xf() const { return xfWord & 0x0FFF; }

  Cell* Find(std::uint16_t col);
  // The cell at `col`, placed in column order; created empty (type 0) when missing.
  Cell& At(std::uint16_t col, bool& created);
};

class Sheet {
 public:
  std::string name;                  // UTF-8
  std::uint8_t sheetType = 0;        // BoundSheet8 dt: 0 worksheet, 1 macro, 2 chart, 6 VBA
  std::uint8_t visibility = 0;       // BoundSheet8 hsState

  // A substream the program does not model (chart, macro and dialog sheets)
  // or a worksheet nothing changed: written back as read, with its Index
  // record's stream positions moved.
  bool modeled = false;
  bool modified = false;
  std::vector<std::uint8_t> original;  // the whole substream, BOF to EOF
  std::uint32_t originalPosition = 0;  // where it stood in the stream

  // Modeled worksheets.
  RawRecord bof;
  xls::SheetRecords records;       // between BOF and EOF, kept as read, with the written records' places
  std::array<ColumnInfo, kColumnCount> columns{};
  std::map<std::uint32_t, Row> rows;
  std::vector<CellRect> merged;    // merged areas
  RawRecord eof;
  std::uint16_t defaultRowTwips = 255;

  // Where a cell of `row` at `col` that has no record of its own takes its format from.
  std::uint16_t InheritedXf(const Row& row, std::uint16_t col, std::uint16_t defaultXf) const;
};

}  // namespace tavolen::spreadsheet::xls::model
