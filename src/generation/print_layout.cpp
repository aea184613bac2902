#include "generation/print_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "generation/generation_run.h"
#include "generation/sheet_layout.h"
#include "spreadsheet/document/a1_reference.h"
#include "spreadsheet/engine/workbook_engine.h"

namespace tavolen::generation {
namespace {

// A page holds rows up to its height; a break that the reader would put in
// by itself is trusted only with a point to spare either way.
constexpr double kSlack = 0.01;
constexpr double kSure = 1.0;

// Columns (from 0) that hold something of the ledger: the pictures of both
// blocks, and the comment columns, which are ruled for every photograph.
constexpr std::size_t kLeftPicture = 1, kLeftComment = 3, kRightPicture = 6, kRightComment = 8;

struct Photo {
  std::int64_t top = 0, last = 0;  // its picture and comment rows
  bool right = false;              // a photograph of the right group beside it
};

struct Band {
  std::int64_t first = 0;  // the group label's row
  std::int64_t last = 0;   // the last row of its last photograph
  std::vector<Photo> photos;  // the left group's places, in order
};

std::vector<Band> Bands(const LedgerRows& r) {
  std::vector<Band> bands;
  const std::int64_t n = r.imageCount, k = r.imagesPerPage, P = r.pageGapRows, G = r.imageGapRows,
                     R = r.rowsPerImage;
  if (n <= 0 || k <= 0 || R <= 0) return bands;
  // A photograph covers its picture and its comment rows.
  const std::int64_t pictureRows = static_cast<std::int64_t>(std::ceil(r.pictureHeight / kRowHeight - 1e-9));
  const std::int64_t span = std::max<std::int64_t>({pictureRows, R - G, 1});
  for (std::int64_t q = 0; 2 * q * k < n; ++q) {
    Band b;
    const std::int64_t left = std::min(k, n - 2 * q * k);
    const std::int64_t right = std::clamp<std::int64_t>(n - 2 * q * k - k, 0, k);
    const std::int64_t top = (q + 1) * P + q * k * R + G;
    b.first = top - 1;
    for (std::int64_t j = 0; j < left; ++j) b.photos.push_back({top + j * R, top + j * R + span - 1, j < right});
    b.last = b.photos.back().last;
    bands.push_back(std::move(b));
  }
  return bands;
}

double Sum(const LedgerColumns& c, std::size_t from, std::size_t to) {
  return std::accumulate(c.begin() + static_cast<long>(from), c.begin() + static_cast<long>(to), 0.0);
}

// The pages across: columns [from, to) from 0, as the manual breaks and then
// the page's width cut them (a reader breaks between columns only).
std::vector<std::pair<std::size_t, std::size_t>> PagesAcross(const LedgerColumns& c,
                                                             const std::vector<std::int32_t>& breaks, double width) {
  std::vector<std::pair<std::size_t, std::size_t>> pages;
  std::size_t from = 0;
  double used = 0;
  for (std::size_t i = 0; i < c.size(); ++i) {
    const bool manual = std::find(breaks.begin(), breaks.end(), static_cast<std::int32_t>(i + 1)) != breaks.end();
    if (i > from && (manual || used + c[i] > width + kSlack)) {
      pages.emplace_back(from, i);
      from = i;
      used = 0;
    }
    used += c[i];
  }
  pages.emplace_back(from, c.size());
  return pages;
}

}  // namespace

double PrintScale(const spreadsheet::PageSetupValues& page, const LedgerColumns& columns) {
  if (!page.fitToPages) return page.zoom;
  const double width = page.paperWidth - page.leftMargin - page.rightMargin;
  const double total = Sum(columns, 0, columns.size());
  if (page.fitToPagesWide <= 0 || total <= 0 || width <= 0) return 100;
  return std::clamp(std::floor(100.0 * page.fitToPagesWide * width / total), 10.0, 100.0);
}

PrintPlan PlanPrint(const LedgerRows& rows, const spreadsheet::PageSetupValues& page, const LedgerColumns& columns,
                    const TemplateBreaks& templateBreaks) {
  PrintPlan plan;
  const std::vector<Band> bands = Bands(rows);
  if (bands.empty()) {
    plan.rowBreaks = templateBreaks.rows;
    plan.columnBreaks = templateBreaks.columns;
    return plan;
  }
  const double scale = PrintScale(page, columns) / 100.0;
  const double height = std::max(page.paperHeight - page.topMargin - page.bottomMargin, kRowHeight) / scale;
  const double width = std::max(page.paperWidth - page.leftMargin - page.rightMargin, 1.0) / scale;
  const std::int64_t perPage =
      std::max<std::int64_t>(1, static_cast<std::int64_t>(std::floor(height / kRowHeight + kSlack)));
  const auto fits = [&](std::int64_t from, std::int64_t to) { return (to - from + 1) * kRowHeight <= height + kSlack; };

  // Columns: the two blocks side by side when they fit, else a break before F.
  for (std::int32_t c : templateBreaks.columns) {
    if (c == kRightBlockColumn || c > static_cast<std::int32_t>(columns.size())) plan.columnBreaks.push_back(c);
  }
  if (Sum(columns, 0, columns.size()) > width + kSlack) plan.columnBreaks.push_back(kRightBlockColumn);
  std::sort(plan.columnBreaks.begin(), plan.columnBreaks.end());
  plan.columnBreaks.erase(std::unique(plan.columnBreaks.begin(), plan.columnBreaks.end()), plan.columnBreaks.end());
  const auto across = PagesAcross(columns, plan.columnBreaks, width);
  plan.columnPages = static_cast<std::int32_t>(across.size());

  // Rows: where each page should start. The template's breaks between
  // groups stay.
  std::vector<std::int64_t> kept;
  for (std::int32_t r : templateBreaks.rows) {
    bool between = r > 1 && r <= bands.front().first;
    for (std::size_t q = 0; q + 1 < bands.size(); ++q) {
      if (r > bands[q].last && r <= bands[q + 1].first) between = true;
    }
    if (between) kept.push_back(r);
  }
  std::vector<std::int64_t> starts = kept;
  for (std::size_t q = 0; q < bands.size(); ++q) {
    const Band& b = bands[q];
    std::int64_t start = 1;
    if (q == 0) {
      for (std::int64_t s : kept) {
        if (s <= b.first) start = std::max(start, s);
      }
    } else {
      start = b.first;
      starts.push_back(start);
    }
    // A group taller than the page goes on over the next page, which starts
    // right after the photograph before (its gap rows above the next one).
    for (std::size_t j = 1; j < b.photos.size(); ++j) {
      if (!fits(start, b.photos[j].last)) {
        start = std::min(b.photos[j - 1].last + 1, b.photos[j].top);
        starts.push_back(start);
      }
    }
  }
  std::sort(starts.begin(), starts.end());
  starts.erase(std::unique(starts.begin(), starts.end()), starts.end());

  // The pages the reader makes: from each page start, perPage rows at most.
  // A page prints when something of the ledger is on it: a group's rows
  // (its label, pictures and ruled comment rows) in one of its columns.
  const std::int64_t lastRow = bands.back().last;
  const auto pagesOf = [&](std::int64_t from, std::int64_t to) {
    std::array<bool, 10> used{};
    if (from == 1 && to < bands.front().first) used.fill(true);  // the template's own rows above the ledger
    // The bands lie in row order: from the first one not ending above `from`.
    const auto first = std::partition_point(bands.begin(), bands.end(), [&](const Band& b) { return b.last < from; });
    for (auto it = first; it != bands.end() && it->first <= to; ++it) {
      const Band& b = *it;
      used[kLeftComment] = used[kRightComment] = true;
      for (const Photo& p : b.photos) {
        if (p.top > to || p.last < from) continue;
        used[kLeftPicture] = true;
        if (p.right) used[kRightPicture] = true;
      }
    }
    std::int32_t pages = 0;
    for (const auto& [c1, c2] : across) {
      bool any = false;
      for (std::size_t c = c1; c < c2; ++c) any = any || used[c];
      if (any) ++pages;
    }
    return pages;
  };
  std::int64_t current = 1;
  std::vector<std::int64_t> ends(starts.begin(), starts.end());
  ends.push_back(lastRow + 1);
  for (std::int64_t next : ends) {
    for (std::int64_t s = current; s < next;) {
      const std::int64_t e = std::min(s + perPage, next);
      const std::int32_t here = pagesOf(s, e - 1);
      if (here > 0) ++plan.rowPages;
      plan.pages += here;
      s = e;
    }
    if (next > lastRow) break;
    // Not written when the reader breaks there by itself, a template's
    // break excepted.
    const std::int64_t before = next - current;
    const bool byItself = before % perPage == 0 && perPage * kRowHeight <= height - kSure &&
                          (perPage + 1) * kRowHeight > height + kSure;
    const bool theTemplates = std::find(kept.begin(), kept.end(), next) != kept.end();
    if ((!byItself || theTemplates) && plan.rowBreaks.size() < kMaxManualBreaks) {
      plan.rowBreaks.push_back(static_cast<std::int32_t>(next));
    }
    current = next;
  }
  return plan;
}

LedgerRows LedgerRowsFor(const settings::SettingsRecord& settings, std::int32_t imageCount) {
  LedgerRows r;
  r.imageCount = imageCount;
  r.imagesPerPage = settings.ImagesPerPage;
  r.pageGapRows = settings.PageGapRows;
  r.imageGapRows = settings.ImageGapRows;
  r.rowsPerImage = RowsPerImage(settings.ImageHeightCm);
  r.pictureHeight = LayoutPicture(settings.ImageHeightCm, settings.ImageWidthCm).height;
  return r;
}

void SetLedgerColumnWidths(const spreadsheet::Application& excel, const ColumnWidths& widths) {
  excel.Range(widths.narrowColumns).Select();
  excel.Selection().ColumnWidth = widths.narrowWidth;
  excel.Columns("B:B").ColumnWidth = widths.pictureColumnWidth;
  excel.Columns("D:D").ColumnWidth = widths.commentColumnWidth;
  excel.Columns("G:G").ColumnWidth = widths.pictureColumnWidth;
  excel.Columns("I:I").ColumnWidth = widths.commentColumnWidth;
}

SheetPrintFrame ReadPrintFrame(const spreadsheet::Application& excel) {
  SheetPrintFrame f;
  f.page = excel.ActiveSheet().PageSetup().Values();
  static const char* const kColumns[] = {"A:A", "B:B", "C:C", "D:D", "E:E", "F:F", "G:G", "H:H", "I:I", "J:J"};
  for (std::size_t c = 0; c < f.columns.size(); ++c) f.columns[c] = excel.Columns(kColumns[c]).Width();
  f.breaks.rows = excel.ActiveSheet().HPageBreaks().Locations();
  f.breaks.columns = excel.ActiveSheet().VPageBreaks().Locations();
  return f;
}

void ApplyPrintPlan(const spreadsheet::Application& excel, const PrintPlan& plan, const TemplateBreaks& now) {
  if (plan.rowBreaks == now.rows && plan.columnBreaks == now.columns) return;
  excel.ActiveSheet().ResetAllPageBreaks();
  for (std::int32_t r : plan.rowBreaks) excel.ActiveSheet().HPageBreaks().Add("A" + NumberText(r));
  for (std::int32_t c : plan.columnBreaks) {
    // c counts columns from 1.
    const std::string letters = c > 0 ? spreadsheet::document::ColumnLetters(static_cast<std::uint32_t>(c - 1)) : "";
    excel.ActiveSheet().VPageBreaks().Add(letters + "1");
  }
}

SheetPrintFrame TemplatePrintFrame(const std::string& templatePath, const settings::SettingsRecord& settings) {
  spreadsheet::Application excel(spreadsheet::StartWorkbookEngine({}));
  excel.Workbooks().Open(templatePath);
  excel.Worksheets(kSheetName).Select();
  SetLedgerColumnWidths(excel, LayoutColumns(settings.ImageWidthCm, settings.CommentWidthCm));
  SheetPrintFrame frame = ReadPrintFrame(excel);
  excel.Quit();
  return frame;
}

}  // namespace tavolen::generation
