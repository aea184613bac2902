#pragma once
// A compact home for the whole-image coefficient buffers of a JPEG decode
// of several scans (progressive, or components in separate scans).
//
// libjpeg keeps those buffers as "virtual block arrays" of its memory
// manager: 128 bytes per 8 x 8 block, whole image, for as long as the
// decode runs, and it touches them a band of block rows at a time. The
// CoefficientStore takes over the virtual-block-array methods of one
// decompressor's memory manager (the other methods stay libjpeg's own):
// the rows being accessed are held as full blocks in a few row slots; a
// row that leaves the slots is packed losslessly (quantized coefficients are
// mostly zero) and unpacked again when it is asked for. What the store holds
// is capped: beyond its capacity the decode fails with libjpeg's
// out-of-memory error, like any other allocation.
//
// Packed row format (PackBlockRow): the DC values of the row's blocks, 2
// bytes little-endian each (so that a DC scan of a progressive file, which
// touches nothing else, reads and writes them in place), then block after
// block:
//   8 bytes  the block's nonzero AC coefficients: byte i is row i of the
//            8 x 8 block (natural order), bit j column j (bit 0 of byte 0,
//            the DC, is 0)
//   then the values of those of them that the array keeps, in mask order
//   (byte 0 first, bit 0 first), each either 1 byte, the value as a signed
//   byte (-128..127, never 0), or a 0 byte followed by the value as 2 bytes
//   little-endian.
// A row whose packed form is not smaller than its blocks is kept as blocks.
//
// What an array keeps: a decode at a reduced scale reads, in its inverse DCT,
// only some of each block's coefficients (the DC alone at 1/8). The others
// must stay known as nonzero or zero, because a later refinement scan of a
// progressive file reads a correction bit for each nonzero one, but their
// values are never used: they are not stored, and read back as 1.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "spreadsheet/picture/memory_grant.h"

struct jpeg_common_struct;

namespace tavolen::spreadsheet::picture {

using CoefficientBlock = std::int16_t[64];

// Which coefficients of a block keep their values: bit k for coefficient k
// in natural order (row k / 8, column k % 8).
using CoefficientPositions = std::uint64_t;
inline constexpr CoefficientPositions kAllCoefficients = ~CoefficientPositions{0};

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

// One whole-image array as the decoder asks for it: blocks per row, rows,
// how many rows its accesses span (row slots are made as accesses need
// them, up to what the decoder declared), and which coefficients it keeps.
struct CoefficientArrayShape {
  std::uint64_t blocksPerRow = 0;
  std::uint64_t rows = 0;
  std::uint64_t maxAccessRows = 0;
  CoefficientPositions keep = kAllCoefficients;
};

// The most a store can hold for these arrays. `entropyBytes` bounds the
// entropy-coded data (the file's size; 0 when unknown or when the coding
// does not cost at least a bit per symbol, as arithmetic coding): a nonzero
// AC coefficient costs at least two bits of Huffman-coded data (a code and
// one magnitude bit) and needs one byte here, or three bytes when it needs
// more than 8 bits, which also cost at least 9 bits of data. Every block
// costs its DC value and its mask, and at most three bytes for each AC
// coefficient it keeps. Without `entropyBytes` the bound is that of the
// kept coefficients alone.
std::uint64_t CoefficientStoreBound(std::span<const CoefficientArrayShape> arrays, std::uint64_t entropyBytes);

// The store's figure for what these arrays will likely hold: as the bound,
// but with kExpectedAcPerEntropyByte bytes of AC values for each byte of
// coded data instead of the most there could be (measured with every
// coefficient kept: 0.1-1.7 on photographs from quality 40 to 100, 4:2:0 to
// 4:4:4, most near 1.2-1.5; the benchmark's photographs 1.56), of which an array keeping only some
// coefficients keeps a share: the low ones it keeps are the ones most often
// nonzero, so the share is taken as a fifth more than the share of
// positions (measured at 1/4 scale, 24 of 63 kept: 45 % of the values).
// Never above the bound.
inline constexpr double kExpectedAcPerEntropyByte = 1.8;
std::uint64_t CoefficientStoreExpected(std::span<const CoefficientArrayShape> arrays, std::uint64_t entropyBytes);

class CoefficientStore {
 public:
  // Holds at most `capacity` bytes. With a `grant`, the store asks it for
  // more when it needs more (in steps of kGrowStep, without waiting), up to
  // `bound` in all; what the grant gave is the grant's to take back.
  explicit CoefficientStore(std::size_t capacity, std::size_t bound = 0, MemoryGrant* grant = nullptr)
      : capacity_(capacity), bound_(std::max(bound, capacity)), grant_(grant) {}
  static constexpr std::size_t kGrowStep = std::size_t{1} << 20;
  ~CoefficientStore();
  CoefficientStore(const CoefficientStore&) = delete;
  CoefficientStore& operator=(const CoefficientStore&) = delete;

  // Takes over the virtual block arrays of `cinfo`'s memory manager; call
  // right after jpeg_create_decompress (or _compress). Uses
  // cinfo->client_data. The store must outlive the libjpeg object.
  void Install(jpeg_common_struct* cinfo);
  // The coefficients each array keeps, in the order the arrays are asked
  // for (a decompressor asks for one per component, in component order);
  // arrays past the end keep all. Call before the decode starts.
  void Keep(std::span<const CoefficientPositions> perArray);

  std::size_t capacity() const { return capacity_; }
  // What the store took from its grant.
  std::size_t grown() const { return grown_; }
  std::size_t held() const { return held_; }
  std::size_t peak() const { return peak_; }

  struct Array;
  struct Methods;

 private:
  friend struct Methods;
  void ReleaseAll();
  // Raises the capacity by at least `bytes` through the grant.
  bool Grow(std::size_t bytes);

  std::size_t capacity_;
  std::size_t bound_;
  MemoryGrant* grant_;
  std::size_t grown_ = 0;
  std::size_t held_ = 0;
  std::size_t peak_ = 0;
  Array* arrays_ = nullptr;
  CoefficientPositions keep_[4] = {kAllCoefficients, kAllCoefficients, kAllCoefficients, kAllCoefficients};
  std::size_t keepCount_ = 0;
  std::size_t requested_ = 0;
  std::uint8_t* scratch_ = nullptr;
  std::size_t scratchBytes_ = 0;
  std::uint64_t clock_ = 0;
  // libjpeg's own methods this store chains to.
  void (*realize_)(jpeg_common_struct*) = nullptr;
  void (*freePool_)(jpeg_common_struct*, int) = nullptr;
  void (*selfDestruct_)(jpeg_common_struct*) = nullptr;
};

}  // namespace tavolen::spreadsheet::picture
