#include "spreadsheet/xlsx/legacy_drawing.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <cmath>
#include <string_view>

#include "spreadsheet/document/column_model.h"
#include "spreadsheet/document/cell_area.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

constexpr int kLastColumn = static_cast<int>(document::kOoxmlSheet.columns) - 1;
constexpr int kLastRow = static_cast<int>(document::kOoxmlSheet.rows) - 1;

// An element of the part, found by its local name: the start tag's extent
// and the content's (empty for an empty element).
struct Element {
  std::size_t start = std::string::npos;  // '<'
  std::size_t tagEnd = 0;                 // one past the start tag's '>'
  std::size_t contentEnd = 0;             // the end tag's '<' (== tagEnd when empty)
  std::size_t end = 0;                    // one past the element
  std::string_view prefix;                // with its colon
  bool found() const { return start != std::string::npos; }
};

bool NameEnds(char c) { return c == '>' || c == '/' || std::isspace(static_cast<unsigned char>(c)); }

// The first element named `local` (any prefix) starting in [from, to).
Element Find(std::string_view text, std::string_view local, std::size_t from, std::size_t to) {
  Element e;
  for (std::size_t lt = text.find('<', from); lt != std::string_view::npos && lt < to; lt = text.find('<', lt + 1)) {
    const std::size_t name = lt + 1;
    // End tags, comments, declarations and processing instructions are no elements.
    if (name >= to || text[name] == '/' || text[name] == '!' || text[name] == '?') continue;
    std::size_t nameEnd = name;
    while (nameEnd < to && !NameEnds(text[nameEnd])) ++nameEnd;
    const std::string_view qname = text.substr(name, nameEnd - name);
    const std::size_t colon = qname.find(':');
    const std::string_view prefix = colon == std::string_view::npos ? std::string_view{} : qname.substr(0, colon + 1);
    if (qname.substr(prefix.size()) != local) continue;
    const std::size_t gt = text.find('>', nameEnd);
    if (gt == std::string_view::npos || gt >= to) return e;
    e.start = lt;
    e.prefix = prefix;
    e.tagEnd = gt + 1;
    if (text[gt - 1] == '/') {
      e.contentEnd = e.end = e.tagEnd;
      return e;
    }
    const std::string close = "</" + std::string(qname) + ">";
    const std::size_t c = text.find(close, e.tagEnd);
    if (c == std::string_view::npos || c + close.size() > to) return Element{};
    e.contentEnd = c;
    e.end = c + close.size();
    return e;
  }
  return e;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

// A flag element of x:ClientData (ST_TrueFalseBlank): absent is false, an
// empty one or any value but False/f is true.
bool Flag(std::string_view text, std::string_view local, std::size_t from, std::size_t to) {
  const Element e = Find(text, local, from, to);
  if (!e.found()) return false;
  std::string v(Trim(text.substr(e.tagEnd, e.contentEnd - e.tagEnd)));
  for (char& c : v) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return v != "false" && v != "f";
}

bool IsNote(std::string_view startTag) {
  for (const std::string_view q : {"ObjectType=\"Note\"", "ObjectType='Note'"}) {
    if (startTag.find(q) != std::string_view::npos) return true;
  }
  return false;
}

std::optional<std::array<int, 8>> ParseAnchor(std::string_view s) {
  std::array<int, 8> v{};
  for (std::size_t i = 0; i < v.size(); ++i) {
    s = Trim(s);
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v[i]);
    if (ec != std::errc() || v[i] < 0) return std::nullopt;
    s.remove_prefix(static_cast<std::size_t>(end - s.data()));
    s = Trim(s);
    if (i + 1 < v.size()) {
      if (s.empty() || s.front() != ',') return std::nullopt;
      s.remove_prefix(1);
    }
  }
  if (!Trim(s).empty()) return std::nullopt;
  if (v[0] > kLastColumn || v[4] > kLastColumn || v[2] > kLastRow || v[6] > kLastRow) return std::nullopt;
  return v;
}

// Where an anchor's corner lies along an axis: its cell's start and the
// offset in it (as far as the cell is wide).
double Along(const document::CellAxis& axis, int cell, double offsetPx) {
  return axis.start(cell) + std::min(offsetPx, static_cast<double>(axis.size(cell)));
}

// A cell and a whole-pixel offset in it for a stop of the walk.
std::pair<int, int> Pixels(const document::CellStop& s) {
  const long px = std::lround(s.inside);
  return {s.index, static_cast<int>(std::clamp<long>(px, 0, std::max(0, s.offSheet ? s.size : s.size - 1)))};
}

}  // namespace

void LegacyDrawing::Load(std::string text, const PixelGrid& grid) {
  text_ = std::move(text);
  notes_.clear();
  const std::string_view t = text_;
  const document::CellAxis columns(kLastColumn, grid.columnPx), rows(kLastRow, grid.rowPx);
  for (std::size_t from = 0;;) {
    const Element data = Find(t, "ClientData", from, t.size());
    if (!data.found()) break;
    from = data.end;
    if (!IsNote(t.substr(data.start, data.tagEnd - data.start))) continue;
    // The spreadsheet application reads both flags the other way round from
    // their names, as the .xls anchor's fMove and fSize: x:SizeWithCells (or
    // True) says the box keeps its size, x:MoveWithCells that it keeps its
    // place; without them (or with False) it sizes or moves with its cells.
    if (!Flag(t, "SizeWithCells", data.tagEnd, data.contentEnd)) continue;  // sizes with its cells
    const Element anchor = Find(t, "Anchor", data.tagEnd, data.contentEnd);
    if (!anchor.found()) continue;
    const auto v = ParseAnchor(t.substr(anchor.tagEnd, anchor.contentEnd - anchor.tagEnd));
    if (!v) continue;
    Note n;
    n.at = anchor.tagEnd;
    n.length = anchor.contentEnd - anchor.tagEnd;
    n.col = (*v)[0];
    n.colOffPx = std::min((*v)[1], columns.size(n.col));
    n.row = (*v)[2];
    n.rowOffPx = std::min((*v)[3], rows.size(n.row));
    n.x = Along(columns, (*v)[0], (*v)[1]);
    n.y = Along(rows, (*v)[2], (*v)[3]);
    n.w = std::max(0.0, Along(columns, (*v)[4], (*v)[5]) - n.x);
    n.h = std::max(0.0, Along(rows, (*v)[6], (*v)[7]) - n.y);
    n.moves = !Flag(t, "MoveWithCells", data.tagEnd, data.contentEnd);
    notes_.push_back(n);
  }
}

std::optional<std::string> LegacyDrawing::Hold(const PixelGrid& grid) const {
  std::string out;
  std::size_t copied = 0;
  bool changed = false;
  const document::CellAxis columns(kLastColumn, grid.columnPx), rows(kLastRow, grid.rowPx);
  for (const Note& n : notes_) {
    document::CellStop left, top;
    if (n.moves) {
      // Its top-left cell's corner (the first shown cell from there), then
      // the same offset into that cell (as far in as it is wide now).
      left = columns.Stop(n.col, 0);
      top = rows.Stop(n.row, 0);
      left = columns.Stop(left.index, std::min(n.colOffPx, columns.size(left.index)));
      top = rows.Stop(top.index, std::min(n.rowOffPx, rows.size(top.index)));
    } else {
      left = columns.Stop(0, n.x);
      top = rows.Stop(0, n.y);
    }
    const auto [c1, dx1] = Pixels(left);
    const auto [r1, dy1] = Pixels(top);
    const auto [c2, dx2] = Pixels(columns.Stop(c1, dx1 + n.w));
    const auto [r2, dy2] = Pixels(rows.Stop(r1, dy1 + n.h));
    const std::string anchor = std::to_string(c1) + ", " + std::to_string(dx1) + ", " + std::to_string(r1) + ", " +
                               std::to_string(dy1) + ", " + std::to_string(c2) + ", " + std::to_string(dx2) + ", " +
                               std::to_string(r2) + ", " + std::to_string(dy2);
    const auto was = ParseAnchor(std::string_view(text_).substr(n.at, n.length));
    if (was && *was == std::array<int, 8>{c1, dx1, r1, dy1, c2, dx2, r2, dy2}) continue;
    out.append(text_, copied, n.at - copied);
    out += anchor;
    copied = n.at + n.length;
    changed = true;
  }
  if (!changed) return std::nullopt;
  out.append(text_, copied, std::string::npos);
  return out;
}

}  // namespace tavolen::spreadsheet::xlsx
