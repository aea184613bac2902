#include "spreadsheet/xlsx/shared_strings_part.h"

#include <cstdlib>

#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {

void SharedStringsPart::Load(const std::string& bytes, const std::string& partName, const std::string& fileName) {
  LoadPart(doc_, bytes, partName, fileName);
  const pugi::xml_node root = doc_.document_element();
  for (pugi::xml_node si = Child(root, "si"); si; si = NextSibling(si, "si")) {
    // Only entries that are one plain text are shared with new cells.
    const pugi::xml_node t = Child(si, "t");
    bool plain = t && !NextSibling(t, "t");
    for (pugi::xml_node c = si.first_child(); c && plain; c = c.next_sibling()) {
      if (c.type() == pugi::node_element && LocalName(c.name()) != "t") plain = false;
    }
    if (plain) index_.emplace(t.text().get(), count_);
    ++count_;
  }
  if (pugi::xml_attribute c = root.attribute("count")) references_ = std::strtoll(c.value(), nullptr, 10);
}

void SharedStringsPart::LoadNew() {
  doc_.reset();
  pugi::xml_node d = doc_.append_child(pugi::node_declaration);
  d.append_attribute("version") = "1.0";
  d.append_attribute("encoding") = "UTF-8";
  d.append_attribute("standalone") = "yes";
  pugi::xml_node root = doc_.append_child("sst");
  root.append_attribute("xmlns") = ns::kMain;
  references_ = 0;
  changed_ = true;
}

std::uint32_t SharedStringsPart::Intern(const std::string& text) {
  if (references_ >= 0) ++references_;
  changed_ = true;
  auto it = index_.find(text);
  if (it != index_.end()) return it->second;
  pugi::xml_node si = AppendChild(doc_.document_element(), "si");
  pugi::xml_node t = AppendChild(si, "t");
  if (!text.empty() && (text.front() == ' ' || text.back() == ' ' || text.front() == '\t' || text.back() == '\t' ||
                        text.find('\n') != std::string::npos)) {
    t.append_attribute("xml:space") = "preserve";
  }
  t.text().set(text.c_str());
  index_.emplace(text, count_);
  return count_++;
}

std::string SharedStringsPart::Save() {
  pugi::xml_node root = doc_.document_element();
  if (references_ >= 0) {
    if (!root.attribute("count")) root.append_attribute("count");
    root.attribute("count").set_value(std::to_string(references_).c_str());
  }
  if (!root.attribute("uniqueCount")) root.append_attribute("uniqueCount");
  root.attribute("uniqueCount").set_value(std::to_string(count_).c_str());
  return SavePart(doc_);
}

}  // namespace tavolen::spreadsheet::xlsx
