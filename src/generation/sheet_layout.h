#pragma once
// Sheet layout: every column width, row range, cell address, cell text and
// picture size that a generation run writes into the workbook, computed from
// the layout settings and the number of photographs.
//
// The sheet has ten columns, A to J: picture columns B and G, each followed
// one narrow column further on by a comment column (D and I); A, C, E, F, H
// and J are narrow spacers. Photographs are cut into groups ("pages") of
// ImagesPerPage; groups alternate between the left block (B/D) and the right
// block (G/I), two groups side by side in one band of rows.
//
// Pure arithmetic: nothing here touches a file, a window or a spreadsheet.
// The arithmetic is exactly the sheet's historical one, so that workbooks
// come out row for row as they always did:
//   - products and quotients are IEEE 754 double operations, in the order
//     written in each function;
//   - floor goes toward minus infinity, rounding goes half to even;
//   - 32-bit integer steps are checked: leaving the range throws AppError 6;
//   - a floating division by zero throws AppError 11; a floating overflow or
//     an invalid (NaN) result throws AppError 6.
// Row numbers are produced as computed, including 0, negative rows ("D-1") and
// reversed ranges ("D5:D3"); the spreadsheet decides whether it takes them.

#include <cstdint>
#include <string>

namespace tavolen::generation {

// The running slot counter of one walk over the photographs: 0 before the
// first photograph; each placement returns the value for the next one.
using BlockSlot = std::int32_t;

// Column widths (spreadsheet width units, whole-valued doubles).
struct ColumnWidths {
  std::string narrowColumns;   // "A:A,C:C,E:E,F:F,H:H,J:J"
  double narrowWidth = 0;      // 2
  double pictureColumnWidth = 0;  // for "B:B" and "G:G"
  double commentColumnWidth = 0;  // for "D:D" and "I:I"
};

// The rows that get the common height.
struct RowRange {
  double rowCount = 0;       // N, whole-valued
  std::string address;       // "1:" followed by N
  double rowHeight = 0;      // 18 points
};

// Size of every picture, in points (whole-valued).
struct PictureSize {
  double height = 0;
  double width = 0;
  // The box above is the most a picture takes, at its own proportions
  // (縦横比を保つ); off, the picture takes both sizes.
  bool keepAspectRatio = false;
};

// Where a picture of width:height `proportion` (upright) is drawn in `box`:
// with keepAspectRatio, the largest picture of that proportion that fits the
// box, centred in it (left and top: its corner from the box's, points);
// otherwise, and for a proportion that is not a positive finite number, the
// box itself.
struct PictureFit {
  double height = 0;
  double width = 0;
  double left = 0;
  double top = 0;
};
PictureFit FitPicture(const PictureSize& box, double proportion);

enum class Block { kLeft, kRight };

// Where photograph i goes, and the slot counter for the next photograph.
struct ImagePlacement {
  std::int32_t groupCounter = 0;  // rc: 1 + i div k; odd means the left block
  Block block = Block::kLeft;
  std::int32_t topRow = 0;        // a
  std::string anchorCell;         // picture column letter and a: the picture goes there
  bool hasPageLabel = false;      // only the first photograph of a group
  std::string pageLabelCell;      // comment column letter and a - 1
  std::string pageLabelText;      // "Ｎｏ．" and the group number
  std::string ruledRangeD;        // "D" a ":D" e, with e = a + R - G - 1
  std::string ruledRangeI;        // "I" a ":I" e
  BlockSlot nextSlot = 0;         // the BlockSlot to pass with photograph i + 1
};

// The computed geometry of one sheet. A run fills it step by step, each part
// just before it is written.
struct SheetLayout {
  ColumnWidths columns;
  std::int32_t RowsPerImage = 0;
  RowRange rows;
  PictureSize picture;
};

// The narrow spacer columns and their width.
inline constexpr const char* kNarrowColumns = "A:A,C:C,E:E,F:F,H:H,J:J";
inline constexpr double kNarrowColumnWidth = 2;
// Every row of the row range gets this height (points).
inline constexpr double kRowHeight = 18;
// The page label: this text followed by the group number.
inline constexpr const char* kPageLabelPrefix = "Ｎｏ．";

// Column widths from the picture width W and the comment width C (cm):
// floor(W × 4.78) + 1 and floor(C × 4.78) + 1.
ColumnWidths LayoutColumns(double imageWidthCm, double commentWidthCm);

// Rows from one photograph to the next in a group, from the picture height H
// (cm): round-half-even(H × 28.25 / 18) + 1, converted to 32-bit.
std::int32_t RowsPerImage(double imageHeightCm);

// The row range for n photographs, k per group, R rows per photograph:
// N = (floor(n/k + n/k) + 1) × (k × R). Throws 11 for k = 0 (the first
// division by k of a run).
RowRange LayoutRows(std::int32_t imageCount, std::uint8_t imagesPerPage, std::int32_t rowsPerImage);

// Picture size in points: floor(H × 28.25) by floor(W × 28.25).
PictureSize LayoutPicture(double imageHeightCm, double imageWidthCm);

// Placement of photograph `index` (0-based) given the current slot counter.
ImagePlacement PlaceImage(std::int32_t index, BlockSlot slot, std::uint8_t imageGapRows,
                          std::uint8_t pageGapRows, std::uint8_t imagesPerPage, std::int32_t rowsPerImage);

// The plain decimal text of a number: digits, a leading "-" when negative, no
// grouping; a whole value below 1e15 prints without a decimal point or
// exponent (-0 prints as "0").
std::string NumberText(double value);
std::string NumberText(std::int32_t value);

}  // namespace tavolen::generation
