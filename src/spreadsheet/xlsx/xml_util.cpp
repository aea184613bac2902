#include "spreadsheet/xlsx/xml_util.h"

#include <malloc.h>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "core/app_error.h"

namespace tavolen::spreadsheet::xlsx {
namespace {

// The parsed trees of the parts stay until the save: what they hold together
// is counted, and a part whose parsing would take them past kMaxTreeBytes is
// refused. Only parsing is refused: a change to a tree always gets its memory.
constexpr std::int64_t kMaxTreeBytes = std::int64_t{64} << 20;
std::atomic<std::int64_t> treeBytes{0};
thread_local bool parsing = false;
thread_local bool overBudget = false;

void* AllocateTree(std::size_t size) {
  if (parsing && treeBytes.load(std::memory_order_relaxed) + static_cast<std::int64_t>(size) > kMaxTreeBytes) {
    overBudget = true;
    return nullptr;
  }
  void* block = std::malloc(size);
  if (block) treeBytes.fetch_add(static_cast<std::int64_t>(::malloc_usable_size(block)), std::memory_order_relaxed);
  return block;
}

void FreeTree(void* block) {
  if (!block) return;
  treeBytes.fetch_sub(static_cast<std::int64_t>(::malloc_usable_size(block)), std::memory_order_relaxed);
  std::free(block);
}

// Before main, so that every tree of the process is counted from its first block.
const bool kTreesCounted = [] {
  pugi::set_memory_management_functions(AllocateTree, FreeTree);
  return true;
}();

}  // namespace

std::string_view LocalName(const char* qualified) {
  std::string_view q(qualified);
  const auto colon = q.find(':');
  return colon == std::string_view::npos ? q : q.substr(colon + 1);
}

std::string PrefixOf(const pugi::xml_node& node) {
  std::string_view q(node.name());
  const auto colon = q.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(q.substr(0, colon + 1));
}

pugi::xml_node Child(const pugi::xml_node& parent, std::string_view local) {
  for (pugi::xml_node c = parent.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  }
  return {};
}

pugi::xml_node NextSibling(const pugi::xml_node& node, std::string_view local) {
  for (pugi::xml_node c = node.next_sibling(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_element && LocalName(c.name()) == local) return c;
  }
  return {};
}

pugi::xml_node AppendChild(pugi::xml_node parent, std::string_view local) {
  return parent.append_child((PrefixOf(parent) + std::string(local)).c_str());
}

std::string PrefixFor(pugi::xml_node root, const char* uri, const char* fallback) {
  for (pugi::xml_attribute a = root.first_attribute(); a; a = a.next_attribute()) {
    std::string_view n(a.name());
    if (n.rfind("xmlns:", 0) == 0 && std::strcmp(a.value(), uri) == 0) return std::string(n.substr(6)) + ":";
  }
  // The fallback prefix may be taken by another namespace: number it then.
  std::string p = fallback;
  for (int i = 1; root.attribute(("xmlns:" + p).c_str()); ++i) p = std::string(fallback) + std::to_string(i);
  root.append_attribute(("xmlns:" + p).c_str()) = uri;
  return p + ":";
}

namespace {

// What pugixml found wrong, in the program's words (its own texts are
// English), and where: the byte offset in the part.
std::string ParseStatusText(const pugi::xml_parse_result& r) {
  std::string what;
  switch (r.status) {
    case pugi::status_ok: what = "要素がありません"; break;
    case pugi::status_file_not_found: what = "ファイルが見つかりません"; break;
    case pugi::status_io_error: what = "読み込みに失敗しました"; break;
    case pugi::status_out_of_memory: what = "メモリが不足しています"; break;
    case pugi::status_internal_error: what = "XML の処理の内部エラーです"; break;
    case pugi::status_unrecognized_tag: what = "タグを解釈できません"; break;
    case pugi::status_bad_pi: what = "処理命令が正しくありません"; break;
    case pugi::status_bad_comment: what = "コメントが正しくありません"; break;
    case pugi::status_bad_cdata: what = "CDATA セクションが正しくありません"; break;
    case pugi::status_bad_doctype: what = "文書型宣言が正しくありません"; break;
    case pugi::status_bad_pcdata: what = "文字データが正しくありません"; break;
    case pugi::status_bad_start_element: what = "開始タグが正しくありません"; break;
    case pugi::status_bad_attribute: what = "属性が正しくありません"; break;
    case pugi::status_bad_end_element: what = "終了タグが正しくありません"; break;
    case pugi::status_end_element_mismatch: what = "開始タグと終了タグが対応していません"; break;
    case pugi::status_append_invalid_root: what = "ルート要素を追加できません"; break;
    case pugi::status_no_document_element: what = "ルート要素がありません"; break;
    default: what = "XML のエラー " + std::to_string(static_cast<int>(r.status)); break;
  }
  if (r.status != pugi::status_ok && r.status != pugi::status_no_document_element && r.offset >= 0) {
    what += "、" + std::to_string(r.offset) + " バイト目";
  }
  return what;
}

}  // namespace

void LoadPart(pugi::xml_document& doc, const std::string& bytes, const std::string& partName,
              const std::string& fileName) {
  const unsigned options = pugi::parse_default | pugi::parse_declaration | pugi::parse_ws_pcdata;
  (void)kTreesCounted;
  parsing = true;
  overBudget = false;
  const pugi::xml_parse_result r = doc.load_buffer(bytes.data(), bytes.size(), options, pugi::encoding_auto);
  parsing = false;
  if (r.status == pugi::status_out_of_memory) {
    doc.reset();
    if (!overBudget) throw AppError(error_code::kOutOfMemory, kOutOfMemoryText);
    throw AppError(error_code::kApplicationDefined,
                   "ファイル'" + fileName + "'の部品'" + partName + "'は大きすぎるため読み込めません (読み込んだ部品が合わせて " +
                       std::to_string(kMaxTreeBytes >> 20) + " MB を超えます)。ブックが大きすぎます。",
                   ErrorKind::kOpenedFile);
  }
  if (!r || !doc.document_element()) {
    throw AppError(error_code::kApplicationDefined,
                   "ファイル'" + fileName + "'の部品'" + partName + "'は正しい XML ではありません (" +
                       ParseStatusText(r) + ")。ファイルが壊れています。",
                   ErrorKind::kOpenedFile);
  }
}

namespace {
struct StringWriter : pugi::xml_writer {
  std::string out;
  void write(const void* data, std::size_t size) override { out.append(static_cast<const char*>(data), size); }
};
}  // namespace

std::string SavePart(const pugi::xml_document& doc) {
  StringWriter w;
  unsigned flags = pugi::format_raw;
  bool hasDeclaration = false;
  for (pugi::xml_node c = doc.first_child(); c; c = c.next_sibling()) {
    if (c.type() == pugi::node_declaration) hasDeclaration = true;
  }
  if (hasDeclaration) {
    flags |= pugi::format_no_declaration;
  } else {
    w.out = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    flags |= pugi::format_no_declaration;
  }
  doc.save(w, "", flags, pugi::encoding_utf8);
  return std::move(w.out);
}

}  // namespace tavolen::spreadsheet::xlsx
