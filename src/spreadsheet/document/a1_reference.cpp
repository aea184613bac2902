/*
 * Turns zero-based row and column numbers into A1 text and back. Both parsers share one scan,
 * which checks only the shape of the text and yields one-based numbers; each parser then decides
 * which parts must be present, tests them against the sheet's bounds and subtracts one.
 */
#include "spreadsheet/document/a1_reference.h"

namespace tavolen::spreadsheet::document {
namespace {

struct Scanned {
  bool colDollar = false, rowDollar = false;
  std::size_t letters = 0, digits = 0;
  std::uint32_t col = 0;  // one-based, 0 without letters
  std::uint32_t row = 0;  // one-based, 0 without digits
};

// Reads "[$]letters[$]digits"; none when something else follows or a part
// is too long. `address`: '$' and lower-case letters are taken.
std::optional<Scanned> Scan(std::string_view s, bool address) {
  Scanned out;
  std::size_t i = 0;
  if (address && i < s.size() && s[i] == '$') {
    out.colDollar = true;
    ++i;
  }
  while (i < s.size()) {
    char c = s[i];
    if (address && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c < 'A' || c > 'Z') break;
    out.col = out.col * 26 + static_cast<std::uint32_t>(c - 'A' + 1);
    // Tested after the sum, so a fourth letter still enters col, but at most 475254 fits easily.
    if (++out.letters > 3) return std::nullopt;
    ++i;
  }
  // A second '$' is not skipped here, so "$$3" fails the leftover check below.
  if (out.colDollar && out.letters == 0) {
    // "$3": the dollar belonged to the row.
    out.colDollar = false;
    out.rowDollar = true;
  } else if (address && out.letters && i < s.size() && s[i] == '$') {
    out.rowDollar = true;
    ++i;
  }
  while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
    out.row = out.row * 10 + static_cast<std::uint32_t>(s[i] - '0');
    if (++out.digits > 7) return std::nullopt;
    ++i;
  }
  if (i != s.size()) return std::nullopt;
  return out;
}

}  // namespace

std::string ColumnLetters(std::uint32_t col) {
  std::string s;
  std::uint32_t n = col + 1;
  // No letter stands for zero, hence n - 1: column 26 gives n = 27, 'A', then n = 1, 'A' again:
  // "AA".
  while (n > 0) {
    const std::uint32_t d = (n - 1) % 26;
    s.insert(s.begin(), static_cast<char>('A' + d));
    n = (n - 1) / 26;
  }
  return s;
}

std::string CellReference(std::uint32_t row, std::uint32_t col) { return ColumnLetters(col) + std::to_string(row + 1); }

std::optional<AddressReference> ParseAddressReference(std::string_view text, SheetBounds bounds) {
  const auto s = Scan(text, true);
  // The last test refuses "B$", which would otherwise pass as column B.
  if (!s || (!s->letters && !s->digits) || (s->rowDollar && !s->digits)) return std::nullopt;
  AddressReference out;
  if (s->letters) {
    if (s->col > bounds.columns) return std::nullopt;
    out.col = s->col - 1;
  }
  if (s->digits) {
    // Row 0 has to be refused before the unsigned subtraction, which would wrap.
    if (s->row < 1 || s->row > bounds.rows) return std::nullopt;
    out.row = s->row - 1;
  }
  return out;
}

bool ParseCellReference(std::string_view ref, SheetBounds bounds, std::uint32_t& row, std::uint32_t& col) {
  const auto s = Scan(ref, false);
  if (!s || !s->letters || !s->digits || s->row == 0) return false;
  if (s->col > bounds.columns || s->row > bounds.rows) return false;
  // Written only after every check, so a false return leaves the caller's values untouched.
  row = s->row - 1;
  col = s->col - 1;
  return true;
}

}  // namespace tavolen::spreadsheet::document
