// The summary property set: a small header, a list of (format id, offset)
// pairs, and for each section a size, a count, (property id, offset) pairs
// and the typed values. Values other than the ones we change are kept as
// the bytes between their offset and the next one, so any type, the
// dictionary and any padding survive untouched.
//
// Written by hand: libgsf's property code rebuilds the whole set from what
// it understands and would drop or retype properties it does not know.

#include "spreadsheet/oleps/summary_information.h"

#include <algorithm>
#include <cstring>
#include <set>

#include "platform/cp932.h"

namespace tavolen::spreadsheet::oleps {

namespace {

constexpr std::int32_t kError = error_code::kApplicationDefined;

constexpr std::uint16_t kVtI2 = 0x0002;
constexpr std::uint16_t kVtLpstr = 0x001E;
constexpr std::uint16_t kVtLpwstr = 0x001F;

constexpr std::uint16_t kCodePageUnicode = 1200;
constexpr std::uint16_t kCodePageUtf8 = 65001;
constexpr std::uint16_t kCodePageJapanese = 932;
constexpr std::uint16_t kCodePageDefault = 1252;

// F29F85E0-4FF9-1068-AB91-08002B27B3D9 as stored.
constexpr std::uint8_t kSummaryFmtid[16] = {0xE0, 0x85, 0x9F, 0xF2, 0xF9, 0x4F, 0x68, 0x10,
                                            0xAB, 0x91, 0x08, 0x00, 0x2B, 0x27, 0xB3, 0xD9};

constexpr std::size_t kHeaderSize = 28;
constexpr std::size_t kSectionEntrySize = 20;
// A property set holds far fewer properties; refuse counts that only a
// damaged stream has before sizing anything from them.
constexpr std::uint32_t kMaxSections = 16;

std::uint16_t Le16(const std::uint8_t* p) { return static_cast<std::uint16_t>(p[0] | (p[1] << 8)); }
std::uint32_t Le32(const std::uint8_t* p) {
  return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
         (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}
void Put16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}
void Put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
void Set32(std::vector<std::uint8_t>& out, std::size_t at, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
}
void PadTo4(std::vector<std::uint8_t>& out) {
  while (out.size() % 4) out.push_back(0);
}

[[noreturn]] void FailDamaged(const std::string& displayName) {
  const std::string where = displayName.empty() ? "" : "ファイル「" + displayName + "」の";
  throw AppError(kError, where + "ドキュメントのプロパティ (SummaryInformation) が壊れています。");
}

// The iconv name of a Windows code page, or "" when we know none.
std::string CharsetOf(std::uint16_t codePage) {
  switch (codePage) {
    case kCodePageUnicode:
      return "UTF-16LE";
    case 1201:
      return "UTF-16BE";
    case kCodePageUtf8:
      return "UTF-8";
    case kCodePageJapanese:
      return "CP932";  // not SHIFT_JIS: that one maps 0x5C and 0x8160 differently
    case 936:
      return "CP936";
    case 949:
      return "CP949";
    case 950:
      return "CP950";
    case 10000:
      return "MACINTOSH";
    case 20127:
      return "ASCII";
    case 28591:
      return "ISO-8859-1";
    default:
      if ((codePage >= 1250 && codePage <= 1258) || codePage == 874 || codePage == 437 || codePage == 850 ||
          codePage == 852 || codePage == 866)
        return "CP" + std::to_string(codePage);
      return "";
  }
}

// Converts between charsets; nothing when a character has no counterpart or
// the input is not valid in `from`.
std::optional<std::string> Convert(std::string_view in, const std::string& from, const std::string& to) {
  if (from.empty() || to.empty()) return std::nullopt;
  return platform::ConvertText(in, from.c_str(), to.c_str());
}

bool ValidUtf8(std::string_view s) { return Convert(s, "UTF-8", "UTF-16LE").has_value(); }

// The text in the code page when it comes back unchanged (CP932, for one,
// takes some characters one way only).
std::optional<std::string> EncodeExactly(std::string_view utf8, std::uint16_t codePage) {
  const std::string charset = CharsetOf(codePage);
  auto encoded = Convert(utf8, "UTF-8", charset);
  if (!encoded) return std::nullopt;
  auto back = Convert(*encoded, charset, "UTF-8");
  if (!back || *back != utf8) return std::nullopt;
  return encoded;
}

std::string Utf16Bytes(std::string_view utf8) { return Convert(utf8, "UTF-8", "UTF-16LE").value_or(""); }

// A CodePageString value (type word included) in the given code page: the
// size counts the bytes with the terminating NUL (two bytes in UTF-16).
std::vector<std::uint8_t> LpstrValue(const std::string& encoded, std::uint16_t codePage) {
  const std::size_t nul = codePage == kCodePageUnicode ? 2 : 1;
  std::vector<std::uint8_t> v;
  Put16(v, kVtLpstr);
  Put16(v, 0);
  Put32(v, static_cast<std::uint32_t>(encoded.size() + nul));
  v.insert(v.end(), encoded.begin(), encoded.end());
  v.insert(v.end(), nul, 0);
  PadTo4(v);
  return v;
}

// A UnicodeString value: the length counts characters with the NUL.
std::vector<std::uint8_t> LpwstrValue(const std::string& utf16) {
  std::vector<std::uint8_t> v;
  Put16(v, kVtLpwstr);
  Put16(v, 0);
  Put32(v, static_cast<std::uint32_t>(utf16.size() / 2 + 1));
  v.insert(v.end(), utf16.begin(), utf16.end());
  v.push_back(0);
  v.push_back(0);
  PadTo4(v);
  return v;
}

std::vector<std::uint8_t> CodePageValue(std::uint16_t codePage) {
  std::vector<std::uint8_t> v;
  Put16(v, kVtI2);
  Put16(v, 0);
  Put16(v, codePage);
  Put16(v, 0);
  return v;
}

// Strips the terminating NULs a string value carries.
std::string TrimNuls(std::string s, std::size_t unit) {
  while (s.size() >= unit && std::all_of(s.end() - static_cast<std::ptrdiff_t>(unit), s.end(), [](char c) { return c == 0; }))
    s.resize(s.size() - unit);
  return s;
}

}  // namespace

SummaryInformation SummaryInformation::Empty() {
  SummaryInformation info;
  info.systemIdentifier_ = 0x00020006;  // Win32, 6.0
  info.properties_.push_back({kPidCodePage, CodePageValue(kCodePageUtf8)});
  return info;
}

SummaryInformation SummaryInformation::Parse(const std::vector<std::uint8_t>& bytes, const std::string& displayName) {
  const std::size_t size = bytes.size();
  const std::uint8_t* b = bytes.data();
  if (size < kHeaderSize + kSectionEntrySize) FailDamaged(displayName);
  SummaryInformation info;
  info.byteOrder_ = Le16(b);
  info.version_ = Le16(b + 2);
  info.systemIdentifier_ = Le32(b + 4);
  std::memcpy(info.clsid_, b + 8, 16);
  const std::uint32_t sections = Le32(b + 24);
  if (info.byteOrder_ != 0xFFFE || sections == 0 || sections > kMaxSections ||
      kHeaderSize + std::size_t{sections} * kSectionEntrySize > size)
    FailDamaged(displayName);
  if (std::memcmp(b + kHeaderSize, kSummaryFmtid, 16) != 0) FailDamaged(displayName);

  // Every section's bounds: offset and size inside the stream.
  struct Bounds {
    std::size_t offset, size;
  };
  std::vector<Bounds> bounds;
  for (std::uint32_t i = 0; i < sections; ++i) {
    const std::uint8_t* entry = b + kHeaderSize + i * kSectionEntrySize;
    const std::size_t offset = Le32(entry + 16);
    if (offset < kHeaderSize + std::size_t{sections} * kSectionEntrySize || offset > size || size - offset < 8)
      FailDamaged(displayName);
    const std::size_t sectionSize = Le32(b + offset);
    if (sectionSize < 8 || sectionSize > size - offset) FailDamaged(displayName);
    bounds.push_back({offset, sectionSize});
    if (i > 0) {
      Section s;
      std::memcpy(s.fmtid, entry, 16);
      s.bytes.assign(b + offset, b + offset + sectionSize);
      info.otherSections_.push_back(std::move(s));
    }
  }

  // The first section: its properties, each value running to the next
  // value's offset (or the end of the section).
  const std::uint8_t* section = b + bounds[0].offset;
  const std::size_t sectionSize = bounds[0].size;
  const std::uint32_t count = Le32(section + 4);
  if (count > (sectionSize - 8) / 8) FailDamaged(displayName);
  const std::size_t valuesStart = 8 + std::size_t{count} * 8;
  struct Item {
    std::uint32_t id;
    std::size_t offset;
  };
  std::vector<Item> items;
  std::set<std::uint32_t> ids;
  std::set<std::size_t> offsets;
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t id = Le32(section + 8 + i * 8);
    const std::size_t offset = Le32(section + 12 + i * 8);
    if (offset < valuesStart || offset > sectionSize || sectionSize - offset < 4) FailDamaged(displayName);
    if (!ids.insert(id).second || !offsets.insert(offset).second) FailDamaged(displayName);
    items.push_back({id, offset});
  }
  for (const Item& item : items) {
    auto next = offsets.upper_bound(item.offset);
    const std::size_t end = next == offsets.end() ? sectionSize : *next;
    if (end - item.offset < 4) FailDamaged(displayName);  // not even a type word and padding
    RawProperty p;
    p.id = item.id;
    p.value.assign(section + item.offset, section + end);
    info.properties_.push_back(std::move(p));
  }
  // The code page must be what it says it is, with room for its value: a
  // shorter one would read as the default code page now and as another one
  // once a rewrite has padded it.
  for (const RawProperty& p : info.properties_)
    if (p.id == kPidCodePage && (p.value.size() < 6 || Le16(p.value.data()) != kVtI2)) FailDamaged(displayName);
  return info;
}

std::uint16_t SummaryInformation::CodePage() const {
  for (const RawProperty& p : properties_)
    if (p.id == kPidCodePage && p.value.size() >= 6) return Le16(p.value.data() + 4);
  return kCodePageDefault;
}

std::optional<std::string> SummaryInformation::Text(std::uint32_t pid) const {
  for (const RawProperty& p : properties_) {
    if (p.id != pid || pid == 0 || p.value.size() < 8) continue;
    const std::uint16_t type = Le16(p.value.data());
    const std::size_t length = Le32(p.value.data() + 4);
    const std::size_t room = p.value.size() - 8;
    const char* data = reinterpret_cast<const char*>(p.value.data() + 8);
    if (type == kVtLpstr) {
      if (length > room) return std::nullopt;
      const std::uint16_t codePage = CodePage();
      const std::size_t unit = codePage == kCodePageUnicode ? 2 : 1;
      return Convert(TrimNuls(std::string(data, length), unit), CharsetOf(codePage), "UTF-8");
    }
    if (type == kVtLpwstr) {
      if (length > room / 2) return std::nullopt;
      return Convert(TrimNuls(std::string(data, length * 2), 2), "UTF-16LE", "UTF-8");
    }
    return std::nullopt;
  }
  return std::nullopt;
}

void SummaryInformation::SetText(std::uint32_t pid, std::string_view utf8) {
  if (pid == kPidCodePage || pid == 0 || pid >= 0x80000000u)
    throw AppError(kError, "プロパティ " + std::to_string(pid) + " には文字列を設定できません。");
  if (!ValidUtf8(utf8)) throw AppError(kError, "プロパティに設定する文字列が正しい UTF-8 ではありません。");
  // Where the set's code page carries the text, it stays as it is; where it
  // does not, the set moves to UTF-8 (every reader we know decodes that);
  // only when its other strings cannot move along does this one property
  // become a UTF-16 string instead.
  std::vector<std::uint8_t> value;
  if (auto encoded = EncodeExactly(utf8, CodePage())) {
    value = LpstrValue(*encoded, CodePage());
  } else if (MoveToUtf8()) {
    value = LpstrValue(std::string(utf8), kCodePageUtf8);
  } else {
    value = LpwstrValue(Utf16Bytes(utf8));
  }
  for (RawProperty& p : properties_) {
    if (p.id == pid) {
      p.value = std::move(value);
      return;
    }
  }
  properties_.push_back({pid, std::move(value)});
}

bool SummaryInformation::MoveToUtf8() {
  const std::uint16_t from = CodePage();
  if (from == kCodePageUtf8) return true;
  std::vector<std::vector<std::uint8_t>> moved(properties_.size());
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    const RawProperty& p = properties_[i];
    if (p.id == 0) return false;  // a dictionary's names are in the code page too
    if (p.id == kPidCodePage || p.value.size() < 4) continue;
    const std::uint16_t type = Le16(p.value.data());
    const std::uint16_t base = type & 0x0FFF;
    if ((type & 0x1000) && (base == kVtLpstr || base == 0x0008 || base == 0x000C)) return false;
    if (type == 0x0008) return false;  // VT_BSTR: kept in the code page as well
    if (type != kVtLpstr) continue;
    auto text = Text(p.id);
    if (!text) return false;
    moved[i] = LpstrValue(*text, kCodePageUtf8);
  }
  bool hasCodePage = false;
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    if (!moved[i].empty()) properties_[i].value = std::move(moved[i]);
    if (properties_[i].id == kPidCodePage) {
      properties_[i].value = CodePageValue(kCodePageUtf8);
      hasCodePage = true;
    }
  }
  if (!hasCodePage) properties_.insert(properties_.begin(), {kPidCodePage, CodePageValue(kCodePageUtf8)});
  return true;
}

std::vector<std::uint8_t> SummaryInformation::Serialize() const {
  std::vector<std::uint8_t> out;
  Put16(out, byteOrder_);
  Put16(out, version_);
  Put32(out, systemIdentifier_);
  out.insert(out.end(), clsid_, clsid_ + 16);
  Put32(out, static_cast<std::uint32_t>(1 + otherSections_.size()));
  out.insert(out.end(), kSummaryFmtid, kSummaryFmtid + 16);
  const std::size_t firstOffsetAt = out.size();
  Put32(out, 0);
  std::vector<std::size_t> otherOffsetAt;
  for (const Section& s : otherSections_) {
    out.insert(out.end(), s.fmtid, s.fmtid + 16);
    otherOffsetAt.push_back(out.size());
    Put32(out, 0);
  }

  // The first section.
  const std::size_t start = out.size();
  Set32(out, firstOffsetAt, static_cast<std::uint32_t>(start));
  Put32(out, 0);  // size, below
  Put32(out, static_cast<std::uint32_t>(properties_.size()));
  const std::size_t table = out.size();
  out.resize(out.size() + properties_.size() * 8);
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    PadTo4(out);
    Set32(out, table + i * 8, properties_[i].id);
    Set32(out, table + i * 8 + 4, static_cast<std::uint32_t>(out.size() - start));
    out.insert(out.end(), properties_[i].value.begin(), properties_[i].value.end());
  }
  PadTo4(out);
  Set32(out, start, static_cast<std::uint32_t>(out.size() - start));

  for (std::size_t i = 0; i < otherSections_.size(); ++i) {
    PadTo4(out);
    Set32(out, otherOffsetAt[i], static_cast<std::uint32_t>(out.size()));
    out.insert(out.end(), otherSections_[i].bytes.begin(), otherSections_[i].bytes.end());
  }
  return out;
}

}  // namespace tavolen::spreadsheet::oleps
