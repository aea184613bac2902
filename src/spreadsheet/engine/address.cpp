#include "spreadsheet/engine/address.h"

#include <algorithm>
#include <optional>
#include <string>

#include "core/app_error.h"

namespace tavolen::spreadsheet::engine {
namespace {

enum class Kind { kRange, kRows, kColumns };

struct Part {
  std::optional<std::uint32_t> row;  // zero-based
  std::optional<std::uint16_t> col;
};

[[noreturn]] void Refuse(std::string_view address) {
  throw AppError(error_code::kApplicationDefined,
                 "'" + std::string(address) + "' は正しいセル範囲のアドレスではありません。");
}

std::optional<Part> ParsePart(std::string_view s, SheetBounds bounds) {
  Part p;
  std::size_t i = 0;
  const bool firstDollar = i < s.size() && s[i] == '$';
  if (firstDollar) ++i;
  std::size_t letters = 0;
  std::uint32_t col = 0;
  while (i < s.size() && ((s[i] >= 'A' && s[i] <= 'Z') || (s[i] >= 'a' && s[i] <= 'z'))) {
    const char c = static_cast<char>(s[i] >= 'a' ? s[i] - 'a' + 'A' : s[i]);
    col = col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    if (++letters > 3) return std::nullopt;
    ++i;
  }
  bool rowDollar = firstDollar && letters == 0;
  if (letters && i < s.size() && s[i] == '$') {
    rowDollar = true;
    ++i;
  }
  std::size_t digits = 0;
  std::uint32_t row = 0;
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    row = row * 10 + static_cast<std::uint32_t>(s[i] - '0');
    if (++digits > 7) return std::nullopt;
    ++i;
  }
  if (i != s.size() || (!letters && !digits) || (rowDollar && !digits)) return std::nullopt;
  if (letters) {
    if (col > bounds.columns) return std::nullopt;
    p.col = static_cast<std::uint16_t>(col - 1);
  }
  if (digits) {
    if (row < 1 || row > bounds.rows) return std::nullopt;
    p.row = row - 1;
  }
  return p;
}

std::optional<Area> ParseArea(std::string_view s, Kind kind, SheetBounds bounds) {
  const auto colon = s.find(':');
  const std::string_view a = s.substr(0, colon);
  const std::string_view b = colon == std::string_view::npos ? std::string_view{} : s.substr(colon + 1);
  if (colon != std::string_view::npos && b.find(':') != std::string_view::npos) return std::nullopt;
  auto p = ParsePart(a, bounds);
  if (!p) return std::nullopt;
  auto q = colon == std::string_view::npos ? p : ParsePart(b, bounds);
  if (!q) return std::nullopt;
  const bool single = colon == std::string_view::npos;
  Area area;
  const bool cells = p->row && p->col && q->row && q->col;
  const bool rows = !p->col && !q->col && p->row && q->row;
  const bool cols = !p->row && !q->row && p->col && q->col;
  if (cells && kind == Kind::kRange) {
    area.rect = {std::min(*p->row, *q->row), std::max(*p->row, *q->row), std::min(*p->col, *q->col),
                 std::max(*p->col, *q->col)};
    return area;
  }
  if (rows && (kind == Kind::kRows || (kind == Kind::kRange && !single))) {
    area.rect = {std::min(*p->row, *q->row), std::max(*p->row, *q->row), 0,
                 static_cast<std::uint16_t>(bounds.columns - 1)};
    area.wholeRows = true;
    return area;
  }
  if (cols && (kind == Kind::kColumns || (kind == Kind::kRange && !single))) {
    area.rect = {0, bounds.rows - 1, std::min(*p->col, *q->col), std::max(*p->col, *q->col)};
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
