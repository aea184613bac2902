#include "spreadsheet/xls/records/sst.h"

#include <algorithm>

#include "spreadsheet/xls/records/record_types.h"
#include "spreadsheet/xls/records/unicode_string.h"

namespace tavolen::spreadsheet::xls {
namespace {

// Reads across record boundaries.
class PartReader {
 public:
  explicit PartReader(const std::vector<Record>& parts) : parts_(parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) total_ += parts[i].size;
  }
  bool ok() const { return ok_; }
  std::uint64_t left() const { return total_ - consumed_; }
  bool AtEnd() {
    SkipEmpty();
    return part_ >= parts_.size();
  }

  std::uint8_t U8() {
    SkipEmpty();
    if (part_ >= parts_.size()) {
      ok_ = false;
      return 0;
    }
    ++consumed_;
    return parts_[part_].data[pos_++];
  }
  std::uint16_t U16() {
    const std::uint16_t a = U8();
    return static_cast<std::uint16_t>(a | (U8() << 8));
  }
  std::uint32_t U32() {
    const std::uint32_t a = U16();
    return a | (static_cast<std::uint32_t>(U16()) << 16);
  }
  void Bytes_(std::vector<std::uint8_t>& out, std::uint64_t n) {
    if (n > left()) {
      ok_ = false;
      return;
    }
    out.reserve(static_cast<std::size_t>(n));
    while (n > 0 && ok_) {
      SkipEmpty();
      if (part_ >= parts_.size()) {
        ok_ = false;
        return;
      }
      const std::size_t k = static_cast<std::size_t>(std::min<std::uint64_t>(n, parts_[part_].size - pos_));
      out.insert(out.end(), parts_[part_].data + pos_, parts_[part_].data + pos_ + k);
      pos_ += k;
      consumed_ += k;
      n -= k;
    }
  }
  // Characters: at each record boundary inside them comes a fresh flags byte.
  void Chars(std::u16string& out, std::size_t cch, bool wide) {
    out.reserve(std::min<std::uint64_t>(cch, left()));
    while (out.size() < cch && ok_) {
      if (part_ < parts_.size() && pos_ >= parts_[part_].size) {
        ++part_;
        pos_ = 0;
        if (part_ >= parts_.size() || parts_[part_].size == 0) {
          ok_ = false;
          return;
        }
        wide = (parts_[part_].data[pos_++] & 0x01) != 0;
        ++consumed_;
      }
      if (part_ >= parts_.size()) {
        ok_ = false;
        return;
      }
      const Record& p = parts_[part_];
      const std::size_t avail = (p.size - pos_) / (wide ? 2 : 1);
      if (avail == 0) {  // an odd byte left where a two-byte character should be
        ok_ = false;
        return;
      }
      const std::size_t k = std::min(avail, cch - out.size());
      for (std::size_t i = 0; i < k; ++i) {
        out.push_back(wide ? static_cast<char16_t>(ReadU16(p.data + pos_)) : static_cast<char16_t>(p.data[pos_]));
        pos_ += wide ? 2 : 1;
      }
      consumed_ += k * (wide ? 2 : 1);
    }
  }

 private:
  void SkipEmpty() {
    while (part_ < parts_.size() && pos_ >= parts_[part_].size) {
      ++part_;
      pos_ = 0;
    }
  }
  const std::vector<Record>& parts_;
  std::size_t part_ = 0;
  std::size_t pos_ = 0;
  std::uint64_t total_ = 0;
  std::uint64_t consumed_ = 0;
  bool ok_ = true;
};

// Builds records whose data may continue in CONTINUE records.
class ContinuedWriter {
 public:
  ContinuedWriter(Bytes& out, std::uint16_t type) : out_(out) { Begin(type); }
  std::size_t room() const { return rt::kMaxRecordData - (out_.size() - start_ - 4); }
  std::size_t recordStart() const { return start_; }
  void Continue() {
    End();
    Begin(rt::kContinue);
  }
  void Need(std::size_t n) {
    if (room() < n) Continue();
  }
  void Put(std::uint8_t v) { out_.push_back(v); }
  void Put16(std::uint16_t v) { AppendU16(out_, v); }
  void Put32(std::uint32_t v) { AppendU32(out_, v); }
  void End() { PutU16(out_.data() + start_ + 2, static_cast<std::uint16_t>(out_.size() - start_ - 4)); }

 private:
  void Begin(std::uint16_t type) {
    start_ = out_.size();
    AppendU16(out_, type);
    AppendU16(out_, 0);
  }
  Bytes& out_;
  std::size_t start_ = 0;
};

}  // namespace

bool ReadSst(const std::vector<Record>& parts, model::SharedStrings& out) {
  PartReader in(parts);
  out.setTotalReferences(in.U32());
  const std::uint32_t unique = in.U32();
  if (!in.ok()) return false;
  for (std::uint32_t i = 0; i < unique; ++i) {
    if (in.AtEnd()) break;  // fewer strings than announced
    model::SharedString s;
    const std::size_t cch = in.U16();
    const std::uint8_t flags = in.U8();
    const bool rich = (flags & 0x08) != 0;
    const bool ext = (flags & 0x04) != 0;
    const std::size_t runs = rich ? in.U16() : 0;
    const std::uint32_t extSize = ext ? in.U32() : 0;
    if (!in.ok()) return false;
    in.Chars(s.text, cch, (flags & 0x01) != 0);
    if (runs) in.Bytes_(s.runs, 4ull * runs);
    if (extSize) in.Bytes_(s.ext, extSize);
    if (!in.ok()) return false;
    out.AddOriginal(std::move(s));
  }
  return true;
}

void AppendSst(Bytes& out, const model::SharedStrings& strings, std::uint64_t streamPosition) {
  const std::size_t n = strings.size();
  const std::size_t perBucket = std::max<std::size_t>(8, (n + 127) / 128);
  struct Bucket {
    std::uint32_t position;
    std::uint16_t offset;
  };
  std::vector<Bucket> buckets;

  const std::size_t base = out.size();
  ContinuedWriter w(out, rt::kSst);
  w.Put32(std::max<std::uint32_t>(strings.totalReferences(), static_cast<std::uint32_t>(n)));
  w.Put32(static_cast<std::uint32_t>(n));
  for (std::size_t i = 0; i < n; ++i) {
    const model::SharedString& s = strings.at(i);
    const bool wide = !FitsCompressed(s.text);
    const std::size_t charSize = wide ? 2 : 1;
    const std::size_t runs = s.runs.size() / 4;
    const std::size_t header = 3 + (runs ? 2 : 0) + (s.ext.empty() ? 0 : 4);
    // A string's header never splits; its first character stays with it.
    w.Need(header + (s.text.empty() ? 0 : charSize));
    if (i % perBucket == 0) {
      buckets.push_back({static_cast<std::uint32_t>(streamPosition + (out.size() - base)),
                         static_cast<std::uint16_t>(out.size() - w.recordStart())});
    }
    w.Put16(static_cast<std::uint16_t>(s.text.size()));
    w.Put(static_cast<std::uint8_t>((wide ? 0x01 : 0) | (s.ext.empty() ? 0 : 0x04) | (runs ? 0x08 : 0)));
    if (runs) w.Put16(static_cast<std::uint16_t>(runs));
    if (!s.ext.empty()) w.Put32(static_cast<std::uint32_t>(s.ext.size()));
    std::size_t done = 0;
    while (done < s.text.size()) {
      std::size_t k = w.room() / charSize;
      if (k == 0) {
        w.Continue();
        w.Put(wide ? 0x01 : 0x00);
        continue;
      }
      k = std::min(k, s.text.size() - done);
      for (std::size_t j = 0; j < k; ++j) {
        if (wide) {
          w.Put16(static_cast<std::uint16_t>(s.text[done + j]));
        } else {
          w.Put(static_cast<std::uint8_t>(s.text[done + j]));
        }
      }
      done += k;
    }
    for (std::size_t r = 0; r < runs; ++r) {
      w.Need(4);
      for (int b = 0; b < 4; ++b) w.Put(s.runs[4 * r + b]);
    }
    for (std::size_t b = 0; b < s.ext.size(); ++b) {
      w.Need(1);
      w.Put(s.ext[b]);
    }
  }
  w.End();

  Bytes ext;
  AppendU16(ext, static_cast<std::uint16_t>(perBucket));
  for (const Bucket& b : buckets) {
    AppendU32(ext, b.position);
    AppendU16(ext, b.offset);
    AppendU16(ext, 0);
  }
  AppendRecord(out, rt::kExtSst, ext);
}

}  // namespace tavolen::spreadsheet::xls
