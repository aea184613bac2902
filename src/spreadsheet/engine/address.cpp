#include "spreadsheet/engine/address.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/app_error.h"
#include "spreadsheet/document/a1_reference.h"

namespace tavolen::spreadsheet::engine {
namespace {

enum class Kind { kRange, kRows, kColumns };

[[noreturn]] void Refuse(std::string_view address) {
  throw AppError(error_code::kApplicationDefined,
                 "'" + std::string(address) + "' は正しいセル範囲のアドレスではありません。");
}

std::optional<Area> ParseArea(std::string_view s, Kind kind, SheetBounds bounds) {
  const auto colon = s.find(':');
  const std::string_view a = s.substr(0, colon);
  const std::string_view b = colon == std::string_view::npos ? std::string_view{} : s.substr(colon + 1);
  if (colon != std::string_view::npos && b.find(':') != std::string_view::npos) return std::nullopt;
  auto p = document::ParseAddressReference(a, bounds);
  if (!p) return std::nullopt;
  auto q = colon == std::string_view::npos ? p : document::ParseAddressReference(b, bounds);
  if (!q) return std::nullopt;
  const bool single = colon == std::string_view::npos;
  Area area;
  const bool cells = p->row && p->col && q->row && q->col;
  const bool rows = !p->col && !q->col && p->row && q->row;
  const bool cols = !p->row && !q->row && p->col && q->col;
  if (cells && kind == Kind::kRange) {
    area.rect = {std::min(*p->row, *q->row), std::max(*p->row, *q->row),
                 static_cast<std::uint16_t>(std::min(*p->col, *q->col)),
                 static_cast<std::uint16_t>(std::max(*p->col, *q->col))};
    return area;
  }
  if (rows && (kind == Kind::kRows || (kind == Kind::kRange && !single))) {
    area.rect = {std::min(*p->row, *q->row), std::max(*p->row, *q->row), 0,
                 static_cast<std::uint16_t>(bounds.columns - 1)};
    area.wholeRows = true;
    return area;
  }
  if (cols && (kind == Kind::kColumns || (kind == Kind::kRange && !single))) {
    area.rect = {0, bounds.rows - 1, static_cast<std::uint16_t>(std::min(*p->col, *q->col)),
                 static_cast<std::uint16_t>(std::max(*p->col, *q->col))};
    area.wholeColumns = true;
    return area;
  }
  return std::nullopt;
}

std::vector<Area> Parse(std::string_view address, Kind kind, SheetBounds bounds) {
  std::vector<Area> out;
  if (address.empty()) Refuse(address);
  std::size_t start = 0;
  while (true) {
    const auto comma = address.find(',', start);
    const std::string_view piece =
        address.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
    auto area = ParseArea(piece, kind, bounds);
    if (!area) Refuse(address);
    out.push_back(*area);
    if (comma == std::string_view::npos) break;
    start = comma + 1;
  }
  return out;
}

}  // namespace

std::vector<Area> ParseRangeAddress(std::string_view address, SheetBounds bounds) {
  return Parse(address, Kind::kRange, bounds);
}
std::vector<Area> ParseRowsAddress(std::string_view address, SheetBounds bounds) {
  return Parse(address, Kind::kRows, bounds);
}
std::vector<Area> ParseColumnsAddress(std::string_view address, SheetBounds bounds) {
  return Parse(address, Kind::kColumns, bounds);
}

}  // namespace tavolen::spreadsheet::engine
