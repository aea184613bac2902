#include "spreadsheet/xlsx/styles_part.h"

#include <algorithm>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "core/app_error.h"
#include "spreadsheet/document/cell_codes.h"
#include "spreadsheet/document/workbook_file.h"
#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// Border line styles by their XF code (document::line).
constexpr const char* kLineNames[] = {"",       "thin",         "medium",        "dashed",     "dotted",
                                      "thick",  "double",       "hair",          "mediumDashed", "dashDot",
                                      "mediumDashDot", "dashDotDot", "mediumDashDotDot", "slantDashDot"};
constexpr int kLineCount = sizeof kLineNames / sizeof kLineNames[0];

const char* HorizontalName(int alc) {
  switch (alc) {
    case document::halign::kLeft: return "left";
    case document::halign::kCenter: return "center";
    case document::halign::kRight: return "right";
    case document::halign::kFill: return "fill";
    case document::halign::kJustify: return "justify";
    case document::halign::kCenterAcross: return "centerContinuous";
    case document::halign::kDistributed: return "distributed";
    default: return "";
  }
}
const char* VerticalName(int alcV) {
  switch (alcV) {
    case document::valign::kTop: return "top";
    case document::valign::kCenter: return "center";
    case document::valign::kJustify: return "justify";
    case document::valign::kDistributed: return "distributed";
    default: return "";  // bottom, the default
  }
}

void SetAttribute(pugi::xml_node n, const char* name, const std::string& value) {
  pugi::xml_attribute a = n.attribute(name);
  if (value.empty()) {
    if (a) n.remove_attribute(a);
    return;
  }
  if (!a) a = n.append_attribute(name);
  a.set_value(value.c_str());
}

// The children of a border element in the order the schema gives them.
constexpr const char* kBorderChildren[] = {"start", "left", "end", "right", "top", "bottom", "diagonal", "vertical",
                                           "horizontal"};

}  // namespace

// ---- XfEditor ---------------------------------------------------------------

void XfEditor::SetAlignment(const char* name, const std::string& value) {
  pugi::xml_node a = Child(xf_, "alignment");
  if (!a) {
    if (value.empty()) return;
    a = xf_.prepend_child((PrefixOf(xf_) + "alignment").c_str());
  }
  SetAttribute(a, name, value);
  if (!a.first_attribute()) xf_.remove_child(a);
  SetAttribute(xf_, "applyAlignment", "1");
}

void XfEditor::setHorizontal(int alc) { SetAlignment("horizontal", HorizontalName(alc)); }
void XfEditor::setVertical(int alcV) { SetAlignment("vertical", VerticalName(alcV)); }
void XfEditor::setWrap(bool on) { SetAlignment("wrapText", on ? "1" : ""); }
void XfEditor::setRotation(int trot) { SetAlignment("textRotation", trot == 0 ? "" : std::to_string(trot)); }
void XfEditor::setShrinkToFit(bool on) { SetAlignment("shrinkToFit", on ? "1" : ""); }

pugi::xml_node XfEditor::Bottom() {
  pugi::xml_node b = Child(border_, "bottom");
  if (b) return b;
  // In its place among the other sides.
  const std::string prefix = PrefixOf(border_);
  for (const char* after : {"diagonal", "vertical", "horizontal"}) {
    if (pugi::xml_node n = Child(border_, after)) return border_.insert_child_before((prefix + "bottom").c_str(), n);
  }
  return border_.append_child((prefix + "bottom").c_str());
}

int XfEditor::bottomLine() const {
  const pugi::xml_node b = Child(border_, "bottom");
  if (!b) return 0;
  const std::string_view s = b.attribute("style").value();
  for (int i = 1; i < kLineCount; ++i) {
    if (s == kLineNames[i]) return i;
  }
  return 0;
}

void XfEditor::setBottomLine(int dg) {
  pugi::xml_node b = Bottom();
  SetAttribute(b, "style", dg > 0 && dg < kLineCount ? kLineNames[dg] : "");
  if (dg == 0) {
    while (b.first_child()) b.remove_child(b.first_child());
  }
  borderChanged_ = true;
}

void XfEditor::setBottomColor(int icv) {
  pugi::xml_node b = Bottom();
  pugi::xml_node c = Child(b, "color");
  if (!c) c = b.append_child((PrefixOf(b) + "color").c_str());
  while (c.first_attribute()) c.remove_attribute(c.first_attribute());
  if (icv == document::kAutomaticColor) {
    c.append_attribute("auto") = "1";
  } else {
    c.append_attribute("indexed") = icv;
  }
  borderChanged_ = true;
}

// ---- StylesPart -------------------------------------------------------------

namespace {

// A format's or border's content as a key: its attributes in the order of
// their names and no whitespace between elements, so that formats that are
// equal are one however they were reached (the alignment changed before the
// border or after it) and however the template laid them out.
void AppendKey(const pugi::xml_node& n, std::string& out) {
  if (n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata) {
    const std::string_view v = n.value();
    if (v.find_first_not_of(" \t\r\n") == std::string_view::npos) return;
    out.append("\x01").append(v).append("\x02");
    return;
  }
  if (n.type() != pugi::node_element) return;
  std::vector<std::pair<std::string_view, std::string_view>> attributes;
  for (pugi::xml_attribute a = n.first_attribute(); a; a = a.next_attribute()) attributes.emplace_back(a.name(), a.value());
  std::sort(attributes.begin(), attributes.end());
  out.append("<").append(n.name());
  for (const auto& [name, value] : attributes) out.append("\x03").append(name).append("\x04").append(value);
  out.append(">");
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) AppendKey(c, out);
  out.append("</>");
}

}  // namespace

std::string StylesPart::Key(const pugi::xml_node& n) const {
  std::string out;
  AppendKey(n, out);
  return out;
}

void StylesPart::Load(const std::string& bytes, const std::string& partName, const std::string& fileName) {
  LoadPart(doc_, bytes, partName, fileName);
  const pugi::xml_node root = doc_.document_element();
  // The Normal style's font: the first cell style format's font.
  std::size_t fontIndex = 0;
  if (pugi::xml_node csx = Child(root, "cellStyleXfs")) {
    if (pugi::xml_node x = Child(csx, "xf")) fontIndex = std::strtoul(x.attribute("fontId").value(), nullptr, 10);
  }
  if (pugi::xml_node fonts = Child(root, "fonts")) {
    std::size_t i = 0;
    for (pugi::xml_node f = Child(fonts, "font"); f; f = NextSibling(f, "font"), ++i) {
      if (i != fontIndex) continue;
      if (pugi::xml_node n = Child(f, "name")) fontName_ = n.attribute("val").value();
      if (pugi::xml_node s = Child(f, "sz")) fontPoints_ = std::strtod(s.attribute("val").value(), nullptr);
      break;
    }
  }
  if (pugi::xml_node x = Child(root, "cellXfs")) {
    for (pugi::xml_node f = Child(x, "xf"); f; f = NextSibling(f, "xf")) xfs_.push_back(f);
  }
  if (pugi::xml_node b = Child(root, "borders")) {
    for (pugi::xml_node f = Child(b, "border"); f; f = NextSibling(f, "border")) borders_.push_back(f);
  }
  originalXfs_ = xfs_.size();
  originalBorders_ = borders_.size();
  for (std::size_t i = 0; i < xfs_.size(); ++i) xfIndex_.emplace(Key(xfs_[i]), static_cast<std::uint32_t>(i));
  for (std::size_t i = 0; i < borders_.size(); ++i) {
    borderIndex_.emplace(Key(borders_[i]), static_cast<std::uint32_t>(i));
  }
  scratchXfs_ = scratch_.append_child("xfs");
  scratchBorders_ = scratch_.append_child("borders");
}

void StylesPart::LoadNew() {
  static const char kMinimal[] =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
      "<fonts count=\"1\"><font><sz val=\"11\"/><name val=\"Calibri\"/><family val=\"2\"/></font></fonts>"
      "<fills count=\"2\"><fill><patternFill patternType=\"none\"/></fill><fill><patternFill "
      "patternType=\"gray125\"/></fill></fills>"
      "<borders count=\"1\"><border><left/><right/><top/><bottom/><diagonal/></border></borders>"
      "<cellStyleXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\"/></cellStyleXfs>"
      "<cellXfs count=\"1\"><xf numFmtId=\"0\" fontId=\"0\" fillId=\"0\" borderId=\"0\" xfId=\"0\"/></cellXfs>"
      "<cellStyles count=\"1\"><cellStyle name=\"Normal\" xfId=\"0\" builtinId=\"0\"/></cellStyles>"
      "</styleSheet>";
  Load(kMinimal, "xl/styles.xml", "");
  changed_ = true;
}

pugi::xml_node StylesPart::cellXfs() {
  pugi::xml_node root = doc_.document_element();
  pugi::xml_node x = Child(root, "cellXfs");
  if (x) return x;
  const std::string name = PrefixOf(root) + "cellXfs";
  for (const char* after : {"cellStyleXfs", "borders", "fills", "fonts", "numFmts"}) {
    if (pugi::xml_node n = Child(root, after)) return root.insert_child_after(name.c_str(), n);
  }
  return root.prepend_child(name.c_str());
}

pugi::xml_node StylesPart::borders() {
  pugi::xml_node root = doc_.document_element();
  pugi::xml_node x = Child(root, "borders");
  if (x) return x;
  const std::string name = PrefixOf(root) + "borders";
  for (const char* after : {"fills", "fonts", "numFmts"}) {
    if (pugi::xml_node n = Child(root, after)) return root.insert_child_after(name.c_str(), n);
  }
  return root.prepend_child(name.c_str());
}

std::uint32_t StylesPart::Convert(std::uint32_t xf, const std::function<void(XfEditor&)>& change) {
  pugi::xml_document work;
  pugi::xml_node x;
  if (xf < xfs_.size()) {
    x = work.append_copy(xfs_[xf]);
  } else if (!xfs_.empty()) {
    x = work.append_copy(xfs_[0]);
  } else {
    x = work.append_child((PrefixOf(doc_.document_element()) + "xf").c_str());
    x.append_attribute("numFmtId") = "0";
    x.append_attribute("fontId") = "0";
    x.append_attribute("fillId") = "0";
    x.append_attribute("borderId") = "0";
    x.append_attribute("xfId") = "0";
  }
  const std::size_t borderId = std::strtoul(x.attribute("borderId").value(), nullptr, 10);
  pugi::xml_node b;
  if (borderId < borders_.size()) {
    b = work.append_copy(borders_[borderId]);
  } else {
    b = work.append_child((PrefixOf(doc_.document_element()) + "border").c_str());
    const std::string p = PrefixOf(b);
    for (const char* side : {"left", "right", "top", "bottom", "diagonal"}) b.append_child((p + side).c_str());
  }
  XfEditor editor(x, b);
  change(editor);
  if (editor.borderChanged()) {
    const std::string key = Key(b);
    auto it = borderIndex_.find(key);
    std::uint32_t id;
    if (it != borderIndex_.end()) {
      id = it->second;
    } else {
      id = static_cast<std::uint32_t>(borders_.size());
      borders_.push_back(scratchBorders_.append_copy(b));
      borderIndex_.emplace(key, id);
    }
    SetAttribute(x, "borderId", std::to_string(id));
    SetAttribute(x, "applyBorder", "1");
  }
  (void)kBorderChildren;
  const std::string key = Key(x);
  auto it = xfIndex_.find(key);
  if (it != xfIndex_.end()) return it->second;
  if (xfs_.size() >= kMaxFormats) {
    document::RefuseTooManyCellFormats();
  }
  const auto id = static_cast<std::uint32_t>(xfs_.size());
  xfs_.push_back(scratchXfs_.append_copy(x));
  xfIndex_.emplace(key, id);
  changed_ = true;
  return id;
}

std::vector<std::uint32_t> StylesPart::DropUnusedAdded(const std::vector<bool>& used) {
  std::vector<std::uint32_t> map(xfs_.size());
  std::vector<pugi::xml_node> kept(xfs_.begin(), xfs_.begin() + static_cast<std::ptrdiff_t>(originalXfs_));
  for (std::size_t i = 0; i < xfs_.size(); ++i) {
    if (i < originalXfs_) {
      map[i] = static_cast<std::uint32_t>(i);
    } else if (i < used.size() && used[i]) {
      map[i] = static_cast<std::uint32_t>(kept.size());
      kept.push_back(xfs_[i]);
    } else {
      map[i] = 0;
    }
  }
  // Borders the kept added formats use; added borders no one uses go.
  std::vector<std::uint32_t> borderMap(borders_.size());
  std::vector<pugi::xml_node> keptBorders(borders_.begin(),
                                          borders_.begin() + static_cast<std::ptrdiff_t>(originalBorders_));
  std::vector<bool> borderUsed(borders_.size(), false);
  for (std::size_t i = originalXfs_; i < kept.size(); ++i) {
    const std::size_t b = std::strtoul(kept[i].attribute("borderId").value(), nullptr, 10);
    if (b < borderUsed.size()) borderUsed[b] = true;
  }
  for (std::size_t i = 0; i < borders_.size(); ++i) {
    if (i < originalBorders_) {
      borderMap[i] = static_cast<std::uint32_t>(i);
    } else if (borderUsed[i]) {
      borderMap[i] = static_cast<std::uint32_t>(keptBorders.size());
      keptBorders.push_back(borders_[i]);
    }
  }
  if (kept.size() > originalXfs_) {
    pugi::xml_node bs = borders();
    for (std::size_t i = originalBorders_; i < keptBorders.size(); ++i) {
      keptBorders[i] = bs.append_copy(keptBorders[i]);
    }
    SetAttribute(bs, "count", std::to_string(keptBorders.size()));
    pugi::xml_node xs = cellXfs();
    for (std::size_t i = originalXfs_; i < kept.size(); ++i) {
      pugi::xml_node n = xs.append_copy(kept[i]);
      const std::size_t b = std::strtoul(n.attribute("borderId").value(), nullptr, 10);
      if (b < borderMap.size()) SetAttribute(n, "borderId", std::to_string(borderMap[b]));
      kept[i] = n;
    }
    SetAttribute(xs, "count", std::to_string(kept.size()));
    changed_ = true;
  }
  xfs_ = std::move(kept);
  originalXfs_ = xfs_.size();
  borders_ = std::move(keptBorders);
  originalBorders_ = borders_.size();
  scratch_.reset();
  scratchXfs_ = scratch_.append_child("xfs");
  scratchBorders_ = scratch_.append_child("borders");
  xfIndex_.clear();
  borderIndex_.clear();
  for (std::size_t i = 0; i < xfs_.size(); ++i) xfIndex_.emplace(Key(xfs_[i]), static_cast<std::uint32_t>(i));
  for (std::size_t i = 0; i < borders_.size(); ++i) borderIndex_.emplace(Key(borders_[i]), static_cast<std::uint32_t>(i));
  return map;
}

std::string StylesPart::Save() { return SavePart(doc_); }

}  // namespace tavolen::spreadsheet::xlsx
