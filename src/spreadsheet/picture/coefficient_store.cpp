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
#include <array>
#include <bit>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVOLEN_PACK_SSSE3 1
#include <tmmintrin.h>
#endif

namespace tavolen::spreadsheet::picture {

namespace {

constexpr std::size_t kMaskBytes = 8;
// What an unkept nonzero coefficient reads back as: only its being nonzero
// matters to the decoder (a refinement scan reads a correction bit for it).
constexpr std::int16_t kPlaceholder = 1;
constexpr std::size_t kDcBytes = 2;
constexpr std::size_t kWorstBlockBytes = kDcBytes + kMaskBytes + 63 * 3;
constexpr std::size_t kRawBlockBytes = sizeof(CoefficientBlock);
static_assert(sizeof(JBLOCK) == kRawBlockBytes && sizeof(JCOEF) == sizeof(std::int16_t));

// Per mask byte (8 coefficients, one row of a block): how many are nonzero,
// and the byte shuffles that gather them from 8 signed bytes (compress) or
// spread them back to their columns (expand).
struct GroupTables {
  std::array<std::uint8_t, 256> count{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, 256> compress{};
  alignas(16) std::array<std::array<std::uint8_t, 16>, 256> expand{};
  // Eight 16-bit lanes, kPlaceholder where the bit is set.
  alignas(16) std::array<std::array<std::int16_t, 8>, 256> placeholders{};
};

constexpr GroupTables MakeGroupTables() {
  GroupTables t{};
  for (unsigned m = 0; m < 256; ++m) {
    unsigned n = 0;
    for (unsigned j = 0; j < 16; ++j) {
      t.compress[m][j] = 0x80;
      t.expand[m][j] = 0x80;
    }
    for (unsigned j = 0; j < 8; ++j) {
      if (m & (1u << j)) {
        t.compress[m][n] = static_cast<std::uint8_t>(j);
        t.expand[m][j] = static_cast<std::uint8_t>(n);
        ++n;
      }
    }
    t.count[m] = static_cast<std::uint8_t>(n);
    for (unsigned j = 0; j < 8; ++j) t.placeholders[m][j] = (m & (1u << j)) ? kPlaceholder : 0;
  }
  return t;
}

constexpr GroupTables kGroups = MakeGroupTables();

inline std::uint8_t* PutValue(std::uint8_t* out, int v) {
  if (v >= -128 && v <= 127) {
    *out++ = static_cast<std::uint8_t>(static_cast<std::int8_t>(v));
  } else {
    const auto u = static_cast<std::uint16_t>(v);
    out[0] = 0;
    out[1] = static_cast<std::uint8_t>(u & 0xFF);
    out[2] = static_cast<std::uint8_t>(u >> 8);
    out += 3;
  }
  return out;
}

inline const std::uint8_t* GetValue(const std::uint8_t* in, std::int16_t& v) {
  const auto c = static_cast<std::int8_t>(in[0]);
  if (c != 0) {
    v = c;
    return in + 1;
  }
  v = static_cast<std::int16_t>(static_cast<std::uint16_t>(in[1] | (in[2] << 8)));
  return in + 3;
}

inline void PutDc(std::uint8_t* at, std::int16_t v) {
  const auto u = static_cast<std::uint16_t>(v);
  at[0] = static_cast<std::uint8_t>(u & 0xFF);
  at[1] = static_cast<std::uint8_t>(u >> 8);
}

inline std::int16_t GetDc(const std::uint8_t* at) {
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}

// One group of 8 coefficients (from column `first` on), value by value; the
// values of the columns in `keep` are written.
inline std::uint8_t* PackGroupScalar(const std::int16_t* g, unsigned keep, std::uint8_t& mask, std::uint8_t* out,
                                     unsigned first = 0) {
  unsigned m = 0;
  for (unsigned j = first; j < 8; ++j) {
    if (g[j] != 0) {
      m |= 1u << j;
      if (keep & (1u << j)) out = PutValue(out, g[j]);
    }
  }
  mask = static_cast<std::uint8_t>(m);
  return out;
}

inline const std::uint8_t* UnpackGroupScalar(const std::uint8_t* in, unsigned m, unsigned keep, std::int16_t* g) {
  for (unsigned j = 0; j < 8; ++j) {
    if (!(m & (1u << j))) {
      g[j] = 0;
    } else if (keep & (1u << j)) {
      in = GetValue(in, g[j]);
    } else {
      g[j] = kPlaceholder;
    }
  }
  return in;
}

inline unsigned GroupOf(std::uint64_t bits, unsigned g) { return static_cast<unsigned>(bits >> (8 * g)) & 0xFFu; }

std::size_t PackRowScalar(const CoefficientBlock* blocks, std::size_t count, std::uint8_t* out, std::size_t limit,
                          std::uint64_t keep) {
  std::uint8_t* const start = out;
  if (count * kDcBytes > limit) return 0;
  for (std::size_t b = 0; b < count; ++b) PutDc(out + kDcBytes * b, blocks[b][0]);
  out += count * kDcBytes;
  for (std::size_t b = 0; b < count; ++b) {
    std::uint8_t* mask = out;
    out += kMaskBytes;
    for (unsigned g = 0; g < 8; ++g) {
      out = PackGroupScalar(blocks[b] + 8 * g, GroupOf(keep, g), mask[g], out, g == 0 ? 1 : 0);
    }
    if (static_cast<std::size_t>(out - start) > limit) return 0;
  }
  return static_cast<std::size_t>(out - start);
}

void UnpackRowScalar(const std::uint8_t* in, CoefficientBlock* blocks, std::size_t count, std::uint64_t keep) {
  const std::uint8_t* dc = in;
  in += count * kDcBytes;
  for (std::size_t b = 0; b < count; ++b) {
    const std::uint8_t* mask = in;
    in += kMaskBytes;
    for (unsigned g = 0; g < 8; ++g) in = UnpackGroupScalar(in, mask[g], GroupOf(keep, g), blocks[b] + 8 * g);
    blocks[b][0] = GetDc(dc + kDcBytes * b);
  }
}

#ifdef TAVOLEN_PACK_SSSE3
// The same format, a block at a time, without a branch per group: the
// block's mask and which values fit a byte from a few compares, each group's
// kept byte values gathered with one shuffle and stored whole (the output
// has room past the end), and on unpacking spread back the same way. A
// block with a long value (rare: past +-127 an AC coefficient is seldom)
// goes value by value.
__attribute__((target("ssse3"))) inline std::uint64_t Bits64(__m128i a, __m128i b, __m128i c, __m128i d) {
  return static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(a))) |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(b))) << 16 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(c))) << 32 |
         static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(d))) << 48;
}

__attribute__((target("ssse3"))) inline std::uint8_t* Gather(std::uint8_t* out, __m128i bytes, unsigned m) {
  const __m128i gathered =
      _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.compress[m].data())));
  _mm_storel_epi64(reinterpret_cast<__m128i*>(out), gathered);
  return out + kGroups.count[m];
}

__attribute__((target("ssse3"))) std::size_t PackRowSsse3(const CoefficientBlock* blocks, std::size_t count,
                                                         std::uint8_t* out, std::size_t limit, std::uint64_t keep) {
  std::uint8_t* const start = out;
  if (count * kDcBytes > limit) return 0;
  for (std::size_t b = 0; b < count; ++b) PutDc(out + kDcBytes * b, blocks[b][0]);
  out += count * kDcBytes;
  const __m128i zero = _mm_setzero_si128();
  const __m128i bias = _mm_set1_epi16(128);
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFF00));
  for (std::size_t b = 0; b < count; ++b) {
    const auto* v = reinterpret_cast<const __m128i*>(blocks[b]);
    __m128i x[8];
    for (int g = 0; g < 8; ++g) x[g] = _mm_loadu_si128(v + g);
    x[0] = _mm_insert_epi16(x[0], 0, 0);  // the DC is in the row's DC values
    __m128i zeros[4], fits[4], narrow[4];
    for (int i = 0; i < 4; ++i) {
      zeros[i] = _mm_packs_epi16(_mm_cmpeq_epi16(x[2 * i], zero), _mm_cmpeq_epi16(x[2 * i + 1], zero));
      fits[i] = _mm_packs_epi16(_mm_cmpeq_epi16(_mm_and_si128(_mm_add_epi16(x[2 * i], bias), high), zero),
                                _mm_cmpeq_epi16(_mm_and_si128(_mm_add_epi16(x[2 * i + 1], bias), high), zero));
      narrow[i] = _mm_packs_epi16(x[2 * i], x[2 * i + 1]);
    }
    const std::uint64_t nonzero = ~Bits64(zeros[0], zeros[1], zeros[2], zeros[3]);
    const std::uint64_t values = nonzero & keep;
    std::memcpy(out, &nonzero, kMaskBytes);
    out += kMaskBytes;
    if (values == 0) continue;
    if ((values & ~Bits64(fits[0], fits[1], fits[2], fits[3])) != 0) {
      std::uint8_t ignored;
      for (unsigned g = 0; g < 8; ++g) {
        out = PackGroupScalar(blocks[b] + 8 * g, GroupOf(keep, g), ignored, out, g == 0 ? 1 : 0);
      }
    } else {
      for (unsigned i = 0; i < 4; ++i) {
        out = Gather(out, narrow[i], GroupOf(values, 2 * i));
        out = Gather(out, _mm_srli_si128(narrow[i], 8), GroupOf(values, 2 * i + 1));
      }
    }
    if (static_cast<std::size_t>(out - start) > limit) return 0;
  }
  return static_cast<std::size_t>(out - start);
}

// Whether one of the `n` bytes at `in` is zero (the start of a long value).
// Reads up to 15 bytes past them.
__attribute__((target("ssse3"))) inline bool HasZeroByte(const std::uint8_t* in, unsigned n) {
  const __m128i zero = _mm_setzero_si128();
  for (unsigned k = 0; k < n; k += 16) {
    unsigned z = static_cast<unsigned>(
        _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k)), zero)));
    if (n - k < 16) z &= (1u << (n - k)) - 1;
    if (z != 0) return true;
  }
  return false;
}

__attribute__((target("ssse3"))) void UnpackRowSsse3(const std::uint8_t* in, CoefficientBlock* blocks,
                                                    std::size_t count, std::uint64_t keep) {
  const __m128i zero = _mm_setzero_si128();
  const std::uint8_t* dc = in;
  in += count * kDcBytes;
  for (std::size_t b = 0; b < count; ++b) {
    std::uint64_t mask;
    std::memcpy(&mask, in, kMaskBytes);
    in += kMaskBytes;
    auto* v = reinterpret_cast<__m128i*>(blocks[b]);
    const std::uint64_t values = mask & keep;
    if (mask == 0) {
      for (int g = 0; g < 8; ++g) _mm_storeu_si128(v + g, zero);
    } else if (HasZeroByte(in, static_cast<unsigned>(std::popcount(values)))) {
      for (unsigned g = 0; g < 8; ++g) in = UnpackGroupScalar(in, GroupOf(mask, g), GroupOf(keep, g), blocks[b] + 8 * g);
    } else {
      for (unsigned g = 0; g < 8; ++g) {
        const unsigned m = GroupOf(values, g);
        const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(in));
        const __m128i spread =
            _mm_shuffle_epi8(bytes, _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.expand[m].data())));
        const __m128i placeholders =
            _mm_load_si128(reinterpret_cast<const __m128i*>(kGroups.placeholders[GroupOf(mask, g) & ~m].data()));
        _mm_storeu_si128(v + g, _mm_or_si128(_mm_srai_epi16(_mm_unpacklo_epi8(spread, spread), 8), placeholders));
        in += kGroups.count[m];
      }
    }
    blocks[b][0] = GetDc(dc + kDcBytes * b);
  }
}

bool HasSsse3() {
  static const bool has = __builtin_cpu_supports("ssse3");
  return has;
}
#endif

}  // namespace

std::size_t PackedRowCapacity(std::size_t count) { return count * kWorstBlockBytes + 16; }

std::size_t PackBlockRowPlain(const CoefficientBlock* blocks, std::size_t count, std::uint8_t* out,
                              std::size_t limit, std::uint64_t keep) {
  return PackRowScalar(blocks, count, out, limit, keep);
}

void UnpackBlockRowPlain(const std::uint8_t* in, CoefficientBlock* blocks, std::size_t count, std::uint64_t keep) {
  UnpackRowScalar(in, blocks, count, keep);
}

std::size_t PackBlockRow(const CoefficientBlock* blocks, std::size_t count, std::uint8_t* out, std::size_t limit,
                         std::uint64_t keep) {
#ifdef TAVOLEN_PACK_SSSE3
  if (HasSsse3()) return PackRowSsse3(blocks, count, out, limit, keep);
#endif
  return PackRowScalar(blocks, count, out, limit, keep);
}

void UnpackBlockRow(const std::uint8_t* in, CoefficientBlock* blocks, std::size_t count, std::uint64_t keep) {
#ifdef TAVOLEN_PACK_SSSE3
  if (HasSsse3()) {
    UnpackRowSsse3(in, blocks, count, keep);
    return;
  }
#endif
  UnpackRowScalar(in, blocks, count, keep);
}

// ---------------------------------------------------------------------------
// The store.

namespace {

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
    rowsEach += blocks * std::min<std::uint64_t>(kRawBlockBytes, kDcBytes + kMaskBytes + 3 * KeptAc(a.keep));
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
        packedBlocks * (kDcBytes + kMaskBytes) + static_cast<std::uint64_t>(std::min(ac, 1e18));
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
        PutDc(row.data + std::size_t{b} * kDcBytes, slot.blocks[b][0]);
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
        slot.blocks[b][0] = GetDc(row.data + std::size_t{b} * kDcBytes);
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
  grown_ += got;
  return true;
}

}  // namespace tavolen::spreadsheet::picture
