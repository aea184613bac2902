// Writes into many generated files, made of the pieces that trip parsers up:
// trail bytes that look like brackets, lone lead bytes, odd line ends, blanks,
// comments, names of either case. Whatever the file, a write must give back
// its value, change no other entry, and two writes must equal the last one.

#include <gtest/gtest.h>

#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "platform/cp932.h"
#include "settings/profile_file.h"

namespace tavolen::settings::profile {
namespace {

const std::vector<std::string>& Names() {
  static const std::vector<std::string> names = {
      "Soft", "soft", "SOFT", "a", "A", platform::Utf8ToCp932("画像縦"), platform::Utf8ToCp932("ゾロ"), platform::Utf8ToCp932("ソ"),
      platform::Utf8ToCp932("ア"), platform::Utf8ToCp932("ヂ"), platform::Utf8ToCp932("ー"), "\xBA\xD2"};
  return names;
}

const std::vector<std::string>& Pieces() {
  static const std::vector<std::string> pieces = {
      "[", "]", "=", " ", "\t", ";", "\r\n", "\n", "\r", "\x83", "\x81", "\x5B", "\x5D", "\x5C", "x", "1",
      platform::Utf8ToCp932("ゾ"), platform::Utf8ToCp932("ソ"), platform::Utf8ToCp932("写真"), "\x85\x40"};
  return pieces;
}

std::string RandomFile(std::mt19937& random) {
  const auto& names = Names();
  const auto& pieces = Pieces();
  std::uniform_int_distribution<std::size_t> lines(0, 12);
  std::uniform_int_distribution<int> kind(0, 9);
  std::uniform_int_distribution<std::size_t> name(0, names.size() - 1);
  std::uniform_int_distribution<std::size_t> piece(0, pieces.size() - 1);
  std::uniform_int_distribution<int> count(0, 4);
  std::string text;
  const std::size_t n = lines(random);
  for (std::size_t i = 0; i < n; ++i) {
    switch (kind(random)) {
      case 0:
      case 1:
        text += " [" + names[name(random)] + "] ";
        break;
      case 2:
      case 3:
      case 4:
        text += names[name(random)] + " = " + names[name(random)];
        break;
      case 5:
        text += ";" + names[name(random)] + "=c";
        break;
      default:
        for (int j = count(random); j >= 0; --j) text += pieces[piece(random)];
        break;
    }
    text += (kind(random) < 7) ? "\r\n" : "\n";
  }
  if (kind(random) == 0) text += names[name(random)] + "=tail";          // no line end at all
  if (kind(random) == 0) text += "\r";                                    // a lone carriage return at the end
  return text;
}

bool SameName(const std::string& a, const std::string& b) {
  // The case of ASCII letters aside; the pool has no other folding.
  if (a.size() != b.size()) return false;
  return FindValue("[" + a + "]\nk=1\n", b, "k").has_value();
}

TEST(ProfileFileProperty, AWriteChangesItsOwnEntryAndNothingElse) {
  std::mt19937 random(20240917);
  const auto& names = Names();
  std::uniform_int_distribution<std::size_t> name(0, names.size() - 1);
  const std::string values[] = {"", "v", platform::Utf8ToCp932("C:\\ソ[ゾ]\\"), "a = b", "\x83"};
  std::uniform_int_distribution<std::size_t> value(0, std::size(values) - 1);

  for (int round = 0; round < 3000; ++round) {
    const std::string before = RandomFile(random);
    const std::string& section = names[name(random)];
    const std::string& key = names[name(random)];
    const std::string& v = values[value(random)];
    SCOPED_TRACE(::testing::PrintToString(before) + " [" + section + "] " + key);

    const std::string after = WithValue(before, section, key, v);
    ASSERT_EQ(FindValue(after, section, key), v);
    for (const std::string& s : names) {
      for (const std::string& k : names) {
        if (SameName(s, section) && SameName(k, key)) continue;
        ASSERT_EQ(FindValue(after, s, k), FindValue(before, s, k)) << "[" << s << "] " << k;
      }
    }
    // The old text is still there, around the new or replaced line.
    std::size_t common = 0;
    while (common < before.size() && common < after.size() && before[common] == after[common]) ++common;
    std::size_t tail = 0;
    while (tail < before.size() - common && tail < after.size() - common &&
           before[before.size() - 1 - tail] == after[after.size() - 1 - tail]) {
      ++tail;
    }
    const std::string removed = before.substr(common, before.size() - common - tail);
    ASSERT_EQ(removed.find('\n'), std::string::npos) << "a write removed a line end";

    ASSERT_EQ(WithValue(WithValue(before, section, key, "first"), section, key, v), after);
  }
}

}  // namespace
}  // namespace tavolen::settings::profile
