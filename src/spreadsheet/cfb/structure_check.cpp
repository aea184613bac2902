#include "spreadsheet/cfb/structure_check.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <unordered_map>
#include <vector>

#include "spreadsheet/cfb/cfb_common.h"

namespace tavolen::spreadsheet::cfb::detail {
namespace {

class StructureCheck {
 public:
  explicit StructureCheck(GsfInput* input) : input_(input), size_(static_cast<std::uint64_t>(gsf_input_size(input))) {}

  Verdict Run() {
    std::uint8_t header[kHeaderSize];
    if (size_ < kHeaderSize || !ReadAt(0, kHeaderSize, header)) return Verdict::kTruncated;
    const std::uint16_t shift = Le16(header + 0x1E);
    const std::uint16_t miniShift = Le16(header + 0x20);
    if ((shift != 9 && shift != 12) || miniShift != 6) return Verdict::kDamaged;
    if (Le32(header + 0x38) != kMiniStreamCutoff) return Verdict::kDamaged;
    sectorSize_ = 1u << shift;
    perSector_ = sectorSize_ / 4;
    if (size_ < 2ull * sectorSize_) return Verdict::kTruncated;
    fullSectors_ = size_ / sectorSize_ - 1;

    const std::uint32_t numFat = Le32(header + 0x2C);
    const std::uint32_t dirStart = Le32(header + 0x30);
    const std::uint32_t miniFatStart = Le32(header + 0x3C);
    const std::uint32_t difatStart = Le32(header + 0x44);
    const std::uint32_t numDifat = Le32(header + 0x48);
    if (numFat == 0) return Verdict::kDamaged;
    if (numFat > fullSectors_) return Verdict::kTruncated;
    fatEntries_ = static_cast<std::uint64_t>(numFat) * perSector_;
    if (fatEntries_ / 8 > kMaxChainBitmapBytes) return Verdict::kDamaged;

    // The locations of the allocation table sectors: 109 in the header,
    // the rest in a chain of sectors that end with the next one's number.
    const std::uint32_t inHeader = std::min<std::uint32_t>(numFat, 109);
    for (std::uint32_t i = 0; i < inHeader; ++i) fatSectors_.push_back(Le32(header + 0x4C + 4 * i));
    std::uint32_t remaining = numFat - inHeader;
    if (numDifat > fullSectors_) return Verdict::kDamaged;
    std::vector<std::uint8_t> sector(sectorSize_);
    std::uint32_t block = difatStart;
    for (std::uint32_t k = 0; k < numDifat && remaining > 0; ++k) {
      if (block >= fullSectors_) return block <= kMaxRegularSector ? Verdict::kTruncated : Verdict::kDamaged;
      if (!ReadSector(block, sector.data())) return Verdict::kTruncated;
      const std::uint32_t take = std::min<std::uint32_t>(remaining, perSector_ - 1);
      for (std::uint32_t i = 0; i < take; ++i) fatSectors_.push_back(Le32(sector.data() + 4 * i));
      remaining -= take;
      block = Le32(sector.data() + 4 * (perSector_ - 1));
    }
    if (remaining > 0) return Verdict::kDamaged;
    for (std::uint32_t s : fatSectors_) {
      if (s == kFreeSector) continue;
      if (s >= fullSectors_) return s <= kMaxRegularSector ? Verdict::kTruncated : Verdict::kDamaged;
    }

    // The directory: libgsf sizes its bookkeeping from the chain's length.
    const std::uint64_t maxDirSectors = kMaxDirectoryEntries * kDirectoryEntrySize / sectorSize_;
    if (dirStart > kMaxRegularSector) return Verdict::kDamaged;
    if (Verdict v = WalkChain(dirStart, maxDirSectors); v != Verdict::kOk) return v;
    // The root entry: a root, with no siblings (libgsf would build entries
    // for them that belong nowhere).
    if (!ReadSector(dirStart, sector.data())) return Verdict::kTruncated;
    if (sector[0x42] != 5 || Le32(sector.data() + 0x44) != kNoStream || Le32(sector.data() + 0x48) != kNoStream)
      return Verdict::kDamaged;

    // The mini allocation table: libgsf keeps a bit per mini sector on the stack.
    if (miniFatStart <= kMaxRegularSector) {
      const std::uint64_t maxMiniFatSectors = kMaxChainBitmapBytes * 8 / perSector_;
      if (Verdict v = WalkChain(miniFatStart, maxMiniFatSectors); v != Verdict::kOk) return v;
    }
    return Verdict::kOk;
  }

 private:
  bool ReadAt(std::uint64_t offset, std::size_t n, std::uint8_t* out) {
    if (gsf_input_seek(input_, static_cast<gsf_off_t>(offset), G_SEEK_SET)) return false;
    return gsf_input_read(input_, n, out) != nullptr;
  }
  bool ReadSector(std::uint32_t s, std::uint8_t* out) {
    return ReadAt((static_cast<std::uint64_t>(s) + 1) * sectorSize_, sectorSize_, out);
  }

  // The allocation table's entry for sector s; false when unreadable.
  bool Next(std::uint32_t s, std::uint32_t& next) {
    if (s >= fatEntries_) return false;
    const std::uint32_t fatSector = fatSectors_[s / perSector_];
    if (fatSector == kFreeSector) {
      next = kFreeSector;
      return true;
    }
    auto it = fatCache_.find(fatSector);
    if (it == fatCache_.end()) {
      std::vector<std::uint8_t> data(sectorSize_);
      if (!ReadSector(fatSector, data.data())) return false;
      it = fatCache_.emplace(fatSector, std::move(data)).first;
    }
    next = Le32(it->second.data() + 4 * (s % perSector_));
    return true;
  }

  // A chain must stay inside the file, end properly, visit no sector twice
  // and be at most maxLength sectors long.
  Verdict WalkChain(std::uint32_t start, std::uint64_t maxLength) {
    std::set<std::uint32_t> seen;
    std::uint32_t s = start;
    while (s != kEndOfChain) {
      if (s > kMaxRegularSector) return Verdict::kDamaged;
      if (s >= fullSectors_) return Verdict::kTruncated;
      if (!seen.insert(s).second) return Verdict::kDamaged;
      if (seen.size() > maxLength) return Verdict::kDamaged;
      if (!Next(s, s)) return Verdict::kDamaged;
    }
    return Verdict::kOk;
  }

  GsfInput* input_;
  std::uint64_t size_;
  std::uint32_t sectorSize_ = 512;
  std::uint32_t perSector_ = 128;
  std::uint64_t fullSectors_ = 0;
  std::uint64_t fatEntries_ = 0;
  std::vector<std::uint32_t> fatSectors_;
  std::unordered_map<std::uint32_t, std::vector<std::uint8_t>> fatCache_;
};

}  // namespace

Verdict CheckStructure(GsfInput* input) { return StructureCheck(input).Run(); }

}  // namespace tavolen::spreadsheet::cfb::detail
