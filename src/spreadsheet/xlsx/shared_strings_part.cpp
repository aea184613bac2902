#include "spreadsheet/xlsx/shared_strings_part.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "spreadsheet/document/text.h"
#include "spreadsheet/xlsx/xml_text.h"
#include "spreadsheet/xlsx/xml_util.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// Cell texts hold what XML cannot (control characters) in the package's own
// escape, "_xHHHH_" with the character's code in four hex digits, as the
// spreadsheet application writes them; an underscore that would start such
// an escape is itself written "_x005F_".
bool EscapeAt(std::string_view s, std::size_t at) {
  if (at + 7 > s.size() || s[at] != '_' || s[at + 1] != 'x' || s[at + 6] != '_') return false;
  for (std::size_t k = at + 2; k < at + 6; ++k) {
    const char c = s[k];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'))) return false;
  }
  return true;
}

std::string Hex4(unsigned code) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "_x%04X_", code);
  return buf;
}

// The text as the part stores it. A carriage return is escaped too: as it
// is, every reader would read it as a line feed.
std::string Escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (EscapeAt(text, i)) {
      out += "_x005F_";
      ++i;
    } else if (const std::size_t n = NonXmlCharacterAt(text, i); n == 1 || c == '\r') {
      out += Hex4(c);
      ++i;
    } else if (n == 3) {
      out += Hex4(static_cast<unsigned char>(text[i + 2]) == 0xBE ? 0xFFFE : 0xFFFF);
      i += 3;
    } else {
      out += text[i++];
    }
  }
  return out;
}

// The text an entry holds, its escapes undone.
std::string Unescaped(std::string_view stored) {
  std::string out;
  out.reserve(stored.size());
  for (std::size_t i = 0; i < stored.size();) {
    if (EscapeAt(stored, i)) {
      const auto code = static_cast<char16_t>(std::strtoul(std::string(stored.substr(i + 2, 4)).c_str(), nullptr, 16));
      out += document::Utf16ToUtf8(std::u16string_view(&code, 1));
      i += 7;
    } else {
      out += stored[i++];
    }
  }
  return out;
}

constexpr std::uint32_t kIndexedEntries = 65536;

bool IsXmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

}  // namespace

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
    // New cells share the first entries only: an index of every entry of a
    // large template would cost more than the entries themselves.
    if (plain && count_ < kIndexedEntries) index_.emplace(Unescaped(t.text().get()), count_);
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
  const std::string stored = Escaped(text);
  if (!stored.empty() && (IsXmlSpace(stored.front()) || IsXmlSpace(stored.back()) ||
                          stored.find('\n') != std::string::npos)) {
    t.append_attribute("xml:space") = "preserve";
  }
  t.text().set(stored.c_str());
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
