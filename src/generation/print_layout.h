#pragma once
// How the ledger prints: the manual page breaks the run sets so that every
// group of photographs starts a page with its page label on top, no break
// falls inside a photograph or its comment rows, and a group taller than a
// page goes on over pages that each start with a photograph; and the number
// of printed pages that gives.
//
// Pure arithmetic over the sheet layout (every row of the ledger is
// kRowHeight points high) and the template's page setup (paper, margins,
// scaling) and column widths in points. A page takes as many whole rows as
// its printable height (the paper less the top and bottom margins, which
// hold the header and the footer) at the print scale; a page break that
// would fall there by itself anyway is not written, so a ledger whose groups
// fill their pages exactly keeps the template's breaks as they were.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "generation/sheet_layout.h"
#include "settings/settings.h"
#include "spreadsheet/application.h"

namespace tavolen::generation {

// The ledger's rows, as the sheet layout lays them out.
struct LedgerRows {
  std::int32_t imageCount = 0;      // n
  std::uint8_t imagesPerPage = 0;   // k
  std::uint8_t pageGapRows = 0;     // P
  std::uint8_t imageGapRows = 0;    // G
  std::int32_t rowsPerImage = 0;    // R
  double pictureHeight = 0;         // points
};

// The widths of columns A to J in points.
using LedgerColumns = std::array<double, 10>;

// The template's own manual breaks: the first row (column) of a page, from 1.
struct TemplateBreaks {
  std::vector<std::int32_t> rows;
  std::vector<std::int32_t> columns;
};

struct PrintPlan {
  // The sheet's manual breaks after the run: the first row (column) of a
  // page, from 1, ascending.
  std::vector<std::int32_t> rowBreaks;
  std::vector<std::int32_t> columnBreaks;
  // Printed pages: pages of rows times pages of columns.
  std::int32_t rowPages = 0;
  std::int32_t columnPages = 0;
  std::int32_t pages = 0;
};

// The first column of the right block (F), from 1: the only place where a
// column break falls between the two groups of a band.
inline constexpr std::int32_t kRightBlockColumn = 6;
// The manual breaks a sheet holds in each direction at most.
inline constexpr std::size_t kMaxManualBreaks = 1026;

// The plan for the ledger on the template's pages. The template's row breaks
// are kept where they fall between groups (above the first page label, or in
// the rows between a group's last photograph and the next group's label) and
// dropped where they fall inside a group or below the last one; its column
// breaks are kept before column F and right of column J, and dropped inside
// a block. A ledger with no photographs plans no pages.
PrintPlan PlanPrint(const LedgerRows& rows, const spreadsheet::PageSetupValues& page, const LedgerColumns& columns,
                    const TemplateBreaks& templateBreaks);

// The print scale in percent: the template's zoom, or when it fits the
// sheet to pages, what fits columns A to J on that many pages across (never
// above 100 %; the pages down are left to the manual breaks).
double PrintScale(const spreadsheet::PageSetupValues& page, const LedgerColumns& columns);

// The ledger's rows for n photographs with these settings (AppError 6 or 11
// as the sheet layout gives them).
LedgerRows LedgerRowsFor(const settings::SettingsRecord& settings, std::int32_t imageCount);

// The column widths of the sheet layout on the active sheet, in the order
// the run has always set them.
void SetLedgerColumnWidths(const spreadsheet::Application& excel, const ColumnWidths& widths);

// What the plan needs of the sheet: its page setup, its columns A to J in
// points and its manual breaks, read from the active sheet.
struct SheetPrintFrame {
  spreadsheet::PageSetupValues page;
  LedgerColumns columns{};
  TemplateBreaks breaks;
};
SheetPrintFrame ReadPrintFrame(const spreadsheet::Application& excel);

// Sets the plan's breaks on the active sheet; a sheet whose breaks already
// are the plan's is left as it is.
void ApplyPrintPlan(const spreadsheet::Application& excel, const PrintPlan& plan, const TemplateBreaks& now);

// The frame of the template's Sheet1 with the settings' column widths, read
// by an engine of its own that opens the template and saves nothing.
SheetPrintFrame TemplatePrintFrame(const std::string& templatePath, const settings::SettingsRecord& settings);

}  // namespace tavolen::generation
