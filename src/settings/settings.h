#pragma once
// The seven layout settings, and moving them to and from the settings file.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "settings/file_locations.h"

namespace tavolen::settings {

struct SettingsRecord {
  double ImageHeightCm = 0;
  double ImageWidthCm = 0;
  double CommentWidthCm = 0;
  std::uint8_t ImageGapRows = 0;
  std::uint8_t PageGapRows = 0;
  std::uint8_t ImagesPerPage = 0;
  std::string SaveFolder;
  // The caption of a photograph without one of its own (generation/captions.h),
  // one text a line; empty: no pattern. Optional in the file.
  std::vector<std::string> CaptionPattern;
  // 縦横比を保つ: each photograph is drawn at the largest size of its own
  // proportions that fits the picture's box, centred in it (off: it fills
  // the box). Not one of the seven: a file without the key means off.
  bool KeepAspectRatio = false;
};

// The settings file, its one section and its keys, in the order they are read and written.
inline constexpr const char* kSettingsFileName = "Ostrel.ini";
inline constexpr const char* kSettingsSection = "Soft";
inline constexpr const char* kKeyImageHeight = "画像縦";
inline constexpr const char* kKeyImageWidth = "画像横";
inline constexpr const char* kKeyCommentWidth = "コメント";
inline constexpr const char* kKeyImageGapRows = "画像行";
inline constexpr const char* kKeyPageGapRows = "ページ行";
inline constexpr const char* kKeyImagesPerPage = "繰返数";
inline constexpr const char* kKeySaveFolder = "フォルダ";
// The caption pattern, its lines in one value: "\n" between lines, "\\" for
// a backslash (any other backslash stands for itself). A file without the key
// has no pattern, and is written without it while there is none.
inline constexpr const char* kKeyCaptionPattern = "コメント欄の書式";

// The pattern's lines as the key's value, and back.
std::string CaptionPatternValue(const std::vector<std::string>& lines);
std::vector<std::string> CaptionPatternLines(const std::string& value);
// After the seven: "1" on, "0" off; missing or empty, off.
inline constexpr const char* kKeyKeepAspectRatio = "縦横比を保つ";

// Size of the read buffer: a value is at most kProfileBufferSize - 1 bytes of
// code page 932 text, a longer one is cut there.
inline constexpr std::size_t kProfileBufferSize = 1023;

// The one record of the process.
SettingsRecord& Settings();

// Reads the seven keys of SettingsFilePath() and replaces the fields one by
// one, in file order. First makes the user's settings file from the shipped
// one when it is due (PrepareUserSettings).
// Throws tavolen::AppError naming the file, the key and the text found when a
// key is missing or its value does not convert; the fields read before it
// keep their new values.
//   13 the file, the section or the key is missing, or the text is empty or no number;
//      the file is in another encoding or no text (UnusableSettingsFile), before any field changes;
//    6 a byte value outside 0 to 255, or a number too large for a double;
//   70, 75 the file exists but cannot be read.
// Then reads 縦横比を保つ: missing or empty is off, 0 off, another whole
// number on; other text fails as a byte key does.
void LoadSettings();

// Writes all seven fields to SettingsFilePath(), in the order LoadSettings
// reads them, and the caption pattern after them when there is one or the
// file has its key. The seven key
// writes are applied together and the file is replaced once: the file then
// holds what seven writes in a row would give, or, on failure, its old text. Throws
// tavolen::AppError naming the file when the write is refused (70 permission
// denied or read-only file, 76 folder not found, 75 other failures such as a
// full disk), when SaveFolder holds a line break or a character that code page
// 932 cannot hold (5), or when a centimetre value is infinite or not a number
// (6), and, the file left as it is, when the file is in another encoding
// than code page 932 (UTF-8, UTF-16) or no text (75, see UnusableSettingsFile). The record keeps its values either way.
// 縦横比を保つ is written with them when it is on ("1"), or ("0") when the
// file holds the key already: a file that never had it stays seven keys.
void StoreSettings();

// Why the settings file can be neither read nor written, when it is saved in
// another encoding than code page 932 (UTF-8, UTF-16) or is no text at all (a
// control character other than tab, line ends, vertical tab, form feed,
// Ctrl-Z and NUL, which the profile functions read); nothing for a file that
// is missing or code page 932 text.
std::optional<std::string> UnusableSettingsFile();

// Throws the AppError that StoreSettings would throw for this SaveFolder (5:
// a character that code page 932 cannot hold, a line break), naming the
// settings file and the key; nothing is written.
void CheckSaveFolder(const std::string& folder);
// The same for the caption pattern (5: a character that code page 932 cannot hold).
void CheckCaptionPattern(const std::vector<std::string>& lines);

// mode 1 reads (value is the default), mode 2 writes value; any other mode
// touches nothing. Returns the value read, or an empty text.
// Throws tavolen::AppError: 5 for a text that code page 932 cannot hold or a
// write of a line break; a write that the system refuses as StoreSettings; a
// read of a file that exists but cannot be read, 70 or 75.
std::string ProfileIO(std::uint8_t mode, const std::string& fileName, const std::string& section,
                      const std::string& key, const std::string& value);

}  // namespace tavolen::settings
