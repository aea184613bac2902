#pragma once
// What both formats share about printing a sheet: the paper a size code
// names, and inches turned into points.

#include <cstdint>
#include <vector>

#include "spreadsheet/application.h"

namespace tavolen::spreadsheet::document {

inline constexpr double kPointsPerInch = 72.0;

// The paper of a size code as the spreadsheet application numbers them
// (1 Letter, 5 Legal, 8 A3, 9 A4, 11 A5, 12 B4, 13 B5, ...), in points,
// portrait. A code it does not know, and 0 (no printer data), is A4.
struct PaperPoints {
  double width = 0;
  double height = 0;
};
PaperPoints PaperOfSizeCode(int code);

// The page setup values of a sheet from what its file stores: the paper's
// size code and whether it lies portrait, margins in inches, the scale and
// the fit to pages.
struct StoredPageSetup {
  int paperSize = 9;
  bool portrait = true;
  double leftInches = 0.7, rightInches = 0.7, topInches = 0.75, bottomInches = 0.75;
  double headerInches = 0.3, footerInches = 0.3;
  int scale = 100;
  bool fitToPage = false;
  int fitWidth = 1, fitHeight = 1;
};
PageSetupValues PageSetupOf(const StoredPageSetup& stored);

// A sheet's manual page breaks: the first row and the first column (from 0)
// of a new page, each list ascending and without repeats.
struct PageBreaks {
  std::vector<std::uint32_t> rows;
  std::vector<std::uint32_t> columns;
  bool operator==(const PageBreaks&) const = default;
};

}  // namespace tavolen::spreadsheet::document
