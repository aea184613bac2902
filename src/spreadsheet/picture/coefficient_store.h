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
// row that leaves the slots is packed losslessly (coefficient_rows.h: the
// quantized coefficients are mostly zero), or kept as blocks when its packed
// form would not be smaller, and unpacked again when it is asked for. A
// decode at a reduced scale keeps the values of only the coefficients its
// inverse DCT reads (CoefficientStore::Keep). What the store holds
// is capped: beyond its capacity the decode fails with libjpeg's
// out-of-memory error, like any other allocation.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <span>

#include "spreadsheet/picture/coefficient_rows.h"
#include "spreadsheet/picture/memory_grant.h"

struct jpeg_common_struct;

namespace tavolen::spreadsheet::picture {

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
