#pragma once
// Initialization files ("[section]" headers and "key=value" lines) read and
// written as code page 932 bytes, the way the settings store needs them:
//
// - Section and key names match regardless of the case of ASCII letters, and
//   blanks (spaces, tabs) around names and values are ignored.
// - A line ends at CR LF, at LF or at a CR alone.
// - A value ends at a NUL byte, and one pair of matching double or single
//   quotes around a value is removed ("C:\写真\" reads as C:\写真\), as the
//   Windows profile functions read a file.
// - A line whose first character is ';' is a comment. Lines before the first
//   section belong to no section. A section that occurs twice is searched in
//   file order, the first key found wins.
// - The text is walked character by character in code page 932, so a trail
//   byte such as 0x5B '[' or 0x5D ']' never looks like punctuation.
// - Writing replaces the line of the key in place, adds a missing key after the
//   last entry of its section and a missing section at the end of the file,
//   and leaves every other byte as it was. New lines take the line end of the
//   file's first line (CR LF for a new file or one without line ends). A value
//   with blanks or a pair of quotes around it is written in double quotes, so
//   that it reads back as it was.
//
// Every call reads the file anew; nothing is cached or kept open.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavolen::settings::profile {

// The value of key in section within content, as read (see above).
std::optional<std::string> FindValue(std::string_view content, std::string_view section, std::string_view key);

// Whether content has a section of that name.
bool HasSection(std::string_view content, std::string_view section);

// content with key in section set to value. The names and the value must be
// storable (see CheckStorable); the caller checks.
std::string WithValue(std::string_view content, std::string_view section, std::string_view key,
                      std::string_view value);

// Throws AppError error_code::kInvalidArgument (naming fileName) for what a line of the
// file cannot hold: a line break or NUL in any of the three, an empty section
// or key, a ']' in the section name, a '=' in the key, or a key that starts
// with '[' or ';'.
void CheckStorable(std::string_view section, std::string_view key, std::string_view value,
                   const std::string& fileName);

// The value, or defaultValue when the file, the section or the key does not
// exist; at most size - 1 bytes, cut before a double-byte character that
// would not fit whole. Throws AppError 70 or 75 when the file exists but
// cannot be read.
std::string ReadString(std::string_view section, std::string_view key, std::string_view defaultValue,
                       std::size_t size, const std::string& fileName);

struct Entry {
  std::string key;
  std::string value;
};

// Sets the keys one after the other and replaces the file once, atomically:
// the result is what one write per key would give. Creates the file when it
// does not exist. Throws AppError (see CheckStorable and ReplaceFileContent);
// the file is then unchanged.
void WriteStrings(std::string_view section, std::span<const Entry> entries, const std::string& fileName);

// The same over the file's `content` as the caller has just read it (nothing:
// the file does not exist), for a caller that looked into it first.
void WriteStringsOver(const std::optional<std::string>& content, std::string_view section,
                      std::span<const Entry> entries, const std::string& fileName);

// One key.
void WriteString(std::string_view section, std::string_view key, std::string_view value,
                 const std::string& fileName);

}  // namespace tavolen::settings::profile
