#pragma once
// The lossless packing of a row of quantized JPEG coefficient blocks, as the
// coefficient store (coefficient_store.h) keeps the rows that are not being
// accessed: quantized coefficients are mostly zero.
//
// Packed row format (PackBlockRow): the DC values of the row's blocks, 2
// bytes little-endian each (so that a DC scan of a progressive file, which
// touches nothing else, reads and writes them in place), then block after
// block:
//   8 bytes  the block's nonzero AC coefficients: byte i is row i of the
//            8 x 8 block (natural order), bit j column j (bit 0 of byte 0,
//            the DC, is 0)
//   then the values of those of them that are kept, in mask order (byte 0
//   first, bit 0 first), each either 1 byte, the value as a signed byte
//   (-128..127, never 0), or a 0 byte followed by the value as 2 bytes
//   little-endian.
//
// What is kept: a decode at a reduced scale reads, in its inverse DCT, only
// some of each block's coefficients (the DC alone at 1/8). The others must
// stay known as nonzero or zero, because a later refinement scan of a
// progressive file reads a correction bit for each nonzero one, but their
// values are never used: they are not stored, and read back as 1.
//
// Where the processor has byte shuffles (SSSE3) a block is packed and
// unpacked a few instructions at a time; elsewhere value by value. Both
// write and read the same bytes.

#include <cstddef>
#include <cstdint>

namespace tavolen::spreadsheet::picture {

using CoefficientBlock = std::int16_t[64];

// Which coefficients of a block keep their values: bit k for coefficient k
// in natural order (row k / 8, column k % 8).
using CoefficientPositions = std::uint64_t;
inline constexpr CoefficientPositions kAllCoefficients = ~CoefficientPositions{0};

// What every block of a packed row takes besides its kept values: its DC
// value (at the start of the row) and its mask.
inline constexpr std::size_t kPackedDcBytes = 2;
inline constexpr std::size_t kPackedMaskBytes = 8;

// Bytes PackBlockRow may write for `count` blocks (a packed row never needs
// more than this, slack for whole-word stores included).
std::size_t PackedRowCapacity(std::size_t count);
// Packs `count` blocks into `out` (PackedRowCapacity(count) bytes), the
// values of the positions in `keep`; returns the packed size, or 0 when it
// would exceed `limit` (`out` then holds garbage).
std::size_t PackBlockRow(const CoefficientBlock* blocks, std::size_t count, std::uint8_t* out, std::size_t limit,
                         CoefficientPositions keep = kAllCoefficients);
// Unpacks what PackBlockRow wrote with the same `keep` into `count` blocks.
// May read up to kPackedReadSlack bytes past the packed data: the buffer
// must have them.
inline constexpr std::size_t kPackedReadSlack = 16;
void UnpackBlockRow(const std::uint8_t* in, CoefficientBlock* blocks, std::size_t count,
                    CoefficientPositions keep = kAllCoefficients);
// The same, value by value: what the two above do where the processor has
// no byte shuffles, and the reference they are tested against.
std::size_t PackBlockRowPlain(const CoefficientBlock* blocks, std::size_t count, std::uint8_t* out,
                              std::size_t limit, CoefficientPositions keep = kAllCoefficients);
void UnpackBlockRowPlain(const std::uint8_t* in, CoefficientBlock* blocks, std::size_t count,
                         CoefficientPositions keep = kAllCoefficients);

// The DC value of block `b` of a packed row, read and written in place.
inline std::int16_t PackedDc(const std::uint8_t* row, std::size_t b) {
  const std::uint8_t* at = row + kPackedDcBytes * b;
  return static_cast<std::int16_t>(static_cast<std::uint16_t>(at[0] | (at[1] << 8)));
}
inline void SetPackedDc(std::uint8_t* row, std::size_t b, std::int16_t v) {
  std::uint8_t* at = row + kPackedDcBytes * b;
  const auto u = static_cast<std::uint16_t>(v);
  at[0] = static_cast<std::uint8_t>(u & 0xFF);
  at[1] = static_cast<std::uint8_t>(u >> 8);
}

}  // namespace tavolen::spreadsheet::picture
