#include "settings/settings.h"

#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "core/app_error.h"
#include "core/program_state.h"
#include "settings/atomic_file.h"
#include "platform/cp932.h"
#include "core/app_error.h"
#include "settings/profile_file.h"
#include "settings/value_text.h"

namespace tavolen::settings {
namespace {

constexpr std::uint8_t kModeRead = 1;
constexpr std::uint8_t kModeWrite = 2;

std::string FileKey(const std::string& fileName, const std::string& key) {
  return "設定ファイル「" + fileName + "」のキー「" + key + "」";
}

// Code page 932 form of a text, with the file and the key in the error.
std::string ToCodePage(const std::string& text, const std::string& fileName, const std::string& key, bool writing) {
  try {
    return platform::Utf8ToCp932(text);
  } catch (const AppError& error) {
    throw AppError(error.number(),
                   FileKey(fileName, key) + (writing ? "に書き込めません。" : "を読み込めません。") + error.description());
  }
}

// The text encoding of a settings file saved in something other than code
// page 932, or nullptr.
const char* ForeignEncoding(std::string_view content) {
  if (content.substr(0, 2) == "\xFF\xFE" || content.substr(0, 2) == "\xFE\xFF") return "UTF-16";
  if (platform::IsUtf8Text(content)) return "UTF-8";
  return nullptr;
}

std::string NotCodePage932(const std::string& fileName, const char* encoding) {
  return "設定ファイル「" + fileName + "」は " + encoding +
         " で保存されているため読み込めません。設定ファイルは Shift_JIS（コードページ 932）で保存して下さい。"
         "テキストエディタで開き、文字コードに「Shift_JIS」（Windows のメモ帳では「ANSI」）を選んで"
         "保存し直すか、コマンドでは iconv -f " +
         encoding + " -t CP932 で変換できます。";
}

// Whether the byte is a control character that no text of a settings file
// holds. A settings file is text of code page 932, in which the Windows
// profile functions take tab, vertical tab, form feed and Ctrl-Z (0x1A, the
// end-of-file mark that copy /a appends) for blanks, end a line at CR and LF,
// and end a value at NUL (files padded with NULs read as their text): none
// of those makes a file binary. Every other byte below 0x20, and DEL (0x7F),
// does: a picture, a workbook or an archive saved under the settings file's
// name is full of them. Trail bytes of double-byte characters are never
// below 0x40, so the walk is by character.
bool IsBinaryByte(unsigned char b) {
  if (b == 0x7F) return true;
  if (b >= 0x20) return false;
  return !(b == 0x00 || b == '\t' || b == '\n' || b == '\v' || b == '\f' || b == '\r' || b == 0x1A);
}

// The description of a file that is no text at all: the first control
// character that none holds, and where it is.
std::optional<std::string> NotText(const std::string& fileName, std::string_view content) {
  for (std::size_t pos = 0; pos < content.size();) {
    const auto b = static_cast<unsigned char>(content[pos]);
    const std::size_t length = platform::Cp932CharLength(content, pos);
    if (length == 1 && IsBinaryByte(b)) {
      char code[8];
      std::snprintf(code, sizeof code, "0x%02X", b);
      return "設定ファイル「" + fileName + "」はテキストのファイルではないため読み込めません（" +
             std::to_string(pos + 1) + " バイト目に、テキストにはない制御文字 " + code +
             " があります）。設定ファイルは Shift_JIS（コードページ 932）のテキストで保存して下さい。";
    }
    pos += length;
  }
  return std::nullopt;
}

// Why `content` is no settings file the profile functions read: text in
// another encoding, or no text; nothing for code page 932 text.
std::optional<std::string> NotASettingsFile(const std::string& fileName, std::string_view content) {
  if (const char* encoding = ForeignEncoding(content)) return NotCodePage932(fileName, encoding);
  return NotText(fileName, content);
}

// Why a key read as an empty text: the file, the section or the key is
// missing, or the value is empty.
std::string DescribeEmpty(const std::string& fileName, const std::string& key) {
  std::optional<std::string> content;
  try {
    content = ReadWholeFile(fileName);
  } catch (const AppError&) {
    // It was readable a moment ago; describe it as an empty value.
    content = std::string();
  }
  const std::string section = kSettingsSection;
  if (content) {
    if (std::optional<std::string> why = NotASettingsFile(fileName, *content)) return *why;
  }
  if (!content) {
    return "設定ファイル「" + fileName + "」が見つかりません（キー「" + key + "」を読み込めません）。";
  }
  if (!profile::HasSection(*content, section)) {
    return "設定ファイル「" + fileName + "」にセクション「" + section + "」がありません（キー「" + key +
           "」を読み込めません）。";
  }
  if (!profile::FindValue(*content, section, platform::Utf8ToCp932(key))) {
    return "設定ファイル「" + fileName + "」のセクション「" + section + "」にキー「" + key + "」がありません。";
  }
  return FileKey(fileName, key) + "の値が空です。数値を指定してください。";
}

[[noreturn]] void ThrowNotConverted(NumberStatus status, const std::string& fileName, const std::string& key,
                                    const std::string& text, bool byteValue) {
  if (status == NumberStatus::kOutOfRange) {
    throw AppError(error_code::kOverflow,
                   FileKey(fileName, key) + "の値「" + text + "」は" +
                       (byteValue ? "0 から 255 の範囲にありません。" : "大きすぎて扱えません。"));
  }
  if (text.empty()) throw AppError(error_code::kTypeMismatch, DescribeEmpty(fileName, key));
  throw AppError(error_code::kTypeMismatch, FileKey(fileName, key) + "の値「" + text + "」は数値ではありません。");
}

std::string ReadKey(const std::string& fileName, const char* key) {
  return ProfileIO(kModeRead, fileName, kSettingsSection, key, std::string());
}

double ReadCentimetres(const char* key) {
  const std::string fileName = SettingsFilePath();
  const std::string text = ReadKey(fileName, key);
  double value = 0;
  const NumberStatus status = ConvertDecimal(text, value);
  if (status != NumberStatus::kConverted) ThrowNotConverted(status, fileName, key, text, false);
  return value;
}

// The value 0 to 255 that `text`, read from `key`, holds.
std::uint8_t ByteValueOf(const std::string& fileName, const char* key, const std::string& text) {
  std::uint8_t value = 0;
  const NumberStatus status = ConvertByteValue(text, value);
  if (status != NumberStatus::kConverted) ThrowNotConverted(status, fileName, key, text, true);
  return value;
}

std::uint8_t ReadByteValue(const char* key) {
  const std::string fileName = SettingsFilePath();
  return ByteValueOf(fileName, key, ReadKey(fileName, key));
}

// A key that is off when missing or empty.
bool ReadSwitch(const char* key) {
  const std::string fileName = SettingsFilePath();
  const std::string text = ReadKey(fileName, key);
  return !text.empty() && ByteValueOf(fileName, key, text) != 0;
}

std::string CentimetreValueText(double value, const std::string& fileName, const char* key) {
  if (!std::isfinite(value)) {
    throw AppError(error_code::kOverflow,
                   FileKey(fileName, key) + "に書き込めません。値が有限の数ではありません（" + CentimetreText(value) + "）。");
  }
  return CentimetreText(value);
}

}  // namespace

SettingsRecord& Settings() {
  static SettingsRecord record;
  return record;
}

void LoadSettings() {
  PrepareUserSettings();
  // A file that is no settings file is not read at all: keys found in a
  // picture's or an archive's bytes would be no settings of the user's.
  if (const std::optional<std::string> unusable = UnusableSettingsFile()) {
    throw AppError(error_code::kTypeMismatch, *unusable);
  }
  SettingsRecord& settings = Settings();
  // Each field takes its value as soon as its own key has converted.
  settings.ImageHeightCm = ReadCentimetres(kKeyImageHeight);
  settings.ImageWidthCm = ReadCentimetres(kKeyImageWidth);
  settings.CommentWidthCm = ReadCentimetres(kKeyCommentWidth);
  settings.ImageGapRows = ReadByteValue(kKeyImageGapRows);
  settings.PageGapRows = ReadByteValue(kKeyPageGapRows);
  settings.ImagesPerPage = ReadByteValue(kKeyImagesPerPage);
  settings.SaveFolder = ReadKey(SettingsFilePath(), kKeySaveFolder);
  settings.KeepAspectRatio = ReadSwitch(kKeyKeepAspectRatio);
  settings.CaptionPattern = CaptionPatternLines(ReadKey(SettingsFilePath(), kKeyCaptionPattern));
}

std::string CaptionPatternValue(const std::vector<std::string>& lines) {
  std::string value;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) value += "\\n";
    for (char c : lines[i]) {
      if (c == '\\') value += '\\';
      value += c;
    }
  }
  return value;
}

std::vector<std::string> CaptionPatternLines(const std::string& value) {
  std::vector<std::string> lines;
  if (value.empty()) return lines;
  lines.emplace_back();
  for (std::size_t at = 0; at < value.size(); ++at) {
    const char c = value[at];
    const char next = at + 1 < value.size() ? value[at + 1] : '\0';
    if (c == '\\' && next == 'n') {
      lines.emplace_back();
      ++at;
    } else if (c == '\\' && next == '\\') {
      lines.back() += '\\';
      ++at;
    } else {
      lines.back() += c;
    }
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

std::optional<std::string> UnusableSettingsFile() {
  const std::string fileName = SettingsFilePath();
  std::optional<std::string> content;
  try {
    content = ReadWholeFile(fileName);
  } catch (const AppError&) {
    return std::nullopt;  // the load and the store report what keeps them from the file
  }
  if (!content) return std::nullopt;
  return NotASettingsFile(fileName, *content);
}

void StoreSettings() {
  const SettingsRecord& settings = Settings();
  PrepareUserSettings();
  const std::string fileName = SettingsFilePath();
  // The file is read once: what it is, which keys it has, and the text the
  // new values go into.
  const std::optional<std::string> content = ReadWholeFile(fileName);
  // Keys of code page 932 written into text of another encoding, or into
  // something that is no text, would make a file that nothing reads.
  if (content) {
    if (const std::optional<std::string> unusable = NotASettingsFile(fileName, *content)) {
      throw AppError(error_code::kPathFileAccessError, *unusable);
    }
  }
  const std::string section = ToCodePage(kSettingsSection, fileName, kSettingsSection, true);
  auto valueInFile = [&](const char* key) -> std::optional<std::string> {
    if (!content) return std::nullopt;
    return profile::FindValue(*content, section, ToCodePage(key, fileName, key, true));
  };
  std::vector<std::pair<const char*, std::string>> texts = {
      {kKeyImageHeight, CentimetreValueText(settings.ImageHeightCm, fileName, kKeyImageHeight)},
      {kKeyImageWidth, CentimetreValueText(settings.ImageWidthCm, fileName, kKeyImageWidth)},
      {kKeyCommentWidth, CentimetreValueText(settings.CommentWidthCm, fileName, kKeyCommentWidth)},
      {kKeyImageGapRows, ByteText(settings.ImageGapRows)},
      {kKeyPageGapRows, ByteText(settings.PageGapRows)},
      {kKeyImagesPerPage, ByteText(settings.ImagesPerPage)},
      {kKeySaveFolder, settings.SaveFolder},
  };
  const std::optional<std::string> keepAspectRatio = valueInFile(kKeyKeepAspectRatio);
  if (settings.KeepAspectRatio || (keepAspectRatio && !keepAspectRatio->empty())) {
    texts.emplace_back(kKeyKeepAspectRatio, settings.KeepAspectRatio ? "1" : "0");
  }
  std::vector<profile::Entry> entries;
  for (const auto& [key, text] : texts) {
    entries.push_back({ToCodePage(key, fileName, key, true), ToCodePage(text, fileName, key, true)});
  }
  // The pattern only where there is one, or where the file has one to replace.
  const std::string pattern = CaptionPatternValue(settings.CaptionPattern);
  if (!pattern.empty() || valueInFile(kKeyCaptionPattern)) {
    entries.push_back({ToCodePage(kKeyCaptionPattern, fileName, kKeyCaptionPattern, true),
                       ToCodePage(pattern, fileName, kKeyCaptionPattern, true)});
  }
  // All seven in one replace of the file: the same text as seven writes in a
  // row, but never a file with only some of them.
  profile::WriteStringsOver(content, section, entries, fileName);
}

void CheckSaveFolder(const std::string& folder) {
  const std::string fileName = SettingsFilePath();
  profile::CheckStorable(ToCodePage(kSettingsSection, fileName, kSettingsSection, true),
                         ToCodePage(kKeySaveFolder, fileName, kKeySaveFolder, true),
                         ToCodePage(folder, fileName, kKeySaveFolder, true), fileName);
}

void CheckCaptionPattern(const std::vector<std::string>& lines) {
  const std::string fileName = SettingsFilePath();
  profile::CheckStorable(ToCodePage(kSettingsSection, fileName, kSettingsSection, true),
                         ToCodePage(kKeyCaptionPattern, fileName, kKeyCaptionPattern, true),
                         ToCodePage(CaptionPatternValue(lines), fileName, kKeyCaptionPattern, true), fileName);
}

std::string ProfileIO(std::uint8_t mode, const std::string& fileName, const std::string& section,
                      const std::string& key, const std::string& value) {
  if (mode == kModeRead) {
    const std::string bytes =
        profile::ReadString(ToCodePage(section, fileName, key, false), ToCodePage(key, fileName, key, false),
                            ToCodePage(value, fileName, key, false), kProfileBufferSize, fileName);
    return platform::Cp932ToUtf8(bytes);
  }
  if (mode == kModeWrite) {
    profile::WriteString(ToCodePage(section, fileName, key, true), ToCodePage(key, fileName, key, true),
                         ToCodePage(value, fileName, key, true), fileName);
  }
  return std::string();
}

}  // namespace tavolen::settings
