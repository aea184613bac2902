#pragma once
// What a strict XML reader other than the program's own (libxml2, namespaces
// on, nothing repaired) makes of a part the program wrote: whether it is
// well-formed, and the texts and attributes it reads from it. pugixml, which
// writes the parts, also reads things no other reader accepts (a character
// reference to a control character, an undeclared prefix), so the parts are
// judged here.

#include <libxml/parser.h>
#include <libxml/xpath.h>
#include <libxml/xpathInternals.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tavolen::spreadsheet::xlsx::testing {

// The namespaces the paths below may use by these prefixes.
inline const std::map<std::string, std::string>& PathNamespaces() {
  static const std::map<std::string, std::string> ns = {
      {"ct", "http://schemas.openxmlformats.org/package/2006/content-types"},
      {"pr", "http://schemas.openxmlformats.org/package/2006/relationships"},
      {"cp", "http://schemas.openxmlformats.org/package/2006/metadata/core-properties"},
      {"dc", "http://purl.org/dc/elements/1.1/"},
      {"dcterms", "http://purl.org/dc/terms/"},
      {"m", "http://schemas.openxmlformats.org/spreadsheetml/2006/main"},
      {"r", "http://schemas.openxmlformats.org/officeDocument/2006/relationships"},
      {"xdr", "http://schemas.openxmlformats.org/drawingml/2006/spreadsheetDrawing"},
      {"a", "http://schemas.openxmlformats.org/drawingml/2006/main"},
      {"xml", "http://www.w3.org/XML/1998/namespace"},
  };
  return ns;
}

class StrictXml {
 public:
  explicit StrictXml(const std::string& bytes) {
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    doc_ = xmlCtxtReadMemory(ctxt, bytes.data(), static_cast<int>(bytes.size()), "part.xml", nullptr,
                             XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    if (doc_ == nullptr || !ctxt->wellFormed || !ctxt->nsWellFormed) {
      const xmlError* e = xmlCtxtGetLastError(ctxt);
      problem_ = e && e->message ? e->message : "not well-formed";
      while (!problem_.empty() && problem_.back() == '\n') problem_.pop_back();
      if (problem_.empty()) problem_ = "not well-formed";
    }
    xmlFreeParserCtxt(ctxt);
  }
  ~StrictXml() {
    if (doc_) xmlFreeDoc(doc_);
  }
  StrictXml(const StrictXml&) = delete;
  StrictXml& operator=(const StrictXml&) = delete;

  // "" for a well-formed part whose every prefix is declared; else what is wrong.
  const std::string& problem() const { return problem_; }

  // The string values of what an XPath expression (prefixes of
  // PathNamespaces) selects: texts of elements, values of attributes.
  std::vector<std::string> Values(const std::string& path) const {
    std::vector<std::string> out;
    if (!problem_.empty() || doc_ == nullptr) return out;
    xmlXPathContextPtr x = xmlXPathNewContext(doc_);
    for (const auto& [prefix, uri] : PathNamespaces()) {
      if (prefix != "xml") xmlXPathRegisterNs(x, Chars(prefix), Chars(uri));
    }
    xmlXPathObjectPtr r = xmlXPathEvalExpression(Chars(path), x);
    if (r && r->nodesetval) {
      for (int i = 0; i < r->nodesetval->nodeNr; ++i) {
        xmlChar* s = xmlNodeGetContent(r->nodesetval->nodeTab[i]);
        out.emplace_back(s ? reinterpret_cast<const char*>(s) : "");
        xmlFree(s);
      }
    }
    if (r) xmlXPathFreeObject(r);
    xmlXPathFreeContext(x);
    return out;
  }
  // The one value the path selects; "<none>" or "<N values>" otherwise.
  std::string Value(const std::string& path) const {
    const std::vector<std::string> v = Values(path);
    if (v.size() == 1) return v[0];
    return v.empty() ? "<none>" : "<" + std::to_string(v.size()) + " values>";
  }
  std::size_t Count(const std::string& path) const { return Values(path).size(); }

 private:
  static const xmlChar* Chars(const std::string& s) { return reinterpret_cast<const xmlChar*>(s.c_str()); }
  xmlDocPtr doc_ = nullptr;
  std::string problem_;
};

}  // namespace tavolen::spreadsheet::xlsx::testing
