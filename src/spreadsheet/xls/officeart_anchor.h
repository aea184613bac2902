#pragma once
// Where a picture sits on a sheet: the OfficeArtClientAnchorSheet of its
// shape. Corners are cells with offsets, dx in 1/1024 of the cell's column
// width and dy in 1/256 of its row height, both measured in the whole pixels
// in which the spreadsheet application draws the sheet at 96 dpi.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace tavolen::spreadsheet::xls::officeart {

inline constexpr int kLastColumn = 255;
inline constexpr int kLastRow = 65535;

struct ClientAnchor {
  // fMove/fSize bits: 2 = moves with its cells, keeps its size.
  std::uint16_t flags = 2;
  std::uint16_t colL = 0, dxL = 0, rwT = 0, dyT = 0;
  std::uint16_t colR = 0, dxR = 0, rwB = 0, dyB = 0;
  bool operator==(const ClientAnchor&) const = default;
};

// The 18 bytes of an OfficeArtClientAnchor record's data, as stored.
constexpr std::size_t kAnchorBytes = 18;
ClientAnchor ReadAnchor(const std::uint8_t* p);
void PutAnchor(std::uint8_t* p, const ClientAnchor& a);

// Points to pixels at 96 dpi (exact, not rounded).
inline double PointsToPixels(double points) { return points * 96.0 / 72.0; }

// A row height in twips as the application draws it: whole pixels.
int RowHeightPx(int twips);

// The anchor of a picture whose top-left corner is the top-left corner of
// cell (col, row) (0-based) and that is widthPt x heightPt points. The
// callbacks give each column's and row's drawn size in whole pixels; hidden
// (0-pixel) columns and rows are stepped over. A picture that runs past the
// last column or row ends at the sheet's edge. Negative sizes count as 0.
// `leftPt` and `topPt` move the corner right of and below the cell's.
ClientAnchor AnchorPicture(int col, int row, double widthPt, double heightPt,
                           const std::function<int(int col)>& columnPx, const std::function<int(int row)>& rowPx,
                           double leftPt = 0, double topPt = 0);

// The anchor of a shape whose top-left corner lies xPx, yPx pixels from the
// sheet's top-left corner and that is wPx x hPx pixels, over the same
// callbacks.
ClientAnchor AnchorAt(double xPx, double yPx, double wPx, double hPx, const std::function<int(int col)>& columnPx,
                      const std::function<int(int row)>& rowPx);

// Where an anchor's corners lie, in pixels from the sheet's top-left corner,
// over the callbacks: left, top, right, bottom.
struct PixelRect {
  double left = 0, top = 0, right = 0, bottom = 0;
};
PixelRect AnchorRect(const ClientAnchor& a, const std::function<int(int col)>& columnPx,
                     const std::function<int(int row)>& rowPx);

}  // namespace tavolen::spreadsheet::xls::officeart
