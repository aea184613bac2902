#include "spreadsheet/xlsx/worksheet_part.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/app_error.h"
#include "core/decimal_text.h"
#include "spreadsheet/document/a1_reference.h"
#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// A worksheet's children in the order the schema fixes.
constexpr const char* kSheetOrder[] = {
    "sheetPr",        "dimension",        "sheetViews",        "sheetFormatPr",   "cols",
    "sheetData",      "sheetCalcPr",      "sheetProtection",   "protectedRanges", "scenarios",
    "autoFilter",     "sortState",        "dataConsolidate",   "customSheetViews", "mergeCells",
    "phoneticPr",     "conditionalFormatting", "dataValidations", "hyperlinks",   "printOptions",
    "pageMargins",    "pageSetup",        "headerFooter",      "rowBreaks",       "colBreaks",
    "customProperties", "cellWatches",    "ignoredErrors",     "smartTags",       "drawing",
    "legacyDrawing",  "legacyDrawingHF",  "drawingHF",         "picture",         "oleObjects",
    "controls",       "webPublishItems",  "tableParts",        "extLst"};

int OrderOf(std::string_view local) {
  for (int i = 0; i < static_cast<int>(std::size(kSheetOrder)); ++i) {
    if (local == kSheetOrder[i]) return i;
  }
  return -1;
}

void SetAttribute(pugi::xml_node n, const char* name, const std::string& value) {
  pugi::xml_attribute a = n.attribute(name);
  if (!a) a = n.append_attribute(name);
  a.set_value(value.c_str());
}
void RemoveAttribute(pugi::xml_node n, const char* name) {
  if (pugi::xml_attribute a = n.attribute(name)) n.remove_attribute(a);
}

std::uint32_t StyleOf(const pugi::xml_node& n) {
  return static_cast<std::uint32_t>(std::strtoul(n.attribute("s").value(), nullptr, 10));
}

bool ParseCellReference(std::string_view ref, std::uint32_t& row, std::uint32_t& col) {
  return document::ParseCellReference(ref, document::kOoxmlSheet, row, col);
}
using document::CellReference;
using document::ColumnLetters;

std::uint32_t ColumnOfCell(const pugi::xml_node& c) {
  std::uint32_t r = 0, col = 0;
  ParseCellReference(c.attribute("r").value(), r, col);
  return col;
}

[[noreturn]] void Damaged(const std::string& part, const std::string& file, const std::string& what) {
  throw AppError(error_code::kApplicationDefined,
                 "ファイル'" + file + "'のシート'" + part + "'が壊れています (" + what + ")。", ErrorKind::kOpenedFile);
}

}  // namespace

void WorksheetPart::Load(const std::string& bytes, const std::string& partName, const std::string& fileName) {
  LoadPart(doc_, bytes, partName, fileName);
  root_ = doc_.document_element();
  if (LocalName(root_.name()) != "worksheet") Damaged(partName, fileName, "ワークシートではありません");
  sheetData_ = Child(root_, "sheetData");
  if (!sheetData_) sheetData_ = InsertInOrder("sheetData");
  if (pugi::xml_node f = Child(root_, "sheetFormatPr")) {
    if (auto a = f.attribute("defaultRowHeight")) defaultRowHeight_ = std::strtod(a.value(), nullptr);
    if (auto a = f.attribute("defaultColWidth")) {
      defaultColWidth_ = std::strtod(a.value(), nullptr);
      hasDefaultColWidth_ = true;
    }
    if (auto a = f.attribute("baseColWidth")) baseColWidth_ = std::strtod(a.value(), nullptr);
  }
  // Rows and cells without their number take the next one, as readers count
  // them; they get it written so that new cells can be placed among them.
  std::uint32_t next = 0;
  for (pugi::xml_node r = Child(sheetData_, "row"); r; r = NextSibling(r, "row")) {
    std::uint32_t n = next;
    if (pugi::xml_attribute a = r.attribute("r")) {
      const unsigned long v = std::strtoul(a.value(), nullptr, 10);
      if (v < 1 || v > kSheetRows) Damaged(partName, fileName, "行番号が正しくありません");
      n = static_cast<std::uint32_t>(v - 1);
    } else {
      r.append_attribute("r") = n + 1;
    }
    if (!rows_.empty() && n <= rows_.rbegin()->first) Damaged(partName, fileName, "行の順序が正しくありません");
    rows_.emplace(n, r);
    next = n + 1;
    std::uint32_t nextCol = 0;
    for (pugi::xml_node c = Child(r, "c"); c; c = NextSibling(c, "c")) {
      std::uint32_t rr = 0, cc = nextCol;
      if (pugi::xml_attribute a = c.attribute("r")) {
        if (!ParseCellReference(a.value(), rr, cc) || rr != n) Damaged(partName, fileName, "セル番地が正しくありません");
      } else {
        c.append_attribute("r") = CellReference(n, cc).c_str();
      }
      nextCol = cc + 1;
    }
  }
  if (pugi::xml_node cols = Child(root_, "cols")) {
    for (pugi::xml_node c = Child(cols, "col"); c; c = NextSibling(c, "col")) {
      const unsigned long lo = std::strtoul(c.attribute("min").value(), nullptr, 10);
      const unsigned long hi = std::strtoul(c.attribute("max").value(), nullptr, 10);
      if (lo < 1 || hi < lo || hi > kSheetColumns) continue;
      std::vector<std::pair<std::string, std::string>> attrs;
      for (pugi::xml_attribute a = c.first_attribute(); a; a = a.next_attribute()) {
        if (std::strcmp(a.name(), "min") != 0 && std::strcmp(a.name(), "max") != 0) attrs.emplace_back(a.name(), a.value());
      }
      for (unsigned long k = lo; k <= hi; ++k) columns_[static_cast<std::uint32_t>(k - 1)] = attrs;
    }
  }
}

pugi::xml_node WorksheetPart::InsertInOrder(const char* local) {
  const int mine = OrderOf(local);
  const std::string name = PrefixOf(root_) + local;
  for (pugi::xml_node c = root_.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (OrderOf(LocalName(c.name())) > mine) return root_.insert_child_before(name.c_str(), c);
  }
  return root_.append_child(name.c_str());
}

pugi::xml_node WorksheetPart::Row(std::uint32_t row, bool create) {
  auto it = rows_.find(row);
  if (it != rows_.end()) return it->second;
  if (!create) return {};
  auto after = rows_.upper_bound(row);
  const std::string name = PrefixOf(sheetData_) + "row";
  pugi::xml_node r = after == rows_.end() ? sheetData_.append_child(name.c_str())
                                          : sheetData_.insert_child_before(name.c_str(), after->second);
  r.append_attribute("r") = row + 1;
  rows_.emplace(row, r);
  changed_ = true;
  return r;
}

pugi::xml_node WorksheetPart::Cell(std::uint32_t row, std::uint32_t col, bool create) {
  pugi::xml_node r = Row(row, create);
  if (!r) return {};
  pugi::xml_node before;
  for (pugi::xml_node c = Child(r, "c"); c; c = NextSibling(c, "c")) {
    const std::uint32_t cc = ColumnOfCell(c);
    if (cc == col) return c;
    if (cc > col) {
      before = c;
      break;
    }
  }
  if (!create) return {};
  const std::string name = PrefixOf(r) + "c";
  pugi::xml_node c = before ? r.insert_child_before(name.c_str(), before) : r.append_child(name.c_str());
  c.append_attribute("r") = CellReference(row, col).c_str();
  // The row's span hint may no longer hold.
  RemoveAttribute(r, "spans");
  const std::uint32_t inherited = CellStyle(row, col);
  if (inherited) c.append_attribute("s") = inherited;
  changed_ = true;
  return c;
}

void WorksheetPart::SetColumnWidth(std::uint32_t col1, std::uint32_t col2, double width) {
  for (std::uint32_t c = col1; c <= col2 && c < kSheetColumns; ++c) {
    auto& attrs = columns_[c];
    auto set = [&attrs](const char* name, const std::string& v) {
      for (auto& [k, val] : attrs) {
        if (k == name) {
          val = v;
          return;
        }
      }
      attrs.emplace_back(name, v);
    };
    auto drop = [&attrs](const char* name) {
      attrs.erase(std::remove_if(attrs.begin(), attrs.end(), [name](const auto& p) { return p.first == name; }),
                  attrs.end());
    };
    set("width", DecimalText(width));
    set("customWidth", "1");
    if (width == 0) {
      set("hidden", "1");
    } else {
      drop("hidden");
    }
    drop("bestFit");
  }
  columnsChanged_ = changed_ = true;
}

double WorksheetPart::ColumnWidth(std::uint32_t col, double fallback) const {
  auto it = columns_.find(col);
  if (it == columns_.end()) return fallback;
  bool hidden = false;
  double width = fallback;
  for (const auto& [k, v] : it->second) {
    if (k == "hidden" && (v == "1" || v == "true")) hidden = true;
    if (k == "width") width = std::strtod(v.c_str(), nullptr);
  }
  return hidden ? 0.0 : width;
}

void WorksheetPart::SetRowHeight(std::uint32_t row1, std::uint32_t row2, double points) {
  const std::string ht = DecimalText(points);
  for (std::uint32_t r = row1; r <= row2 && r < kSheetRows; ++r) {
    pugi::xml_node n = Row(r, true);
    SetAttribute(n, "ht", ht);
    SetAttribute(n, "customHeight", "1");
    if (points == 0) {
      SetAttribute(n, "hidden", "1");
    } else {
      RemoveAttribute(n, "hidden");
    }
  }
  changed_ = true;
}

double WorksheetPart::RowHeight(std::uint32_t row) const {
  auto it = rows_.find(row);
  if (it == rows_.end()) return defaultRowHeight_;
  const pugi::xml_node n = it->second;
  const std::string_view hidden = n.attribute("hidden").value();
  if (hidden == "1" || hidden == "true") return 0;
  if (pugi::xml_attribute a = n.attribute("ht")) return std::strtod(a.value(), nullptr);
  return defaultRowHeight_;
}

std::uint32_t WorksheetPart::RowStyle(std::uint32_t row) const {
  auto it = rows_.find(row);
  if (it == rows_.end()) return 0;
  const std::string_view custom = it->second.attribute("customFormat").value();
  return custom == "1" || custom == "true" ? StyleOf(it->second) : 0;
}

std::uint32_t WorksheetPart::ColumnStyle(std::uint32_t col) const {
  auto it = columns_.find(col);
  if (it == columns_.end()) return 0;
  for (const auto& [k, v] : it->second) {
    if (k == "style") return static_cast<std::uint32_t>(std::strtoul(v.c_str(), nullptr, 10));
  }
  return 0;
}

std::uint32_t WorksheetPart::CellStyle(std::uint32_t row, std::uint32_t col) const {
  auto it = rows_.find(row);
  if (it != rows_.end()) {
    for (pugi::xml_node c = Child(it->second, "c"); c; c = NextSibling(c, "c")) {
      const std::uint32_t cc = ColumnOfCell(c);
      if (cc == col) return StyleOf(c);
      if (cc > col) break;
    }
    const std::string_view custom = it->second.attribute("customFormat").value();
    if (custom == "1" || custom == "true") return StyleOf(it->second);
  }
  return ColumnStyle(col);
}

void WorksheetPart::SetCellStyle(std::uint32_t row, std::uint32_t col, std::uint32_t xf) {
  pugi::xml_node c = Cell(row, col, true);
  if (xf == 0) {
    RemoveAttribute(c, "s");
  } else {
    SetAttribute(c, "s", std::to_string(xf));
  }
  changed_ = true;
}

void WorksheetPart::SetRowStyle(std::uint32_t row, std::uint32_t xf) {
  pugi::xml_node r = Row(row, true);
  SetAttribute(r, "s", std::to_string(xf));
  SetAttribute(r, "customFormat", "1");
  changed_ = true;
}

void WorksheetPart::SetColumnStyle(std::uint32_t col, std::uint32_t xf) {
  auto& attrs = columns_[col];
  bool found = false;
  for (auto& [k, v] : attrs) {
    if (k == "style") {
      v = std::to_string(xf);
      found = true;
    }
  }
  if (!found) attrs.emplace_back("style", std::to_string(xf));
  bool hasWidth = false;
  for (auto& [k, v] : attrs) hasWidth |= k == "width";
  if (!hasWidth) {
    const double w = hasDefaultColWidth_ ? defaultColWidth_ : baseColWidth_ + 0.7109375;
    attrs.emplace_back("width", DecimalText(w));
  }
  columnsChanged_ = changed_ = true;
}

void WorksheetPart::ForEachCell(const document::CellRect& rect,
                                const std::function<void(std::uint32_t, std::uint32_t)>& fn) const {
  for (auto it = rows_.lower_bound(rect.row1); it != rows_.end() && it->first <= rect.row2; ++it) {
    for (pugi::xml_node c = Child(it->second, "c"); c; c = NextSibling(c, "c")) {
      const std::uint32_t cc = ColumnOfCell(c);
      if (cc >= rect.col1 && cc <= rect.col2) fn(it->first, cc);
    }
  }
}

void WorksheetPart::ClearValue(pugi::xml_node c, bool& hadSharedString) {
  hadSharedString = std::string_view(c.attribute("t").value()) == "s";
  RemoveAttribute(c, "t");
  for (pugi::xml_node k = c.first_child(); k;) {
    pugi::xml_node next = k.next_sibling();
    if (k.type() == pugi::node_element) {
      const std::string_view n = LocalName(k.name());
      if (n == "v" || n == "f" || n == "is") c.remove_child(k);
    }
    k = next;
  }
  changed_ = true;
}

bool WorksheetPart::SetCellSharedString(std::uint32_t row, std::uint32_t col, std::uint32_t index) {
  pugi::xml_node c = Cell(row, col, true);
  bool had = false;
  ClearValue(c, had);
  c.append_attribute("t") = "s";
  AppendChild(c, "v").text().set(index);
  return had;
}

bool WorksheetPart::SetCellNumber(std::uint32_t row, std::uint32_t col, double value) {
  pugi::xml_node c = Cell(row, col, true);
  bool had = false;
  ClearValue(c, had);
  AppendChild(c, "v").text().set(DecimalText(value).c_str());
  return had;
}

bool WorksheetPart::SetCellBlank(std::uint32_t row, std::uint32_t col) {
  pugi::xml_node c = Cell(row, col, true);
  bool had = false;
  ClearValue(c, had);
  return had;
}

void WorksheetPart::SetMerged(const std::vector<document::CellRect>& areas, bool merged) {
  pugi::xml_node mc = Child(root_, "mergeCells");
  bool touched = false;
  if (mc) {
    for (pugi::xml_node m = Child(mc, "mergeCell"); m;) {
      pugi::xml_node next = NextSibling(m, "mergeCell");
      const std::string ref = m.attribute("ref").value();
      const auto colon = ref.find(':');
      document::CellRect r;
      std::uint32_t r1, c1, r2, c2;
      if (colon != std::string::npos && ParseCellReference(std::string_view(ref).substr(0, colon), r1, c1) &&
          ParseCellReference(std::string_view(ref).substr(colon + 1), r2, c2)) {
        r = {std::min(r1, r2), std::max(r1, r2), static_cast<std::uint16_t>(std::min(c1, c2)),
             static_cast<std::uint16_t>(std::max(c1, c2))};
        if (std::any_of(areas.begin(), areas.end(), [&](const document::CellRect& a) { return a.Intersects(r); })) {
          mc.remove_child(m);
          touched = true;
        }
      }
      m = next;
    }
  }
  if (merged) {
    for (const auto& a : areas) {
      if (a.cells() <= 1) continue;
      if (!mc) mc = InsertInOrder("mergeCells");
      AppendChild(mc, "mergeCell").append_attribute("ref") =
          (CellReference(a.row1, a.col1) + ":" + CellReference(a.row2, a.col2)).c_str();
      touched = true;
    }
  }
  if (!touched) return;
  std::size_t n = 0;
  for (pugi::xml_node m = Child(mc, "mergeCell"); m; m = NextSibling(m, "mergeCell")) ++n;
  if (n == 0) {
    root_.remove_child(mc);
  } else {
    SetAttribute(mc, "count", std::to_string(n));
  }
  changed_ = true;
}

void WorksheetPart::SetPageOrderOverThenDown(bool over) {
  pugi::xml_node ps = Child(root_, "pageSetup");
  if (!ps) ps = InsertInOrder("pageSetup");
  if (over) {
    SetAttribute(ps, "pageOrder", "overThenDown");
  } else {
    RemoveAttribute(ps, "pageOrder");
  }
  changed_ = true;
}

namespace {

double NumberAttribute(const pugi::xml_node& n, const char* name, double fallback) {
  const pugi::xml_attribute a = n.attribute(name);
  if (!a) return fallback;
  char* end = nullptr;
  const double v = std::strtod(a.value(), &end);
  return end != a.value() && v >= 0 && v < 1e6 ? v : fallback;
}

bool TrueAttribute(const pugi::xml_node& n, const char* name) {
  const std::string_view v = n.attribute(name).value();
  return v == "1" || v == "true";
}

std::vector<std::uint32_t> BreaksOf(const pugi::xml_node& list) {
  std::vector<std::uint32_t> out;
  for (pugi::xml_node b = list.first_child(); b; b = b.next_sibling()) {
    if (b.type() != pugi::node_element || LocalName(b.name()) != "brk") continue;
    const double id = NumberAttribute(b, "id", 0);
    if (id >= 1 && id < kSheetRows) out.push_back(static_cast<std::uint32_t>(id));
  }
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

}  // namespace

document::StoredPageSetup WorksheetPart::PageSetup() const {
  document::StoredPageSetup s;
  if (pugi::xml_node m = Child(root_, "pageMargins")) {
    s.leftInches = NumberAttribute(m, "left", s.leftInches);
    s.rightInches = NumberAttribute(m, "right", s.rightInches);
    s.topInches = NumberAttribute(m, "top", s.topInches);
    s.bottomInches = NumberAttribute(m, "bottom", s.bottomInches);
    s.headerInches = NumberAttribute(m, "header", s.headerInches);
    s.footerInches = NumberAttribute(m, "footer", s.footerInches);
  }
  if (pugi::xml_node p = Child(root_, "pageSetup")) {
    s.paperSize = static_cast<int>(NumberAttribute(p, "paperSize", 9));
    s.portrait = std::string_view(p.attribute("orientation").value()) != "landscape";
    s.scale = static_cast<int>(NumberAttribute(p, "scale", 100));
    s.fitWidth = static_cast<int>(NumberAttribute(p, "fitToWidth", 1));
    s.fitHeight = static_cast<int>(NumberAttribute(p, "fitToHeight", 1));
  }
  if (pugi::xml_node pr = Child(root_, "sheetPr")) {
    s.fitToPage = TrueAttribute(Child(pr, "pageSetUpPr"), "fitToPage");
  }
  return s;
}

document::PageBreaks WorksheetPart::PageBreaks() const {
  return {BreaksOf(Child(root_, "rowBreaks")), BreaksOf(Child(root_, "colBreaks"))};
}

void WorksheetPart::SetPageBreaks(const document::PageBreaks& breaks) {
  const auto write = [this](const char* local, const std::vector<std::uint32_t>& at, std::uint32_t max) {
    pugi::xml_node list = Child(root_, local);
    if (at.empty()) {
      if (list) root_.remove_child(list);
      return;
    }
    if (list) {
      while (list.first_child()) list.remove_child(list.first_child());
      for (pugi::xml_attribute a = list.first_attribute(); a; a = list.first_attribute()) list.remove_attribute(a);
    } else {
      list = InsertInOrder(local);
    }
    SetAttribute(list, "count", std::to_string(at.size()));
    SetAttribute(list, "manualBreakCount", std::to_string(at.size()));
    const std::string brk = PrefixOf(list) + "brk";
    for (std::uint32_t id : at) {
      pugi::xml_node b = list.append_child(brk.c_str());
      b.append_attribute("id") = id;
      b.append_attribute("max") = max;
      b.append_attribute("man") = "1";
    }
  };
  write("rowBreaks", breaks.rows, kSheetColumns - 1);
  write("colBreaks", breaks.columns, kSheetRows - 1);
  changed_ = true;
}

std::string WorksheetPart::RelationshipsPrefix() {
  return PrefixFor(root_, ns::kRelationships, "r");
}

namespace {
std::string RelationshipIdOf(const pugi::xml_node& root, const char* element) {
  const pugi::xml_node d = Child(root, element);
  if (!d) return "";
  for (pugi::xml_attribute a = d.first_attribute(); a; a = a.next_attribute()) {
    if (LocalName(a.name()) == "id") return a.value();
  }
  return "";
}
}  // namespace

std::string WorksheetPart::DrawingRelationshipId() const { return RelationshipIdOf(root_, "drawing"); }

std::string WorksheetPart::LegacyDrawingRelationshipId() const { return RelationshipIdOf(root_, "legacyDrawing"); }

void WorksheetPart::SetDrawingRelationshipId(const std::string& id, const std::string& relationshipsPrefix) {
  pugi::xml_node d = Child(root_, "drawing");
  if (!d) d = InsertInOrder("drawing");
  SetAttribute(d, (relationshipsPrefix + "id").c_str(), id);
  changed_ = true;
}

void WorksheetPart::WriteColumns() {
  pugi::xml_node cols = Child(root_, "cols");
  if (columns_.empty()) {
    if (cols) root_.remove_child(cols);
    return;
  }
  if (cols) {
    while (cols.first_child()) cols.remove_child(cols.first_child());
  } else {
    cols = InsertInOrder("cols");
  }
  auto it = columns_.begin();
  while (it != columns_.end()) {
    auto run = it;
    std::uint32_t last = it->first;
    ++it;
    while (it != columns_.end() && it->first == last + 1 && it->second == run->second) {
      last = it->first;
      ++it;
    }
    pugi::xml_node c = AppendChild(cols, "col");
    c.append_attribute("min") = run->first + 1;
    c.append_attribute("max") = last + 1;
    for (const auto& [k, v] : run->second) c.append_attribute(k.c_str()) = v.c_str();
  }
}

void WorksheetPart::UpdateDimension() {
  pugi::xml_node d = Child(root_, "dimension");
  if (!d) return;  // readers compute it when absent
  std::uint32_t r1 = UINT32_MAX, r2 = 0, c1 = UINT32_MAX, c2 = 0;
  for (const auto& [r, node] : rows_) {
    for (pugi::xml_node c = Child(node, "c"); c; c = NextSibling(c, "c")) {
      const std::uint32_t cc = ColumnOfCell(c);
      r1 = std::min(r1, r);
      r2 = std::max(r2, r);
      c1 = std::min(c1, cc);
      c2 = std::max(c2, cc);
    }
  }
  std::string ref = "A1";
  if (r1 != UINT32_MAX) {
    ref = CellReference(r1, c1);
    if (r1 != r2 || c1 != c2) ref += ":" + CellReference(r2, c2);
  }
  SetAttribute(d, "ref", ref);
}

void WorksheetPart::MarkUsedStyles(std::vector<bool>& used) const {
  auto mark = [&used](std::uint32_t s) {
    if (s < used.size()) used[s] = true;
  };
  for (const auto& [r, node] : rows_) {
    mark(StyleOf(node));
    for (pugi::xml_node c = Child(node, "c"); c; c = NextSibling(c, "c")) mark(StyleOf(c));
  }
  for (const auto& [col, attrs] : columns_) mark(ColumnStyle(col));
}

std::string WorksheetPart::Save(const std::vector<std::uint32_t>& styleMap) {
  if (!styleMap.empty()) {
    auto remap = [&styleMap](pugi::xml_node n) {
      pugi::xml_attribute a = n.attribute("s");
      if (!a) return;
      const unsigned long s = std::strtoul(a.value(), nullptr, 10);
      if (s < styleMap.size() && styleMap[s] != s) a.set_value(styleMap[s]);
    };
    for (auto& [r, node] : rows_) {
      remap(node);
      for (pugi::xml_node c = Child(node, "c"); c; c = NextSibling(c, "c")) remap(c);
    }
    for (auto& [col, attrs] : columns_) {
      for (auto& [k, v] : attrs) {
        if (k != "style") continue;
        const unsigned long s = std::strtoul(v.c_str(), nullptr, 10);
        if (s < styleMap.size() && styleMap[s] != s) {
          v = std::to_string(styleMap[s]);
          columnsChanged_ = true;
        }
      }
    }
  }
  if (columnsChanged_) WriteColumns();
  UpdateDimension();
  return SavePart(doc_);
}

}  // namespace tavolen::spreadsheet::xlsx
