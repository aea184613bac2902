#include "spreadsheet/xlsx/core_properties.h"

#include <cstring>

#include "spreadsheet/xlsx/xml_text.h"
#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// The element of that local name in the Dublin Core namespace: its prefix
// is the one the root binds to it.
pugi::xml_node Find(const pugi::xml_node& root, const std::string& prefix, const std::string& local) {
  const std::string name = prefix + local;
  for (pugi::xml_node c = root.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && name == c.name()) return c;
  }
  return {};
}

std::string BoundPrefix(const pugi::xml_node& root, const char* uri) {
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n(a.name());
    if (n.rfind("xmlns:", 0) == 0 && std::strcmp(a.value(), uri) == 0) return std::string(n.substr(6)) + ":";
  }
  return "";
}

}  // namespace

void CoreProperties::Load(const std::string& bytes, const std::string& partName, const std::string& fileName) {
  LoadPart(doc_, bytes, partName, fileName);
}

void CoreProperties::LoadNew() {
  doc_.reset();
  pugi::xml_node d = doc_.append_child(pugi::node_declaration);
  d.append_attribute("version") = "1.0";
  d.append_attribute("encoding") = "UTF-8";
  d.append_attribute("standalone") = "yes";
  pugi::xml_node root = doc_.append_child("cp:coreProperties");
  root.append_attribute("xmlns:cp") = ns::kCoreProperties;
  root.append_attribute("xmlns:dc") = ns::kDublinCore;
  root.append_attribute("xmlns:dcterms") = ns::kDublinCoreTerms;
  root.append_attribute("xmlns:dcmitype") = "http://purl.org/dc/dcmitype/";
  root.append_attribute("xmlns:xsi") = "http://www.w3.org/2001/XMLSchema-instance";
}

std::string CoreProperties::Save() const { return SavePart(doc_); }

void CoreProperties::Set(const std::string& element, const std::string& value) {
  pugi::xml_node root = doc_.document_element();
  const std::string prefix = PrefixFor(root, ns::kDublinCore, "dc");
  pugi::xml_node e = Find(root, prefix, element);
  if (!e) e = root.append_child((prefix + element).c_str());
  while (e.first_child()) e.remove_child(e.first_child());
  // A control character would make the part unreadable: it is left out.
  const std::string text = WithoutNonXmlCharacters(value);
  if (!text.empty()) e.append_child(pugi::node_pcdata).set_value(text.c_str());
}

std::string CoreProperties::Get(const std::string& element) const {
  const pugi::xml_node root = doc_.document_element();
  const pugi::xml_node e = Find(root, BoundPrefix(root, ns::kDublinCore), element);
  return e ? e.text().get() : "";
}

}  // namespace tavolen::spreadsheet::xlsx
