#include "spreadsheet/xlsx/drawing_part.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "spreadsheet/document/text.h"
#include "spreadsheet/xlsx/xml_text.h"
#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// The shape ids in use: every cNvPr's id that is a valid one (an unsigned
// 32-bit number); others name nothing a new id could clash with.
void CollectShapeIds(const pugi::xml_node& n, std::unordered_set<std::uint32_t>& ids) {
  for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling()) {
    if (c.type() != pugi::node_element) continue;
    if (LocalName(c.name()) == "cNvPr") {
      const char* text = c.attribute("id").value();
      char* end = nullptr;
      errno = 0;
      const unsigned long long v = std::strtoull(text, &end, 10);
      if (end != text && *end == '\0' && errno == 0 && *text != '-' && v <= kMaxShapeId) {
        ids.insert(static_cast<std::uint32_t>(v));
      }
    }
    CollectShapeIds(c, ids);
  }
}

// The first transform of the anchor's shape: a:xfrm of a picture's, a
// shape's or a connector's spPr, a group's grpSpPr, or a frame's xdr:xfrm.
pugi::xml_node ShapeTransform(const pugi::xml_node& anchor) {
  for (pugi::xml_node shape = anchor.first_child(); shape; shape = shape.next_sibling()) {
    if (shape.type() != pugi::node_element) continue;
    const std::string_view kind = LocalName(shape.name());
    if (kind == "from" || kind == "to" || kind == "clientData") continue;
    if (pugi::xml_node x = Child(shape, "xfrm")) return x;  // graphicFrame
    for (const char* props : {"spPr", "grpSpPr"}) {
      if (pugi::xml_node x = Child(Child(shape, props), "xfrm")) return x;
    }
  }
  return {};
}

bool EmuAttribute(const pugi::xml_node& n, const char* name, long long& value) {
  const char* text = n.attribute(name).value();
  char* end = nullptr;
  errno = 0;
  const long long v = std::strtoll(text, &end, 10);
  if (end == text || *end != '\0' || errno != 0) return false;
  value = v;
  return true;
}

}  // namespace

bool DrawingPart::HoldKeptShapes() {
  bool changed = false;
  pugi::xml_node root = doc_.document_element();
  for (pugi::xml_node anchor = root.first_child(); anchor; anchor = anchor.next_sibling()) {
    if (anchor.type() != pugi::node_element || LocalName(anchor.name()) != "twoCellAnchor") continue;
    const std::string_view editAs = anchor.attribute("editAs").value();
    if (editAs != "oneCell" && editAs != "absolute") continue;
    const pugi::xml_node xfrm = ShapeTransform(anchor);
    long long x = 0, y = 0, cx = 0, cy = 0;
    const pugi::xml_node off = Child(xfrm, "off"), ext = Child(xfrm, "ext");
    if (!EmuAttribute(ext, "cx", cx) || !EmuAttribute(ext, "cy", cy) || cx <= 0 || cy <= 0) continue;
    const bool absolute = editAs == "absolute";
    if (absolute && (!EmuAttribute(off, "x", x) || !EmuAttribute(off, "y", y) || x < 0 || y < 0)) continue;
    const pugi::xml_node from = Child(anchor, "from"), to = Child(anchor, "to");
    if (!from || !to) continue;
    anchor.set_name((xdr_ + (absolute ? "absoluteAnchor" : "oneCellAnchor")).c_str());
    anchor.remove_attribute("editAs");
    pugi::xml_node size = anchor.insert_child_after((xdr_ + "ext").c_str(), to);
    size.append_attribute("cx") = cx;
    size.append_attribute("cy") = cy;
    anchor.remove_child(to);
    if (absolute) {
      pugi::xml_node pos = anchor.insert_child_before((xdr_ + "pos").c_str(), from);
      pos.append_attribute("x") = x;
      pos.append_attribute("y") = y;
      anchor.remove_child(from);
    }
    changed = true;
  }
  return changed;
}

void DrawingPart::Load(const std::string& bytes, const std::string& partName, const std::string& fileName) {
  LoadPart(doc_, bytes, partName, fileName);
  pugi::xml_node root = doc_.document_element();
  xdr_ = PrefixFor(root, ns::kDrawing, "xdr");
  a_ = PrefixFor(root, ns::kDrawingMain, "a");
  r_ = PrefixFor(root, ns::kRelationships, "r");
  usedIds_.clear();
  CollectShapeIds(root, usedIds_);
  std::uint64_t largest = 1;
  for (const std::uint32_t id : usedIds_) largest = std::max<std::uint64_t>(largest, id);
  nextId_ = largest + 1;
}

std::uint32_t DrawingPart::TakeShapeId() {
  // Past the largest id in use while there is room; after the largest
  // possible id, the unused ones from the bottom.
  if (nextId_ > kMaxShapeId) nextId_ = 2;
  while (usedIds_.count(static_cast<std::uint32_t>(nextId_))) {
    if (++nextId_ > kMaxShapeId) nextId_ = 2;
  }
  const auto id = static_cast<std::uint32_t>(nextId_++);
  usedIds_.insert(id);
  return id;
}

void DrawingPart::LoadNew() {
  doc_.reset();
  pugi::xml_node d = doc_.append_child(pugi::node_declaration);
  d.append_attribute("version") = "1.0";
  d.append_attribute("encoding") = "UTF-8";
  d.append_attribute("standalone") = "yes";
  pugi::xml_node root = doc_.append_child("xdr:wsDr");
  root.append_attribute("xmlns:xdr") = ns::kDrawing;
  root.append_attribute("xmlns:a") = ns::kDrawingMain;
  xdr_ = "xdr:";
  a_ = "a:";
  r_ = PrefixFor(root, ns::kRelationships, "r");
  usedIds_.clear();
  nextId_ = 2;
}

std::string DrawingPart::Save() const { return SavePart(doc_); }

void DrawingPart::Add(const AnchoredPicture& p) {
  pugi::xml_node root = doc_.document_element();
  auto el = [](pugi::xml_node parent, const std::string& name) { return parent.append_child(name.c_str()); };
  pugi::xml_node anchor = el(root, xdr_ + "oneCellAnchor");
  pugi::xml_node from = el(anchor, xdr_ + "from");
  el(from, xdr_ + "col").text().set(p.col);
  el(from, xdr_ + "colOff").text().set(static_cast<long long>(p.colOff));
  el(from, xdr_ + "row").text().set(p.row);
  el(from, xdr_ + "rowOff").text().set(static_cast<long long>(p.rowOff));
  pugi::xml_node ext = el(anchor, xdr_ + "ext");
  ext.append_attribute("cx") = static_cast<long long>(p.cx);
  ext.append_attribute("cy") = static_cast<long long>(p.cy);

  pugi::xml_node pic = el(anchor, xdr_ + "pic");
  pugi::xml_node nv = el(pic, xdr_ + "nvPicPr");
  pugi::xml_node cNvPr = el(nv, xdr_ + "cNvPr");
  const std::uint32_t id = TakeShapeId();
  cNvPr.append_attribute("id") = id;
  cNvPr.append_attribute("name") = ("Picture " + std::to_string(id - 1)).c_str();
  // The file name as XML can hold it; a name in another encoding is decoded
  // (code page 932) or has its stray bytes replaced, as the part could not be
  // read with them.
  const std::string description = WithoutNonXmlCharacters(document::FileNameText(p.description));
  if (!description.empty()) cNvPr.append_attribute("descr") = description.c_str();
  pugi::xml_node cNvPicPr = el(nv, xdr_ + "cNvPicPr");
  pugi::xml_node locks = el(cNvPicPr, a_ + "picLocks");
  if (p.lockAspectRatio) locks.append_attribute("noChangeAspect") = "1";

  pugi::xml_node fill = el(pic, xdr_ + "blipFill");
  pugi::xml_node blip = el(fill, a_ + "blip");
  blip.append_attribute((r_ + "embed").c_str()) = p.relationshipId.c_str();
  el(el(fill, a_ + "stretch"), a_ + "fillRect");

  pugi::xml_node spPr = el(pic, xdr_ + "spPr");
  pugi::xml_node xfrm = el(spPr, a_ + "xfrm");
  pugi::xml_node off = el(xfrm, a_ + "off");
  off.append_attribute("x") = static_cast<long long>(p.x);
  off.append_attribute("y") = static_cast<long long>(p.y);
  pugi::xml_node e2 = el(xfrm, a_ + "ext");
  e2.append_attribute("cx") = static_cast<long long>(p.cx);
  e2.append_attribute("cy") = static_cast<long long>(p.cy);
  pugi::xml_node geom = el(spPr, a_ + "prstGeom");
  geom.append_attribute("prst") = "rect";
  el(geom, a_ + "avLst");

  el(anchor, xdr_ + "clientData");
  ++added_;
}

}  // namespace tavolen::spreadsheet::xlsx
