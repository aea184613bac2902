#include "spreadsheet/picture/coefficient_rows.h"

#include <array>
#include <bit>
#include <cstring>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define TAVOLEN_PACK_SSSE3 1
#include <tmmintrin.h>
#endif

namespace tavolen::spreadsheet::picture {
namespace {

constexpr std::size_t kMaskBytes = kPackedMaskBytes;
constexpr std::size_t kDcBytes = kPackedDcBytes;
// What an unkept nonzero coefficient reads back as: only its being nonzero
// matters to the decoder (a refinement scan reads a correction bit for it).
constexpr std::int16_t kPlaceholder = 1;
constexpr std::size_t kWorstBlockBytes = kDcBytes + kMaskBytes + 63 * 3;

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
  for (std::size_t b = 0; b < count; ++b) SetPackedDc(out, b, blocks[b][0]);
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
    blocks[b][0] = PackedDc(dc, b);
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
  for (std::size_t b = 0; b < count; ++b) SetPackedDc(out, b, blocks[b][0]);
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
    blocks[b][0] = PackedDc(dc, b);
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

}  // namespace tavolen::spreadsheet::picture
