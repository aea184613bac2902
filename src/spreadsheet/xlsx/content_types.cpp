#include "spreadsheet/xlsx/content_types.h"

#include <strings.h>

#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {
namespace {
std::string Slashed(const std::string& part) { return part.empty() || part[0] != '/' ? "/" + part : part; }
bool SameIgnoringCase(const std::string& a, const char* b) { return strcasecmp(a.c_str(), b) == 0; }
}  // namespace

void ContentTypes::Load(const std::string& bytes, const std::string& fileName) {
  LoadPart(doc_, bytes, kContentTypesPart, fileName);
}

std::string ContentTypes::Save() const { return SavePart(doc_); }

std::string ContentTypes::Of(const std::string& partName) const {
  const std::string p = Slashed(partName);
  const pugi::xml_node root = doc_.document_element();
  for (pugi::xml_node o = Child(root, "Override"); o; o = NextSibling(o, "Override")) {
    if (SameIgnoringCase(p, o.attribute("PartName").value())) return o.attribute("ContentType").value();
  }
  const auto dot = p.rfind('.');
  if (dot == std::string::npos || p.find('/', dot) != std::string::npos) return "";
  const std::string ext = p.substr(dot + 1);
  for (pugi::xml_node d = Child(root, "Default"); d; d = NextSibling(d, "Default")) {
    if (SameIgnoringCase(ext, d.attribute("Extension").value())) return d.attribute("ContentType").value();
  }
  return "";
}

void ContentTypes::SetOverride(const std::string& partName, const std::string& type) {
  const std::string p = Slashed(partName);
  pugi::xml_node root = doc_.document_element();
  for (pugi::xml_node o = Child(root, "Override"); o; o = NextSibling(o, "Override")) {
    if (SameIgnoringCase(p, o.attribute("PartName").value())) {
      if (type != o.attribute("ContentType").value()) {
        o.attribute("ContentType").set_value(type.c_str());
        changed_ = true;
      }
      return;
    }
  }
  pugi::xml_node o = AppendChild(root, "Override");
  o.append_attribute("PartName") = p.c_str();
  o.append_attribute("ContentType") = type.c_str();
  changed_ = true;
}

void ContentTypes::EnsureDefault(const std::string& extension, const std::string& type) {
  pugi::xml_node root = doc_.document_element();
  pugi::xml_node last;
  for (pugi::xml_node d = Child(root, "Default"); d; d = NextSibling(d, "Default")) {
    if (SameIgnoringCase(extension, d.attribute("Extension").value())) return;
    last = d;
  }
  // Defaults come first, as writers put them.
  const std::string name = PrefixOf(root) + "Default";
  pugi::xml_node d = last ? root.insert_child_after(name.c_str(), last) : root.prepend_child(name.c_str());
  d.append_attribute("Extension") = extension.c_str();
  d.append_attribute("ContentType") = type.c_str();
  changed_ = true;
}

}  // namespace tavolen::spreadsheet::xlsx
