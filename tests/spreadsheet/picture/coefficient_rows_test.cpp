// The packed coefficient rows byte by byte: the SSSE3 packing and the plain
// one write the same bytes, the format's edge cases (long values, the kept
// positions, the size limit) and rows like a photograph's both ways.

#include "spreadsheet/picture/coefficient_rows.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <initializer_list>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tavolen::spreadsheet::picture {
namespace {

using Block = std::array<std::int16_t, 64>;
using Bytes = std::vector<std::uint8_t>;

// Packs one row of blocks with either implementation. The buffer starts at the full capacity for
// the row and is then cut to the count the packer returns, so comparing two results compares their
// lengths as well as their bytes.
Bytes Pack(const std::vector<Block>& blocks, bool plain, CoefficientPositions keep = kAllCoefficients) {
  Bytes out(PackedRowCapacity(blocks.size()));
  const auto* b = reinterpret_cast<const CoefficientBlock*>(blocks.data());
  const std::size_t n = plain ? PackBlockRowPlain(b, blocks.size(), out.data(), out.size(), keep)
                              : PackBlockRow(b, blocks.size(), out.data(), out.size(), keep);
  out.resize(n);
  return out;
}

// The row is taken by value because the slack is appended to it; the caller's bytes stay as
// packed. `keep` must be the one used for packing, since the row doesn't record which values were
// left out.
std::vector<Block> Unpack(Bytes packed, std::size_t count, bool plain, CoefficientPositions keep = kAllCoefficients) {
  // The filler is nonzero so that a value wrongly taken from beyond the row's end shows up in the
  // blocks instead of passing for a zero.
  packed.resize(packed.size() + kPackedReadSlack, 0xEE);
  std::vector<Block> blocks(count);
  // Unpacking has to write the zeros too: a coefficient it skipped would still read 0x5A5A and
  // fail the comparison.
  for (Block& b : blocks) b.fill(0x5A5A);  // whatever was there before
  auto* out = reinterpret_cast<CoefficientBlock*>(blocks.data());
  if (plain) {
    UnpackBlockRowPlain(packed.data(), out, count, keep);
  } else {
    UnpackBlockRow(packed.data(), out, count, keep);
  }
  return blocks;
}

// What a row reads back as when only `keep` is kept: the kept values, 1 for
// every other nonzero AC coefficient.
std::vector<Block> AsKept(std::vector<Block> blocks, CoefficientPositions keep) {
  for (Block& b : blocks) {
    // Starts at 1 because the DC value is stored whatever `keep` says, even when its bit 0 is
    // clear.
    for (int k = 1; k < 64; ++k) {
      if (b[static_cast<std::size_t>(k)] != 0 && !(keep >> k & 1)) b[static_cast<std::size_t>(k)] = 1;
    }
  }
  return blocks;
}

// Builds a block from position and value pairs; positions not listed stay zero.
Block With(std::initializer_list<std::pair<int, int>> values) {
  Block b{};
  for (auto [k, v] : values) b[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(v);
  return b;
}

// Values run 1, -2, 3, -4 up to 63, -64, so each AC value fits in one signed byte and both signs
// occur.
Block AllNonzero() {
  Block b{};
  for (int k = 0; k < 64; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 2 ? -(k + 1) : k + 1);
  return b;
}

// Two bytes of DC, eight of mask and 63 single-byte values make 73 bytes. The mask begins with
// 0xFE because bit 0, the DC position, is left clear.
Bytes AllNonzeroPacked() {
  Bytes p = {0x01, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  for (int k = 1; k < 64; ++k) p.push_back(static_cast<std::uint8_t>(k % 2 ? -(k + 1) : k + 1));
  return p;
}

struct PackCase {
  const char* name;
  std::vector<Block> blocks;
  Bytes packed;
};

// The expected bytes are written out by hand, so the two packings can't pass merely by agreeing
// with each other. In the last case the third block has positions 8 and 15 set, which is 0x81 in
// the mask's second byte; -3 follows as 0xFD, and 200, above 127, as 0x00 0xC8 0x00.
TEST(CoefficientPacking, Table) {
  const std::vector<PackCase> cases = {
      {"all zero", {Block{}}, Bytes(10, 0)},
      {"DC only", {With({{0, 5}})}, {0x05, 0x00, 0, 0, 0, 0, 0, 0, 0, 0}},
      {"last coefficient only", {With({{63, -1}})}, {0x00, 0x00, 0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF}},
      {"one byte ends at -128 and 127, beyond takes a zero and two bytes",
       {With({{0, -32768}, {1, 32767}, {2, 127}, {3, -128}, {4, 128}, {5, -129}, {9, 1}, {63, -1}})},
       {0x00, 0x80,                         // DC -32768
        0x3E, 0x02, 0, 0, 0, 0, 0, 0x80,    // masks
        0x00, 0xFF, 0x7F,                   // 32767
        0x7F, 0x80,                         // 127, -128
        0x00, 0x80, 0x00,                   // 128
        0x00, 0x7F, 0xFF,                   // -129
        0x01, 0xFF}},
      {"all 64 nonzero", {AllNonzero()}, AllNonzeroPacked()},
      {"every value long", {[] {
         Block b{};
         for (int k = 0; k < 64; ++k) b[static_cast<std::size_t>(k)] = static_cast<std::int16_t>(k % 2 ? -300 : 1000);
         return b;
       }()},
       [] {
         Bytes p = {0xE8, 0x03, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
         for (int k = 1; k < 64; ++k) {
           // -300 is 0xFED4 and 1000 is 0x03E8, low byte first. The leading zero can mark a long
           // value because a zero coefficient is never stored, only left out of the mask.
           const Bytes v = k % 2 ? Bytes{0x00, 0xD4, 0xFE} : Bytes{0x00, 0xE8, 0x03};
           p.insert(p.end(), v.begin(), v.end());
         }
         return p;
       }()},
      {"the row's DC values come first, then block after block", {With({{0, 2}}), Block{}, With({{8, -3}, {15, 200}})},
       {0x02, 0x00, 0x00, 0x00, 0x00, 0x00,  // DC values
        0, 0, 0, 0, 0, 0, 0, 0,              //
        0, 0, 0, 0, 0, 0, 0, 0,              //
        0, 0x81, 0, 0, 0, 0, 0, 0, 0xFD, 0x00, 0xC8, 0x00}},
  };
  for (const PackCase& c : cases) {
    for (bool plain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (plain ? " (plain)" : ""));
      EXPECT_EQ(Pack(c.blocks, plain), c.packed);
      EXPECT_EQ(Unpack(c.packed, c.blocks.size(), plain), c.blocks);
    }
  }
}

// Only the kept positions' values are written; the mask still has every
// nonzero coefficient, which reads back as 1 where its value was dropped.
TEST(CoefficientPacking, KeptPositionsTable) {
  struct KeepCase {
    const char* name;
    CoefficientPositions keep;
    std::vector<Block> blocks;
    Bytes packed;
  };
  const CoefficientPositions dcOnly = 1;
  // Bits 0, 1, 8 and 9. In the second case below, positions 2 and 10 are therefore in the mask
  // (0x06, 0x07) but their values 7 and 5 are not written.
  const CoefficientPositions firstTwo = 0x0303;  // rows and columns 0 and 1
  const std::vector<KeepCase> cases = {
      {"DC only keeps no AC value", dcOnly, {With({{0, 9}, {1, -4}, {63, 300}})},
       {0x09, 0x00, 0x02, 0, 0, 0, 0, 0, 0, 0x80}},
      {"the kept ones among others", firstTwo, {With({{1, -4}, {2, 7}, {8, 200}, {9, 3}, {10, 5}})},
       {0x00, 0x00, 0x06, 0x07, 0, 0, 0, 0, 0, 0,  // masks
        0xFC, 0x00, 0xC8, 0x00, 0x03}},            // -4, 200 (long), 3
      {"a long value outside the kept ones", firstTwo, {With({{2, -1000}, {9, -2}, {17, 5000}})},
       {0x00, 0x00, 0x04, 0x02, 0x02, 0, 0, 0, 0, 0, 0xFE}},
      {"all nonzero, all kept", kAllCoefficients, {AllNonzero()}, AllNonzeroPacked()},
  };
  for (const KeepCase& c : cases) {
    for (bool plain : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (plain ? " (plain)" : ""));
      EXPECT_EQ(Pack(c.blocks, plain, c.keep), c.packed);
      // A dropped value loses its size and sign: the -1000 at position 2 reads back as 1.
      EXPECT_EQ(Unpack(c.packed, c.blocks.size(), plain, c.keep), AsKept(c.blocks, c.keep));
    }
  }
}

// Rows like a photo's (mostly zeros, small values, now and then a large one),
// packed both ways to the same bytes and back to the same blocks.
TEST(CoefficientPacking, RandomRowsRoundTrip) {
  // The fixed seed gives the same rows on every run, so a failing row number can be reproduced.
  std::mt19937 rng(7);
  for (int row = 0; row < 40; ++row) {
    // One to 300 blocks, all zero to begin with; the loop below fills in about `density` percent
    // of the values.
    std::vector<Block> blocks(1 + rng() % 300);
    const int density = static_cast<int>(rng() % 100);
    for (Block& b : blocks) {
      for (auto& v : b) {
        const int r = static_cast<int>(rng() % 100);
        if (r >= density) continue;
        const int kind = static_cast<int>(rng() % 20);
        // One value in twenty spans the whole 16-bit range, three in twenty lie in -256 to 255 and
        // the rest in -7 to 7, which mixes long and single-byte values within a block.
        v = static_cast<std::int16_t>(kind == 0   ? static_cast<int>(rng() % 65536) - 32768
                                      : kind < 4 ? static_cast<int>(rng() % 512) - 256
                                                 : static_cast<int>(rng() % 15) - 7);
      }
    }
    const Bytes fast = Pack(blocks, false);
    // Once the bytes are known to be equal, one packed row serves to test both unpackers.
    ASSERT_EQ(fast, Pack(blocks, true)) << "row " << row;
    EXPECT_EQ(Unpack(fast, blocks.size(), false), blocks) << "row " << row;
    EXPECT_EQ(Unpack(fast, blocks.size(), true), blocks) << "row " << row;
    // And keeping some positions only, as a scaled decode does.
    const CoefficientPositions keep = (static_cast<CoefficientPositions>(rng()) << 32) | rng();
    const Bytes kept = Pack(blocks, false, keep);
    ASSERT_EQ(kept, Pack(blocks, true, keep)) << "row " << row;
    EXPECT_EQ(Unpack(kept, blocks.size(), false, keep), AsKept(blocks, keep)) << "row " << row;
    EXPECT_EQ(Unpack(kept, blocks.size(), true, keep), AsKept(blocks, keep)) << "row " << row;
  }
}

// A row of one block or more takes at least ten bytes per block, so a result of zero can't be
// mistaken for a packed size.
TEST(CoefficientPacking, ALimitBelowThePackedSizeGivesZero) {
  const std::vector<Block> blocks = {AllNonzero(), AllNonzero()};
  // Two blocks take 4 bytes of DC values and 2 * 71 of masks and AC values, 146 in all.
  const std::size_t size = Pack(blocks, false).size();
  Bytes out(PackedRowCapacity(blocks.size()));
  const auto* b = reinterpret_cast<const CoefficientBlock*>(blocks.data());
  for (bool plain : {false, true}) {
    auto pack = plain ? PackBlockRowPlain : PackBlockRow;
    // A limit of exactly the packed size is enough; the packer may not ask for spare room. One
    // byte less must fail, though only the very last value is short of space.
    EXPECT_EQ(pack(b, blocks.size(), out.data(), size, kAllCoefficients), size);
    EXPECT_EQ(pack(b, blocks.size(), out.data(), size - 1, kAllCoefficients), 0u);
    // the DC values and the first block fit
    EXPECT_EQ(pack(b, blocks.size(), out.data(), 4 + 71, kAllCoefficients), 0u);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
