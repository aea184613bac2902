/*
 * Turns a failed condition into an abort or an exception, depending on the build, and tests UTF-8
 * strictly.
 */
#include "shared.h"

#include <cstdio>
#include <cstdlib>

namespace tavolen::fuzz {

// With ok false this does not return in either build; callers rely on that after Check(false,
// ...).
void Check(bool ok, const std::string& what) {
  if (ok) return;
#ifdef TAVOLEN_FUZZING
  std::fprintf(stderr, "harness check failed: %s\n", what.c_str());
  std::abort();
#else
  throw HarnessFailure(what);
#endif
}

bool IsValidUtf8(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = b < 0x80 ? 1 : (b >= 0xC2 && b <= 0xDF) ? 2 : (b >= 0xE0 && b <= 0xEF) ? 3
                                                            : (b >= 0xF0 && b <= 0xF4) ? 4 : 0;
    if (n == 0 || i + n > s.size()) return false;
    for (std::size_t k = 1; k < n; ++k) {
      if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
    }
    const auto b1 = static_cast<unsigned char>(n > 1 ? s[i + 1] : 0);
    // Rejects overlong forms, surrogates and values above U+10FFFF: ED A0 80 would be U+D800.
    if ((b == 0xE0 && b1 < 0xA0) || (b == 0xED && b1 >= 0xA0) || (b == 0xF0 && b1 < 0x90) ||
        (b == 0xF4 && b1 >= 0x90)) {
      return false;
    }
    i += n;
  }
  return true;
}

}  // namespace tavolen::fuzz
