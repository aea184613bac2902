#pragma once
// What the compound-file reader, writer and checks share: the numbers of the
// container format, the error descriptions (AppError 1004 naming the file)
// and the rules for entry names. Not for use outside cfb/.

#include <gsf/gsf-input.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "core/app_error.h"

namespace tavolen::spreadsheet::cfb::detail {

inline constexpr std::int32_t kError = error_code::kApplicationDefined;

inline constexpr std::uint32_t kEndOfChain = 0xFFFFFFFEu;
inline constexpr std::uint32_t kFreeSector = 0xFFFFFFFFu;
inline constexpr std::uint32_t kMaxRegularSector = 0xFFFFFFFAu;
inline constexpr std::uint32_t kNoStream = 0xFFFFFFFFu;
inline constexpr std::size_t kHeaderSize = 512;
inline constexpr std::size_t kDirectoryEntrySize = 128;
inline constexpr std::uint32_t kMiniStreamCutoff = 4096;
// More directory entries than any workbook has (a large macro project holds a
// few hundred).
inline constexpr std::uint64_t kMaxDirectoryEntries = 4096;
// libgsf keeps one bit per allocation table entry on the stack while it
// follows a chain; keep that below 1 MB.
inline constexpr std::uint64_t kMaxChainBitmapBytes = 1u << 20;
inline constexpr std::size_t kCopyChunk = 64 * 1024;
// Stream sizes are 32-bit in files with 512-byte sectors.
inline constexpr std::uint64_t kMaxStreamSize = 0xFFFFFFFFu;

inline constexpr std::uint8_t kSignature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};

// libgsf's own complaints about damaged files go to a silent log handler.
void SilenceLibgsf();

inline std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
inline std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// A name as it may appear in a message: control characters as \ooo, in 「」.
std::string Quoted(const std::string& path);
// The description of an errno value.
std::string SystemErrorText(int err);

[[noreturn]] void Fail(std::string description);
// A failure in what the opened file holds (ErrorKind::kOpenedFile), found
// when it is opened or when one of its streams is read later.
[[noreturn]] void FailOpened(std::string description);
[[noreturn]] void FailDamaged(const std::string& file);
[[noreturn]] void FailTruncated(const std::string& file);
[[noreturn]] void FailStreamData(const std::string& file, const std::string& stream);

// Whether the writer can create an entry of that name (1 to 31 UTF-16 units,
// none of / \ : !), and the form in which the format compares names
// (regardless of letter case).
bool ValidName(const std::string& name);
std::string UpperKey(const std::string& name);

struct GObjectUnref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
using InputPtr = std::unique_ptr<GsfInput, GObjectUnref>;

}  // namespace tavolen::spreadsheet::cfb::detail
