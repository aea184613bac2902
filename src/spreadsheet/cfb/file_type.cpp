#include "spreadsheet/cfb/file_type.h"

#include <cctype>
#include <string_view>

#include "spreadsheet/cfb/cfb_common.h"

namespace tavolen::spreadsheet::cfb::detail {

[[noreturn]] void FailNotCompound(const std::string& file, const std::uint8_t* head, std::size_t n) {
  const std::string f = "ファイル" + Quoted(file);
  const std::string notXls = "Excel 97-2003 形式 (.xls) のブックではありません。";
  if (n >= 4 && head[0] == 'P' && head[1] == 'K' && head[2] == 3 && head[3] == 4) {
    const std::string_view text(reinterpret_cast<const char*>(head), n);
    if (text.find("xl/") != std::string_view::npos || text.find("[Content_Types].xml") != std::string_view::npos)
      Fail(f + "は Excel 2007 以降の形式 (.xlsx) のブックです。" + notXls);
    Fail(f + "は ZIP 形式のファイル (Excel 2007 以降の .xlsx ブックなど) です。" + notXls);
  }
  // A BIFF2 to BIFF5 BOF record (0x0009, 0x0209, 0x0409, 0x0809) at the start
  // with a plausible length: an old worksheet file without container.
  if (n >= 4 && head[0] == 0x09 && (head[1] == 0x00 || head[1] == 0x02 || head[1] == 0x04 || head[1] == 0x08)) {
    const std::uint16_t len = Le16(head + 2);
    if (len >= 4 && len <= 20)
      Fail(f + "は複合ドキュメントに格納されていない古い形式の Excel ファイルです。" + notXls);
  }
  // Text: no NUL and no other control bytes but tab, line breaks and the
  // form feed / escape seen in exported files.
  std::size_t start = 0;
  if (n >= 3 && head[0] == 0xEF && head[1] == 0xBB && head[2] == 0xBF) start = 3;
  bool text = n > start;
  for (std::size_t i = start; i < n && text; ++i) {
    const std::uint8_t c = head[i];
    if (c < 0x20 && c != '\t' && c != '\n' && c != '\r' && c != '\f' && c != 0x1A && c != 0x1B) text = false;
  }
  if (text) {
    std::string lead;
    for (std::size_t i = start; i < n && lead.size() < 64; ++i) {
      const char c = static_cast<char>(head[i]);
      if (lead.empty() && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) continue;
      lead += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    if (lead.rfind("<?xml", 0) == 0 || lead.rfind("<html", 0) == 0 || lead.rfind("<!doctype", 0) == 0)
      Fail(f + "は HTML または XML 形式のファイルです。" + notXls);
    Fail(f + "はテキスト ファイル (CSV など) です。" + notXls);
  }
  Fail(f + "は " + notXls + "(複合ドキュメント形式のファイルではありません)");
}

}  // namespace tavolen::spreadsheet::cfb::detail
