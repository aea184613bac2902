#include "generation/sheet_layout.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "core/decimal_text.h"
#include "core/app_error.h"

namespace tavolen::generation {

namespace {

// Points per centimetre for pictures and rows, width units per centimetre,
// and the height of one row in points.
constexpr double kPointsPerCm = 28.25;
constexpr double kWidthUnitsPerCm = 4.78;
constexpr double kRowPoints = 18;

[[noreturn]] void FailOverflow() { throw AppError(error_code::kOverflow, "オーバーフローしました。"); }
[[noreturn]] void FailDivisionByZero() { throw AppError(error_code::kDivisionByZero, "0 で除算しました。"); }

// A floating result that is infinite or NaN is an overflow.
double Finite(double value) {
  if (!std::isfinite(value)) FailOverflow();
  return value;
}

double Mul(double a, double b) { return Finite(a * b); }
double Add(double a, double b) { return Finite(a + b); }
double Div(double a, double b) {
  if (b == 0) FailDivisionByZero();
  return Finite(a / b);
}

std::int32_t Add32(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_add_overflow(a, b, &r)) FailOverflow();
  return r;
}
std::int32_t Sub32(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_sub_overflow(a, b, &r)) FailOverflow();
  return r;
}
std::int32_t Mul32(std::int32_t a, std::int32_t b) {
  std::int32_t r;
  if (__builtin_mul_overflow(a, b, &r)) FailOverflow();
  return r;
}
std::int32_t Rem32(std::int32_t a, std::int32_t b) {
  if (b == 0) FailDivisionByZero();
  if (b == -1) return 0;  // INT32_MIN % -1 traps in C++; the remainder is 0
  return a % b;
}

// Nearest whole number, exact halves to the even neighbour, independent of
// the current floating rounding mode.
double RoundHalfEven(double value) {
  double whole = std::floor(value);
  double fraction = value - whole;  // exact for every finite double
  if (fraction > 0.5 || (fraction == 0.5 && std::fmod(whole, 2.0) != 0)) whole += 1;
  return whole;
}

// Floating value to 32-bit: rounded half to even, overflow outside the range.
std::int32_t ToInt32(double value) {
  double r = RoundHalfEven(Finite(value));
  if (r < -2147483648.0 || r > 2147483647.0) FailOverflow();
  return static_cast<std::int32_t>(r);
}

std::string Cell(const char* column, std::int32_t row) { return column + NumberText(row); }

}  // namespace

std::string NumberText(std::int32_t value) { return std::to_string(value); }

std::string NumberText(double value) { return DecimalText(value); }

ColumnWidths LayoutColumns(double imageWidthCm, double commentWidthCm) {
  ColumnWidths widths;
  widths.narrowColumns = kNarrowColumns;
  widths.narrowWidth = kNarrowColumnWidth;
  widths.pictureColumnWidth = Add(std::floor(Mul(imageWidthCm, kWidthUnitsPerCm)), 1);
  widths.commentColumnWidth = Add(std::floor(Mul(commentWidthCm, kWidthUnitsPerCm)), 1);
  return widths;
}

std::int32_t RowsPerImage(double imageHeightCm) {
  double rows = Div(Mul(imageHeightCm, kPointsPerCm), kRowPoints);
  return ToInt32(Add(RoundHalfEven(rows), 1));
}

RowRange LayoutRows(std::int32_t imageCount, std::uint8_t imagesPerPage, std::int32_t rowsPerImage) {
  double quotient = Div(imageCount, imagesPerPage);
  double bands = Add(std::floor(Add(quotient, quotient)), 1);
  double rowsPerGroup = Mul32(imagesPerPage, rowsPerImage);
  RowRange range;
  range.rowCount = Mul(bands, rowsPerGroup);
  range.address = "1:" + NumberText(range.rowCount);
  range.rowHeight = kRowHeight;
  return range;
}

PictureSize LayoutPicture(double imageHeightCm, double imageWidthCm) {
  PictureSize size;
  size.height = std::floor(Mul(imageHeightCm, kPointsPerCm));
  size.width = std::floor(Mul(imageWidthCm, kPointsPerCm));
  return size;
}

PictureFit FitPicture(const PictureSize& box, double proportion) {
  PictureFit fit{box.height, box.width, 0, 0};
  if (!box.keepAspectRatio || !std::isfinite(proportion) || !(proportion > 0) || !(box.height > 0) ||
      !(box.width > 0)) {
    return fit;
  }
  if (box.width / box.height > proportion) {
    fit.width = box.height * proportion;  // as high as the box, narrower
  } else {
    fit.height = box.width / proportion;  // as wide as the box, lower
  }
  fit.left = (box.width - fit.width) / 2;
  fit.top = (box.height - fit.height) / 2;
  return fit;
}

ImagePlacement PlaceImage(std::int32_t index, BlockSlot slot, std::uint8_t imageGapRows,
                          std::uint8_t pageGapRows, std::uint8_t imagesPerPage, std::int32_t rowsPerImage) {
  const std::int32_t i = index;
  const std::int32_t k = imagesPerPage;
  const std::int32_t G = imageGapRows;
  const std::int32_t P = pageGapRows;
  const std::int32_t R = rowsPerImage;
  BlockSlot b = slot;
  ImagePlacement placement;

  // Group counter: odd groups go left, even groups right.
  placement.groupCounter = ToInt32(std::floor(Div(Add32(k, i), k)));
  const bool left = placement.groupCounter % 2 != 0;
  placement.block = left ? Block::kLeft : Block::kRight;
  const char* pictureColumn = left ? "B" : "G";
  const char* commentColumn = left ? "D" : "I";

  // Top row: band offset, then the slot's rows plus the image gap, then the page gap.
  double bandRows = Mul(std::floor(Div(i, 2 * k)), P);
  std::int32_t slotRows = Add32(Mul32(b, R), G);
  placement.topRow = ToInt32(Add(Add(bandRows, slotRows), P));
  const std::int32_t a = placement.topRow;

  // The first photograph of a group carries the group's number just above it.
  if (Rem32(i, k) == 0) {
    placement.hasPageLabel = true;
    placement.pageLabelCell = Cell(commentColumn, Sub32(a, 1));
    placement.pageLabelText = kPageLabelPrefix + NumberText(Add(std::floor(Div(i, k)), 1));
  }

  placement.anchorCell = Cell(pictureColumn, a);

  // After the last photograph of a left group the right group starts at the
  // same slot as the left one did.
  if (left && Rem32(Add32(i, 1), k) == 0) b = Sub32(b, k);

  const std::int32_t e = Sub32(Sub32(Add32(a, R), G), 1);
  placement.ruledRangeD = Cell("D", a) + Cell(":D", e);
  placement.ruledRangeI = Cell("I", a) + Cell(":I", e);

  placement.nextSlot = Add32(b, 1);
  return placement;
}

}  // namespace tavolen::generation
