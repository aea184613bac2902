#include "spreadsheet/picture/coefficient_store.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <bit>
#include <iterator>

namespace tavolen::spreadsheet::picture {

namespace {

constexpr std::size_t kRawBlockBytes = sizeof(CoefficientBlock);
static_assert(sizeof(JBLOCK) == kRawBlockBytes && sizeof(JCOEF) == sizeof(std::int16_t));
constexpr JDIMENSION kNoRow = ~JDIMENSION{0};

struct Row {
  std::uint8_t* data;  // null: all coefficients zero
  std::uint32_t size;  // bytes of data (without the read slack)
  bool raw;            // data holds the blocks themselves
};

struct Slot {
  JBLOCKROW blocks;  // null until first used
  JDIMENSION row;    // kNoRow when free
  bool dirty;
  bool dcOnly;       // only the DC values are loaded
  std::uint64_t used;
};

std::size_t RowAllocation(std::size_t size) { return size + kPackedReadSlack; }

}  // namespace

struct CoefficientStore::Array {
  Array* next;
  JDIMENSION blocksPerRow;
  JDIMENSION rows;
  JDIMENSION maxAccess;
  CoefficientPositions keep;
  bool preZero;
  bool realized;
  JDIMENSION firstUndefinedRow;
  Row* table;
  Slot* slots;
  JBLOCKROW* view;
};

namespace {

// An array's own bookkeeping: its row table, and a slot and a view entry
// for every row of the window the decoder declares (up to five sampling
// units of rows, of at most four block rows each, where it could smooth
// blocks), whether or not the slot is ever made.
constexpr std::uint64_t kMostDeclaredAccessRows = 5 * 4;

std::uint64_t ArrayOverhead(std::uint64_t rows) {
  return sizeof(CoefficientStore::Array) + 64 + rows * sizeof(Row) +
         kMostDeclaredAccessRows * (sizeof(Slot) + sizeof(JBLOCKROW));
}

}  // namespace

namespace {

std::uint64_t KeptAc(CoefficientPositions keep) {
  return static_cast<std::uint64_t>(std::popcount(keep & ~CoefficientPositions{1}));
}

// Fixed costs plus the rows: each row at most its blocks, or its DC values,
// masks and kept values at 3 bytes each; with `entropyBytes` known, all rows
// together at most a DC value and a mask per block and `acPerEntropyByte`
// bytes of AC values per byte of coded data (of which the arrays keep their
// likely share when `keptShare`), whichever is less.
std::uint64_t StoreFigure(std::span<const CoefficientArrayShape> arrays, std::uint64_t entropyBytes,
                          double acPerEntropyByte, bool keptShare) {
  std::uint64_t fixed = 0, rowsEach = 0, packedBlocks = 0, widest = 0;
  double keptBlocks = 0;
  for (const CoefficientArrayShape& a : arrays) {
    fixed += ArrayOverhead(a.rows);
    fixed += a.maxAccessRows * a.blocksPerRow * kRawBlockBytes;  // row slots
    fixed += a.rows * RowAllocation(0);
    const std::uint64_t blocks = a.rows * a.blocksPerRow;
    rowsEach += blocks * std::min<std::uint64_t>(kRawBlockBytes, kPackedDcBytes + kPackedMaskBytes + 3 * KeptAc(a.keep));
    packedBlocks += blocks;
    keptBlocks += static_cast<double>(blocks) * std::min(1.0, 1.2 * static_cast<double>(KeptAc(a.keep)) / 63.0);
    widest = std::max(widest, a.blocksPerRow);
  }
  fixed += PackedRowCapacity(widest);  // packing scratch
  std::uint64_t rows = rowsEach;
  if (entropyBytes != 0) {
    double ac = static_cast<double>(entropyBytes) * acPerEntropyByte;
    if (keptShare && packedBlocks != 0) ac *= keptBlocks / static_cast<double>(packedBlocks);
    const std::uint64_t packed =
        packedBlocks * (kPackedDcBytes + kPackedMaskBytes) + static_cast<std::uint64_t>(std::min(ac, 1e18));
    rows = std::min(rows, packed);
  }
  return fixed + rows;
}

}  // namespace

std::uint64_t CoefficientStoreBound(std::span<const CoefficientArrayShape> arrays, std::uint64_t entropyBytes) {
  // 1 byte per 2 bits (or 3 per 9) of coded data for the AC values.
  return StoreFigure(arrays, entropyBytes, 4.0, /*keptShare=*/false);
}

std::uint64_t CoefficientStoreExpected(std::span<const CoefficientArrayShape> arrays, std::uint64_t entropyBytes) {
  return StoreFigure(arrays, entropyBytes, kExpectedAcPerEntropyByte, /*keptShare=*/true);
}

// The libjpeg-facing methods. They run inside libjpeg calls and leave by
// ERREXIT (a longjmp) on failure, so they hold no C++ objects that need
// destroying: plain memory from malloc, accounted in held_.
struct CoefficientStore::Methods {
  static CoefficientStore& Of(j_common_ptr c) { return *static_cast<CoefficientStore*>(c->client_data); }

  static void* Take(j_common_ptr c, std::size_t bytes, bool zeroed = true) {
    CoefficientStore& s = Of(c);
    const std::size_t room = s.capacity_ - std::min(s.capacity_, s.held_);
    if (bytes > room && !s.Grow(bytes - room)) ERREXIT1(c, JERR_OUT_OF_MEMORY, 12);
    void* p = zeroed ? std::calloc(1, bytes) : std::malloc(bytes);
    if (!p) ERREXIT1(c, JERR_OUT_OF_MEMORY, 12);
    s.held_ += bytes;
    s.peak_ = std::max(s.peak_, s.held_);
    return p;
  }

  static void Give(CoefficientStore& s, void* p, std::size_t bytes) {
    if (!p) return;
    std::free(p);
    s.held_ -= bytes;
  }

  static jvirt_barray_ptr Request(j_common_ptr c, int pool, boolean preZero, JDIMENSION blocksPerRow,
                                  JDIMENSION rows, JDIMENSION maxAccess) {
    if (pool != JPOOL_IMAGE) ERREXIT1(c, JERR_BAD_POOL_ID, pool);
    CoefficientStore& s = Of(c);
    auto* a = static_cast<Array*>(Take(c, sizeof(Array)));
    a->blocksPerRow = blocksPerRow;
    a->rows = rows;
    a->maxAccess = std::max<JDIMENSION>(maxAccess, 1);
    a->keep = s.requested_ < s.keepCount_ ? s.keep_[s.requested_] | 1u : kAllCoefficients;
    ++s.requested_;
    a->preZero = preZero != 0;
    a->realized = false;
    a->firstUndefinedRow = 0;
    a->table = nullptr;
    a->slots = nullptr;
    a->view = nullptr;
    a->next = s.arrays_;
    s.arrays_ = a;
    return reinterpret_cast<jvirt_barray_ptr>(a);
  }

  static void Realize(j_common_ptr c) {
    CoefficientStore& s = Of(c);
    std::size_t widest = 0;
    for (Array* a = s.arrays_; a; a = a->next) {
      widest = std::max<std::size_t>(widest, a->blocksPerRow);
      if (a->realized) continue;
      a->table = static_cast<Row*>(Take(c, std::size_t{a->rows} * sizeof(Row) + 1));
      a->slots = static_cast<Slot*>(Take(c, std::size_t{a->maxAccess} * sizeof(Slot)));
      a->view = static_cast<JBLOCKROW*>(Take(c, std::size_t{a->maxAccess} * sizeof(JBLOCKROW)));
      for (JDIMENSION i = 0; i < a->maxAccess; ++i) a->slots[i].row = kNoRow;
      a->realized = true;
    }
    if (widest != 0 && PackedRowCapacity(widest) > s.scratchBytes_) {
      Give(s, s.scratch_, s.scratchBytes_);
      s.scratch_ = nullptr;
      s.scratchBytes_ = 0;
      s.scratch_ = static_cast<std::uint8_t*>(Take(c, PackedRowCapacity(widest), false));
      s.scratchBytes_ = PackedRowCapacity(widest);
    }
    s.realize_(c);  // libjpeg's own, for its sample arrays
  }

  // Packs the row held in `slot` back into the table.
  static void Store(j_common_ptr c, Array& a, Slot& slot) {
    CoefficientStore& s = Of(c);
    Row& row = a.table[slot.row];
    const std::size_t rawBytes = std::size_t{a.blocksPerRow} * kRawBlockBytes;
    const auto* blocks = reinterpret_cast<const CoefficientBlock*>(slot.blocks);
    std::size_t size = PackBlockRow(blocks, a.blocksPerRow, s.scratch_, rawBytes - 1, a.keep);
    const bool raw = size == 0;
    if (raw) size = rawBytes;
    Give(s, row.data, RowAllocation(row.size));
    row.data = nullptr;
    row.size = 0;
    auto* data = static_cast<std::uint8_t*>(Take(c, RowAllocation(size), false));
    std::memcpy(data, raw ? reinterpret_cast<const std::uint8_t*>(slot.blocks) : s.scratch_, size);
    row.data = data;
    row.size = static_cast<std::uint32_t>(size);
    row.raw = raw;
    slot.dirty = false;
  }

  // Writes back the DC values of a slot loaded for a DC scan.
  static void StoreDc(Array& a, Slot& slot) {
    Row& row = a.table[slot.row];
    for (JDIMENSION b = 0; b < a.blocksPerRow; ++b) {
      if (row.raw) {
        std::memcpy(row.data + std::size_t{b} * kRawBlockBytes, &slot.blocks[b][0], sizeof(JCOEF));
      } else {
        SetPackedDc(row.data, b, slot.blocks[b][0]);
      }
    }
    slot.dirty = false;
  }

  static void LoadDc(const Array& a, Slot& slot) {
    const Row& row = a.table[slot.row];
    for (JDIMENSION b = 0; b < a.blocksPerRow; ++b) {
      if (row.raw) {
        std::memcpy(&slot.blocks[b][0], row.data + std::size_t{b} * kRawBlockBytes, sizeof(JCOEF));
      } else {
        slot.blocks[b][0] = PackedDc(row.data, b);
      }
    }
    slot.dcOnly = true;
  }

  // The rest of a slot loaded for a DC scan, keeping its DC values (they
  // wait in the packing scratch meanwhile).
  static void CompleteDc(CoefficientStore& s, const Array& a, Slot& slot) {
    auto* dc = reinterpret_cast<JCOEF*>(s.scratch_);
    for (JDIMENSION b = 0; b < a.blocksPerRow; ++b) dc[b] = slot.blocks[b][0];
    Load(a, slot);
    for (JDIMENSION b = 0; b < a.blocksPerRow; ++b) slot.blocks[b][0] = dc[b];
    slot.dcOnly = false;
  }

  static void Load(const Array& a, const Slot& slot) {
    const Row& row = a.table[slot.row];
    const std::size_t rawBytes = std::size_t{a.blocksPerRow} * kRawBlockBytes;
    if (!row.data) {
      std::memset(slot.blocks, 0, rawBytes);
    } else if (row.raw) {
      std::memcpy(slot.blocks, row.data, rawBytes);
    } else {
      UnpackBlockRow(row.data, reinterpret_cast<CoefficientBlock*>(slot.blocks), a.blocksPerRow, a.keep);
    }
  }

  // Whether the decoder is reading a DC scan of a progressive file: then it
  // writes coefficient 0 of each block and reads nothing else, so a row
  // needs only its DC values loaded and written back. Writable accesses come
  // from the decoder's input side only while a scan is in progress (the
  // application's own, after jpeg_read_coefficients, come after the last).
  static bool InDcScan(j_common_ptr c) {
    if (!c->is_decompressor) return false;
    const auto* d = reinterpret_cast<const jpeg_decompress_struct*>(c);
    return d->progressive_mode && d->Ss == 0 && d->Se == 0 && d->input_iMCU_row < d->total_iMCU_rows;
  }

  static JBLOCKARRAY Access(j_common_ptr c, jvirt_barray_ptr ptr, JDIMENSION start, JDIMENSION count,
                            boolean writable) {
    CoefficientStore& s = Of(c);
    Array& a = *reinterpret_cast<Array*>(ptr);
    const JDIMENSION end = start + count;
    if (!a.realized || count > a.maxAccess || end > a.rows || end < start) ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
    // As libjpeg's own arrays: rows are written in order (a writer may not
    // skip rows), a reader may look ahead at zeros of a pre-zeroed array.
    if (a.firstUndefinedRow < end) {
      if (a.firstUndefinedRow < start && writable) ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
      if (!a.preZero && !writable) ERREXIT(c, JERR_BAD_VIRTUAL_ACCESS);
      if (writable) a.firstUndefinedRow = end;
    }
    // A reader gets one row more when there is room: libjpeg-turbo 2.1's
    // block smoothing reads the row after its window at the second row of a
    // component that is not subsampled vertically. In a sequential read that
    // row is the next access's first, so it costs nothing.
    const JDIMENSION last = !writable && count < a.maxAccess && end < a.rows ? end + 1 : end;
    const bool dcScan = writable && InDcScan(c);
    const std::uint64_t now = ++s.clock_;
    // Rows already in a slot stay there.
    for (JDIMENSION i = 0; i < a.maxAccess; ++i) {
      Slot& slot = a.slots[i];
      if (slot.row != kNoRow && slot.row >= start && slot.row < last) {
        if (slot.dcOnly && !dcScan) CompleteDc(s, a, slot);
        slot.used = now;
        a.view[slot.row - start] = slot.blocks;
      }
    }
    for (JDIMENSION r = start; r < last; ++r) {
      bool present = false;
      for (JDIMENSION i = 0; i < a.maxAccess && !present; ++i) present = a.slots[i].row == r;
      if (present) continue;
      // A slot made before and free, else the one used longest ago outside
      // this access, else a new one: no more slots than the widest access.
      Slot* best = nullptr;
      Slot* unmade = nullptr;
      for (JDIMENSION i = 0; i < a.maxAccess; ++i) {
        Slot& slot = a.slots[i];
        if (!slot.blocks) {
          if (!unmade) unmade = &slot;
          continue;
        }
        if (slot.row == kNoRow) {
          best = &slot;
          break;
        }
        if (slot.used != now && (!best || slot.used < best->used)) best = &slot;
      }
      if (!best) best = unmade;
      if (!best) ERREXIT(c, JERR_VIRTUAL_BUG);
      if (best->row != kNoRow && best->dirty) {
        if (best->dcOnly) {
          StoreDc(a, *best);
        } else {
          Store(c, a, *best);
        }
      }
      best->row = kNoRow;
      if (!best->blocks) {
        best->blocks = static_cast<JBLOCKROW>(Take(c, std::size_t{a.blocksPerRow} * kRawBlockBytes, false));
      }
      best->row = r;
      best->dirty = false;
      best->dcOnly = false;
      best->used = now;
      if (dcScan && a.table[r].data) {
        LoadDc(a, *best);
      } else {
        Load(a, *best);
      }
      a.view[r - start] = best->blocks;
    }
    if (writable) {
      for (JDIMENSION i = 0; i < a.maxAccess; ++i) {
        if (a.slots[i].used == now && a.slots[i].row != kNoRow) a.slots[i].dirty = true;
      }
    }
    return a.view;
  }

  static void FreePool(j_common_ptr c, int pool) {
    if (pool == JPOOL_IMAGE) Of(c).ReleaseAll();
    Of(c).freePool_(c, pool);
  }

  static void SelfDestruct(j_common_ptr c) {
    CoefficientStore& s = Of(c);
    s.ReleaseAll();
    c->client_data = nullptr;
    s.selfDestruct_(c);
  }
};

void CoefficientStore::Install(jpeg_common_struct* cinfo) {
  cinfo->client_data = this;
  jpeg_memory_mgr& mem = *cinfo->mem;
  realize_ = mem.realize_virt_arrays;
  freePool_ = mem.free_pool;
  selfDestruct_ = mem.self_destruct;
  mem.request_virt_barray = Methods::Request;
  mem.realize_virt_arrays = Methods::Realize;
  mem.access_virt_barray = Methods::Access;
  mem.free_pool = Methods::FreePool;
  mem.self_destruct = Methods::SelfDestruct;
}

void CoefficientStore::Keep(std::span<const CoefficientPositions> perArray) {
  keepCount_ = std::min(perArray.size(), std::size(keep_));
  std::copy_n(perArray.begin(), keepCount_, keep_);
}

void CoefficientStore::ReleaseAll() {
  while (arrays_) {
    Array* a = arrays_;
    arrays_ = a->next;
    if (a->table) {
      for (JDIMENSION r = 0; r < a->rows; ++r) Methods::Give(*this, a->table[r].data, RowAllocation(a->table[r].size));
      Methods::Give(*this, a->table, std::size_t{a->rows} * sizeof(Row) + 1);
    }
    if (a->slots) {
      for (JDIMENSION i = 0; i < a->maxAccess; ++i) {
        Methods::Give(*this, a->slots[i].blocks, std::size_t{a->blocksPerRow} * kRawBlockBytes);
      }
      Methods::Give(*this, a->slots, std::size_t{a->maxAccess} * sizeof(Slot));
    }
    Methods::Give(*this, a->view, std::size_t{a->maxAccess} * sizeof(JBLOCKROW));
    Methods::Give(*this, a, sizeof(Array));
  }
  Methods::Give(*this, scratch_, scratchBytes_);
  scratch_ = nullptr;
  scratchBytes_ = 0;
}

CoefficientStore::~CoefficientStore() { ReleaseAll(); }

bool CoefficientStore::Grow(std::size_t bytes) {
  if (!grant_ || capacity_ >= bound_ || bytes > bound_ - capacity_) return false;
  // A step at a time, so that a decode asks seldom; the exact shortfall
  // when a whole step is not there.
  const std::size_t step = std::min(std::max(bytes, kGrowStep), bound_ - capacity_);
  std::size_t got = 0;
  try {
    if (grant_->TryGrow(step)) {
      got = step;
    } else if (step > bytes && grant_->TryGrow(bytes)) {
      got = bytes;
    } else {
      return false;
    }
  } catch (...) {
    return false;  // runs inside the decoder: nothing may leave it but its own error
  }
  capacity_ += got;
  return true;
}

}  // namespace tavolen::spreadsheet::picture
