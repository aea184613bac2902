#include "spreadsheet/xls/officeart_drawing_group.h"

#include <algorithm>
#include <limits>
#include <map>
#include <tuple>

#include "core/app_error.h"
#include "spreadsheet/xls/officeart_records.h"
#include "spreadsheet/xls/officeart_template.h"
#include "spreadsheet/xls/records/record_types.h"

namespace tavolen::spreadsheet::xls::officeart {
namespace {

// OfficeArt bytes of one picture's store entry, picture bytes included:
// FBSE header and fields (8 + 36), blip header, id and tag (8 + 17).
constexpr std::uint64_t kFbseFields = 36;
constexpr std::uint64_t kBlipPrefix = 17;
constexpr std::uint64_t kHeader = 8;
constexpr std::uint64_t EntryBytes(std::uint64_t size) { return kHeader + kFbseFields + kHeader + kBlipPrefix + size; }

// The default drawing properties and split-menu colours that writers put
// after the picture store (fit shape to text; fill colour; line colour).
using Key = std::tuple<int, std::array<std::uint8_t, 16>, std::uint64_t>;

constexpr std::uint64_t kTailBytes = (kHeader + 18) + (kHeader + 16);

std::uint8_t BlipType(BlipKind k) { return k == BlipKind::kPng ? kBlipTypePng : kBlipTypeJpeg; }
std::uint16_t BlipRecordType(BlipKind k) { return k == BlipKind::kPng ? kBlipPng : kBlipJpeg; }
// A CMYK JPEG is stored under the ordinary JPEG instance: Gnumeric shows
// no picture for the CMYK instance (0x6E2), while the JPEG data itself says
// that it is CMYK to every reader.
std::uint16_t BlipInstance(BlipKind k) { return k == BlipKind::kPng ? kInstancePng : kInstanceJpegRgb; }

[[noreturn]] void TooLarge() {
  throw AppError(error_code::kApplicationDefined, "画像の合計サイズが大きすぎるため、ブックを保存できません。");
}

[[noreturn]] void SizeChanged() {
  throw AppError(error_code::kApplicationDefined, "画像を保存できません（画像のサイズが変わりました）。");
}

// Cuts a byte stream into MsoDrawingGroup/CONTINUE records of 8,224 bytes.
class RecordCutter {
 public:
  RecordCutter(const RecordSink& sink, GroupContinuation c, std::uint64_t totalRecords)
      : sink_(sink), continuation_(c), total_(totalRecords) {
    buffer_.reserve(4 + kMaxBiffData);
  }
  void Put(const std::uint8_t* p, std::size_t n) {
    while (n > 0) {
      if (buffer_.empty()) buffer_.resize(4);  // room for the header
      const std::size_t room = 4 + kMaxBiffData - buffer_.size();
      const std::size_t take = std::min(room, n);
      buffer_.insert(buffer_.end(), p, p + take);
      p += take;
      n -= take;
      if (buffer_.size() == 4 + kMaxBiffData) Flush();
    }
  }
  void Put(const Bytes& b) { Put(b.data(), b.size()); }
  void Flush() {
    if (buffer_.size() <= 4) return;
    const bool groupHeader =
        emitted_ == 0 || (emitted_ == 1 && continuation_ == GroupContinuation::kRepeatDrawingGroup && total_ > 2);
    PutU16(buffer_.data(), groupHeader ? rt::kMsoDrawingGroup : rt::kContinue);
    PutU16(buffer_.data() + 2, static_cast<std::uint16_t>(buffer_.size() - 4));
    sink_(buffer_.data(), buffer_.size());
    ++emitted_;
    buffer_.clear();
  }

 private:
  const RecordSink& sink_;
  GroupContinuation continuation_;
  std::uint64_t total_;
  std::uint64_t emitted_ = 0;
  Bytes buffer_;
};

}  // namespace

void DrawingGroupPlan::AddPicture(std::size_t s, std::size_t i, const DrawingPicture& p) {
  ids_.AddPicture(s);
  // Keyed by what the store entry says: blip type, id and size.
  const Key key{BlipType(p.kind), p.uid, p.size};
  auto it = seen_.find(key);
  const std::uint32_t keptEntries = kept_ ? static_cast<std::uint32_t>(kept_->blips.size()) : 0;
  if (it == seen_.end()) {
    Blip b;
    b.picture = p;
    b.sheet = s;
    b.index = i;
    blips_.push_back(b);
    storeBytes_ += EntryBytes(p.size);
    if (p.size > std::numeric_limits<std::uint32_t>::max() || storeBytes_ > std::numeric_limits<std::uint32_t>::max()) {
      TooLarge();
    }
    it = seen_.emplace(key, keptEntries + static_cast<std::uint32_t>(blips_.size())).first;
  }
  const std::uint32_t pib = it->second;
  if (pib <= keptEntries) {
    ++keptRefs_[pib - 1];
  } else {
    ++blips_[pib - keptEntries - 1].refs;
  }
  pib_[s].push_back(pib);
  ++pictures_;
}

DrawingGroupPlan::DrawingGroupPlan(const std::vector<std::vector<DrawingPicture>>& sheets,
                                   GroupContinuation continuation)
    : continuation_(continuation), ids_(sheets.size()) {
  pib_.resize(sheets.size());
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    for (std::size_t i = 0; i < sheets[s].size(); ++i) AddPicture(s, i, sheets[s][i]);
  }
  if (pictures_ == 0) return;
  dataBytes_ = kHeader                                      // DggContainer
               + kHeader + 16 + 8 * ids_.Clusters().size()  // FDGG with its clusters
               + kHeader + storeBytes_                      // BStoreContainer
               + kTailBytes;
  if (dataBytes_ > std::numeric_limits<std::uint32_t>::max()) TooLarge();
}

DrawingGroupPlan::DrawingGroupPlan(const std::vector<std::vector<DrawingPicture>>& sheets,
                                   const TemplateDrawingGroup& group,
                                   const std::vector<const TemplateSheetDrawing*>& drawings,
                                   GroupContinuation continuation)
    : continuation_(continuation), kept_(&group), ids_(group, drawings) {
  pib_.resize(sheets.size());
  keptRefs_.resize(group.blips.size());
  for (std::size_t k = 0; k < group.blips.size(); ++k) {
    const TemplateBlip& b = group.blips[k];
    keptRefs_[k] = b.refs;
    // A stored picture of the two kinds this workbook writes, with one id.
    if (!b.fbse || (b.blipType != kBlipTypeJpeg && b.blipType != kBlipTypePng) || b.blipSize < kHeader + kBlipPrefix) continue;
    seen_.emplace(Key{b.blipType, b.uid, b.blipSize - kHeader - kBlipPrefix}, static_cast<std::uint32_t>(k + 1));
  }
  for (std::size_t s = 0; s < sheets.size(); ++s) {
    for (std::size_t i = 0; i < sheets[s].size(); ++i) AddPicture(s, i, sheets[s][i]);
  }
  if (pictures_ == 0) return;
  std::uint64_t bytes = kHeader;
  for (const auto& [at, size] : group.children) {
    if (at == group.fdggAt) {
      bytes += kHeader + 16 + 8 * ids_.Clusters().size();
      if (!group.storeBytes) bytes += kHeader + storeBytes_;  // a store of its own follows
    } else if (at == group.storeAt && group.storeBytes) {
      bytes += group.storeBytes + storeBytes_;
    } else {
      bytes += size;
    }
  }
  dataBytes_ = bytes;
  if (dataBytes_ > std::numeric_limits<std::uint32_t>::max()) TooLarge();
}

std::uint32_t DrawingGroupPlan::BlipIndex(std::size_t sheet, std::size_t index) const {
  return pib_.at(sheet).at(index);
}

std::pair<std::size_t, std::size_t> DrawingGroupPlan::BlipFirstUse(std::size_t blip) const {
  const Blip& b = blips_.at(blip);
  return {b.sheet, b.index};
}

std::uint32_t DrawingGroupPlan::BlipReferences(std::size_t blip) const { return blips_.at(blip).refs; }


std::uint64_t DrawingGroupPlan::TotalRecordBytes() const {
  if (dataBytes_ == 0) return 0;
  const std::uint64_t records = (dataBytes_ + kMaxBiffData - 1) / kMaxBiffData;
  return dataBytes_ + 4 * records;
}

Bytes DrawingGroupPlan::FdggBytes() const {
  Bytes b;
  const auto& clusters = ids_.Clusters();
  AppendHeader(b, 0, 0, kFdggBlock, static_cast<std::uint32_t>(16 + 8 * clusters.size()));
  AppendU32(b, ids_.ShapeIdMax());                                 // spidMax
  AppendU32(b, static_cast<std::uint32_t>(clusters.size() + 1));   // cidcl
  AppendU32(b, ids_.ShapesSaved());                                // cspSaved
  AppendU32(b, ids_.DrawingsSaved());                              // cdgSaved
  for (const auto& [dgid, used] : clusters) {
    AppendU32(b, dgid);
    AppendU32(b, used);
  }
  return b;
}

Bytes DrawingGroupPlan::HeadBytes() const {
  Bytes b;
  AppendHeader(b, 0xF, 0, kDggContainer, static_cast<std::uint32_t>(dataBytes_ - kHeader));
  const Bytes fdgg = FdggBytes();
  AppendBytes(b, fdgg.data(), fdgg.size());
  // The instance holds the number of entries in 12 bits.
  const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(blips_.size(), 0xFFF));
  AppendHeader(b, 0xF, count, kBStoreContainer, static_cast<std::uint32_t>(storeBytes_));
  return b;
}

Bytes DrawingGroupPlan::TailBytes() const {
  Bytes b;
  AppendHeader(b, 3, 3, kFopt, 18);
  AppendU16(b, 0x00BF);  // text booleans: fit shape to text
  AppendU32(b, 0x00080008);
  AppendU16(b, 0x0181);  // fill colour: system colour
  AppendU32(b, 0x08000009);
  AppendU16(b, 0x01C0);  // line colour: system colour
  AppendU32(b, 0x08000040);
  AppendHeader(b, 0, 4, kSplitMenuColors, 16);
  AppendU32(b, 0x0800000D);
  AppendU32(b, 0x0800000C);
  AppendU32(b, 0x08000017);
  AppendU32(b, 0x100000F7);
  return b;
}

Bytes DrawingGroupPlan::FbseHead(const Blip& x) const {
  const DrawingPicture& p = x.picture;
  Bytes h;
  AppendHeader(h, 2, BlipType(p.kind), kFbse, static_cast<std::uint32_t>(kFbseFields + kHeader + kBlipPrefix + p.size));
  AppendU8(h, BlipType(p.kind));  // btWin32
  AppendU8(h, BlipType(p.kind));  // btMacOS
  AppendBytes(h, p.uid.data(), p.uid.size());
  AppendU16(h, 0x00FF);                                          // tag
  AppendU32(h, static_cast<std::uint32_t>(kHeader + kBlipPrefix + p.size));  // size of the blip record
  AppendU32(h, x.refs);                                          // cRef
  AppendU32(h, 0);                                               // foDelay: embedded
  AppendU8(h, 0);                                                // unused
  AppendU8(h, 0);                                                // cbName
  AppendU8(h, 0);
  AppendU8(h, 0);
  AppendHeader(h, 0, BlipInstance(p.kind), BlipRecordType(p.kind), static_cast<std::uint32_t>(kBlipPrefix + p.size));
  AppendBytes(h, p.uid.data(), p.uid.size());
  AppendU8(h, 0xFF);  // tag
  return h;
}

void DrawingGroupPlan::WriteRecords(const RecordSink& sink, const PictureBytesSource& source) const {
  if (dataBytes_ == 0) return;
  const std::uint64_t records = (dataBytes_ + kMaxBiffData - 1) / kMaxBiffData;
  RecordCutter out(sink, continuation_, records);
  auto newEntries = [&] {
    for (const Blip& x : blips_) {
      out.Put(FbseHead(x));
      std::uint64_t delivered = 0;
      const std::uint64_t size = x.picture.size;
      source(x.sheet, x.index, [&](std::span<const std::uint8_t> chunk) {
        if (delivered + chunk.size() > size) SizeChanged();
        delivered += chunk.size();
        out.Put(chunk.data(), chunk.size());
      });
      if (delivered != size) SizeChanged();
    }
  };
  if (!kept_) {
    out.Put(HeadBytes());
    newEntries();
    out.Put(TailBytes());
    out.Flush();
    return;
  }
  const TemplateDrawingGroup& g = *kept_;
  auto copy = [&](std::uint64_t at, std::uint64_t n) {
    g.data.Read(at, n, [&](std::span<const std::uint8_t> s) { out.Put(s.data(), s.size()); });
  };
  Bytes head;
  AppendHeader(head, 0xF, g.data.U16(0) >> 4, kDggContainer, static_cast<std::uint32_t>(dataBytes_ - kHeader));
  out.Put(head);
  const std::size_t entries = g.blips.size() + blips_.size();
  const auto count = static_cast<std::uint16_t>(std::min<std::size_t>(entries, 0xFFF));
  for (const auto& [at, size] : g.children) {
    if (at == g.fdggAt) {
      out.Put(FdggBytes());
      if (!g.storeBytes) {
        Bytes b;
        AppendHeader(b, 0xF, count, kBStoreContainer, static_cast<std::uint32_t>(storeBytes_));
        out.Put(b);
        newEntries();
      }
    } else if (at == g.storeAt && g.storeBytes) {
      Bytes b;
      AppendHeader(b, g.data.U16(at) & 0xF, count, kBStoreContainer,
                   static_cast<std::uint32_t>(g.storeBytes - kHeader + storeBytes_));
      out.Put(b);
      for (std::size_t k = 0; k < g.blips.size(); ++k) {
        const TemplateBlip& e = g.blips[k];
        if (!e.fbse || keptRefs_[k] == e.refs) {
          copy(e.at, e.bytes);
          continue;
        }
        // The entry as read with its new reference count (cRef, 32 bytes in).
        copy(e.at, 32);
        Bytes refs;
        AppendU32(refs, keptRefs_[k]);
        out.Put(refs);
        copy(e.at + 36, e.bytes - 36);
      }
      newEntries();
    } else {
      copy(at, size);
    }
  }
  out.Flush();
}

}  // namespace tavolen::spreadsheet::xls::officeart
