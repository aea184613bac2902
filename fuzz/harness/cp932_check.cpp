#include "cp932_check.h"

#include <string>
#include <string_view>

#include "core/app_error.h"
#include "platform/cp932.h"

namespace tavolen::fuzz {

void Cp932(Input in) {
  using namespace platform;
  const std::string_view bytes(reinterpret_cast<const char*>(in.data()), in.size());

  // Any bytes read from a file become valid UTF-8; what converts back reads the same.
  const std::string text = Cp932ToUtf8(bytes);
  Check(IsValidUtf8(text), "code page 932 text converted to invalid UTF-8");
  try {
    const std::string back = Utf8ToCp932(text);
    Check(Cp932ToUtf8(back) == text, "a text changed on its way through code page 932");
  } catch (const AppError& e) {
    Check(e.number() == error_code::kInvalidArgument, "an unexpected error number");
  }

  // The same bytes taken as program text.
  try {
    const std::string encoded = Utf8ToCp932(bytes);
    Check(IsValidUtf8(bytes), "invalid UTF-8 was converted");
    Check(Cp932ToUtf8(encoded) == bytes, "a converted text does not read back");
  } catch (const AppError& e) {
    Check(e.number() == error_code::kInvalidArgument, "an unexpected error number");
  }

  // Cutting never splits a character.
  const std::size_t limit = bytes.size() / 2;
  const std::size_t cut = Cp932CutLength(bytes, limit);
  Check(cut <= limit, "a cut longer than asked");
  std::size_t pos = 0;
  while (pos < cut) pos += Cp932CharLength(bytes, pos);
  Check(pos == cut, "a cut inside a double-byte character");
}

}  // namespace tavolen::fuzz
