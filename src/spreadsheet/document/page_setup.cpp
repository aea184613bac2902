#include "spreadsheet/document/page_setup.h"

#include <algorithm>

namespace tavolen::spreadsheet::document {
namespace {

constexpr double kPointsPerMm = kPointsPerInch / 25.4;

}  // namespace

PaperPoints PaperOfSizeCode(int code) {
  struct Paper {
    int code;
    double width, height;  // points
  };
  static const Paper kPapers[] = {
      {1, 612, 792},                                // Letter
      {3, 792, 1224},                               // Tabloid
      {5, 612, 1008},                               // Legal
      {7, 522, 756},                                // Executive
      {8, 297 * kPointsPerMm, 420 * kPointsPerMm},  // A3
      {9, 210 * kPointsPerMm, 297 * kPointsPerMm},  // A4
      {11, 148 * kPointsPerMm, 210 * kPointsPerMm}, // A5
      {12, 257 * kPointsPerMm, 364 * kPointsPerMm}, // B4 (JIS)
      {13, 182 * kPointsPerMm, 257 * kPointsPerMm}, // B5 (JIS)
  };
  for (const Paper& p : kPapers) {
    if (p.code == code) return {p.width, p.height};
  }
  return {210 * kPointsPerMm, 297 * kPointsPerMm};
}

PageSetupValues PageSetupOf(const StoredPageSetup& s) {
  PageSetupValues v;
  const PaperPoints paper = PaperOfSizeCode(s.paperSize);
  v.paperWidth = s.portrait ? paper.width : paper.height;
  v.paperHeight = s.portrait ? paper.height : paper.width;
  v.leftMargin = s.leftInches * kPointsPerInch;
  v.rightMargin = s.rightInches * kPointsPerInch;
  v.topMargin = s.topInches * kPointsPerInch;
  v.bottomMargin = s.bottomInches * kPointsPerInch;
  v.headerMargin = s.headerInches * kPointsPerInch;
  v.footerMargin = s.footerInches * kPointsPerInch;
  // The application takes 10 to 400 %.
  v.zoom = std::clamp(s.scale <= 0 ? 100 : s.scale, 10, 400);
  v.fitToPages = s.fitToPage;
  v.fitToPagesWide = std::max(s.fitWidth, 0);
  v.fitToPagesTall = std::max(s.fitHeight, 0);
  return v;
}

}  // namespace tavolen::spreadsheet::document
