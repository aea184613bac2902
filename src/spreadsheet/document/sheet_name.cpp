#include "spreadsheet/document/sheet_name.h"

#include "spreadsheet/document/text.h"

namespace tavolen::spreadsheet::document {
namespace {

char16_t FoldCase(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return static_cast<char16_t>(c + 32);
  if (c >= 0x391 && c <= 0x3A9) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  if (c >= 0xFF21 && c <= 0xFF3A) return static_cast<char16_t>(c + 32);
  return c;
}

}  // namespace

bool SameSheetName(const std::string& a, const std::string& b) {
  std::u16string ua, ub;
  if (!Utf8ToUtf16(a, ua) || !Utf8ToUtf16(b, ub)) return a == b;
  if (ua.size() != ub.size()) return false;
  for (std::size_t i = 0; i < ua.size(); ++i) {
    if (FoldCase(ua[i]) != FoldCase(ub[i])) return false;
  }
  return true;
}

}  // namespace tavolen::spreadsheet::document
