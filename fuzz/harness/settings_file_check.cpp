/*
 * Tests the settings text twice, first in memory and then through a real file. In memory each
 * key's value is looked up, cut, converted and rewritten, with the values found at the start as
 * the baseline for the other keys. Through the file the bytes are loaded, stored and loaded again
 * by way of the program-wide settings record, so that record is reset before each load. A refused
 * load ends the check, and a refused store must leave the file's bytes alone.
 */
#include "settings_file_check.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "platform/cp932.h"
#include "settings/profile_file.h"
#include "settings/settings.h"
#include "settings/value_text.h"

namespace tavolen::fuzz {
namespace {

const char* const kSettingsKeys[] = {
    settings::kKeyImageHeight, settings::kKeyImageWidth,   settings::kKeyCommentWidth, settings::kKeyImageGapRows,
    settings::kKeyPageGapRows, settings::kKeyImagesPerPage, settings::kKeySaveFolder};

// What the settings store does with a value text.
void ValueText(const std::string& text) {
  using namespace settings;
  using namespace platform;
  double d = 0;
  const NumberStatus ds = ConvertDecimal(text, d);
  if (ds == NumberStatus::kConverted) {
    Check(std::isfinite(d), "a converted number that is not finite");
    // Written and read again, a value stays what it was written as.
    const std::string written = CentimetreText(d);
    // Texts are compared, not doubles: digits dropped by the first writing do not count, but a
    // second writing must change nothing more.
    double again = 0;
    Check(ConvertDecimal(written, again) == NumberStatus::kConverted, "the written text " + written + " does not read");
    Check(CentimetreText(again) == written, "the text " + written + " reads as another value");
  }
  std::uint8_t b = 0;
  if (ConvertByteValue(text, b) == NumberStatus::kConverted) {
    // Also guards the next line, since d is the text's number only after a successful conversion.
    Check(ds == NumberStatus::kConverted, "a byte value that is no number");
    // In the default rounding mode nearbyint takes halves to the even neighbour, so 12.5 must give
    // 12 and 13.5 must give 14.
    Check(std::nearbyint(d) == b, "a byte value that is not the rounded number");
    std::uint8_t again = 0;
    Check(ConvertByteValue(ByteText(b), again) == NumberStatus::kConverted && again == b, "byte text round trip");
  }
}

// Centimetres count as equal when they are written the same; the other fields must match exactly.
bool SameRecord(const settings::SettingsRecord& a, const settings::SettingsRecord& b) {
  auto sameCm = [](double x, double y) {
    return settings::CentimetreText(x) == settings::CentimetreText(y);
  };
  return sameCm(a.ImageHeightCm, b.ImageHeightCm) && sameCm(a.ImageWidthCm, b.ImageWidthCm) &&
         sameCm(a.CommentWidthCm, b.CommentWidthCm) && a.ImageGapRows == b.ImageGapRows &&
         a.PageGapRows == b.PageGapRows && a.ImagesPerPage == b.ImagesPerPage && a.SaveFolder == b.SaveFolder;
}

}  // namespace

void SettingsFile(Input in) {
  using namespace settings;
  using namespace platform;
  const std::string_view content(reinterpret_cast<const char*>(in.data()), in.size());
  const std::string section = kSettingsSection;
  std::vector<std::string> keys;
  std::vector<std::optional<std::string>> values;
  for (const char* key : kSettingsKeys) {
    keys.push_back(Utf8ToCp932(key));
    values.push_back(profile::FindValue(content, section, keys.back()));
  }
  (void)profile::HasSection(content, section);
  for (std::size_t k = 0; k < keys.size(); ++k) {
    if (!values[k]) continue;
    const std::string& v = *values[k];
    // A carriage return alone does not end a line; a line feed always does.
    Check(v.find('\n') == std::string::npos, "a value with a line feed");
    // The limit counts code page 932 bytes, so the cut comes before the conversion; a kanji of two
    // bytes there usually takes three in UTF-8.
    const std::string cut = v.substr(0, Cp932CutLength(v, kProfileBufferSize - 1));
    const std::string text = Cp932ToUtf8(cut);
    Check(IsValidUtf8(text), "a read value that is not UTF-8");
    ValueText(text);

    // Replacing one key's value leaves the others as they were.
    const std::string changed = profile::WithValue(content, section, keys[k], "12.5");
    Check(profile::FindValue(changed, section, keys[k]) == std::optional<std::string>("12.5"),
          "a written value does not read back");
    for (std::size_t o = 0; o < keys.size(); ++o) {
      // The optionals are compared whole, so a key that was absent must stay absent.
      if (o != k) Check(profile::FindValue(changed, section, keys[o]) == values[o], "writing one key changed another");
    }
  }

  // Through the file, as the program loads and stores it.
  State().AppFolder = ScratchFolder() + "/";
  const std::string file = SettingsFilePath();
  WriteFile(file, in.data(), in.size());
  SettingsRecord& record = Settings();
  // The record outlives this call, so values from an earlier input must not remain in it.
  record = SettingsRecord{};
  try {
    LoadSettings();
  } catch (const AppError&) {
    return;
  }
  // A copy, because record refers to the shared settings, which are reset and loaded again below.
  const SettingsRecord loaded = record;
  Check(IsValidUtf8(loaded.SaveFolder), "a folder text that is not UTF-8");
  try {
    StoreSettings();
  } catch (const AppError&) {
    const std::vector<std::uint8_t> now = ReadFile(file);
    // The sizes are compared first, since std::equal reads as many bytes from the input as the
    // file holds.
    Check(now.size() == in.size() && std::equal(now.begin(), now.end(), in.begin()),
          "a refused store changed the file");
    return;
  }
  // Without this reset, values left from the first load could pass for stored ones.
  record = SettingsRecord{};
  try {
    LoadSettings();
  } catch (const AppError& e) {
    Check(false, "stored settings do not load: " + e.description());
  }
  Check(SameRecord(record, loaded), "stored settings load as other values");
}

}  // namespace tavolen::fuzz
