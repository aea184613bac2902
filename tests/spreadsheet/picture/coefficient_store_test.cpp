// Decodes through the coefficient store against libjpeg's own memory
// manager: the same coefficients, the same pixels, the same re-encoded
// files, for every way libjpeg touches its arrays (the scans of a decode, buffered-image output
// beside input, block smoothing across rows, reading the coefficients
// themselves and writing them back).

#include "spreadsheet/picture/coefficient_store.h"

#include <gtest/gtest.h>

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <csetjmp>
#include <random>
#include <tuple>
#include <string>
#include <vector>

#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/jpeg_codec.h"
#include "spreadsheet/picture/picture_compress.h"
#include "test_support.h"

namespace tavolen::spreadsheet::picture {
namespace {

using Bytes = std::vector<std::uint8_t>;

struct ErrorTrap {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
};

[[noreturn]] void TrapExit(j_common_ptr c) { std::longjmp(reinterpret_cast<ErrorTrap*>(c->err)->jump, 1); }
void Quiet(j_common_ptr, int) {}

using testing::Encode;
using testing::EncodeOptions;

void Setup(jpeg_decompress_struct& d, ErrorTrap& err, const Bytes& jpeg, CoefficientStore* store) {
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = TrapExit;
  err.pub.emit_message = Quiet;
  jpeg_create_decompress(&d);
  if (store) store->Install(reinterpret_cast<j_common_ptr>(&d));
  jpeg_mem_src(&d, jpeg.data(), static_cast<unsigned long>(jpeg.size()));
}

struct Pixels {
  bool ok = false;
  int msgCode = 0;
  Bytes data;
  bool operator==(const Pixels&) const = default;
};

// Decodes to pixels at 1/`denom`, with block smoothing and (when `buffered`)
// in buffered-image mode, showing every scan as it arrives.
Pixels DecodePixels(const Bytes& jpeg, CoefficientStore* store, bool buffered, int denom) {
  Pixels p;
  Bytes row;  // nothing between the setjmp and libjpeg's calls needs destroying
  jpeg_decompress_struct d{};
  ErrorTrap err{};
  Setup(d, err, jpeg, store);
  if (setjmp(err.jump)) {
    p.msgCode = err.pub.msg_code;
    jpeg_destroy_decompress(&d);
    return p;
  }
  jpeg_read_header(&d, TRUE);
  d.scale_num = 1;
  d.scale_denom = static_cast<unsigned>(denom);
  d.do_block_smoothing = TRUE;
  d.buffered_image = buffered ? TRUE : FALSE;
  jpeg_start_decompress(&d);
  const std::size_t stride = static_cast<std::size_t>(d.output_width) * d.output_components;
  row.resize(stride);
  auto readAll = [&] {
    while (d.output_scanline < d.output_height) {
      JSAMPROW r = row.data();
      jpeg_read_scanlines(&d, &r, 1);
      p.data.insert(p.data.end(), row.begin(), row.end());
    }
  };
  if (buffered) {
    while (!jpeg_input_complete(&d)) {
      jpeg_start_output(&d, d.input_scan_number);
      readAll();
      jpeg_finish_output(&d);
    }
    jpeg_start_output(&d, d.input_scan_number);
    readAll();
    jpeg_finish_output(&d);
  } else {
    readAll();
  }
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  p.ok = true;
  return p;
}

// Reads the coefficients themselves; then, as a transcoder may, walks the
// arrays backwards writing into them, and reads them again.
Pixels ReadCoefficients(const Bytes& jpeg, CoefficientStore* store) {
  Pixels p;
  jpeg_decompress_struct d{};
  ErrorTrap err{};
  Setup(d, err, jpeg, store);
  if (setjmp(err.jump)) {
    p.msgCode = err.pub.msg_code;
    jpeg_destroy_decompress(&d);
    return p;
  }
  jpeg_read_header(&d, TRUE);
  jvirt_barray_ptr* arrays = jpeg_read_coefficients(&d);
  auto append = [&](bool change) {
    for (int ci = 0; ci < d.num_components; ++ci) {
      const jpeg_component_info& comp = d.comp_info[ci];
      for (JDIMENSION r = comp.height_in_blocks; r-- > 0;) {
        JBLOCKARRAY rows = (*d.mem->access_virt_barray)(reinterpret_cast<j_common_ptr>(&d), arrays[ci], r, 1,
                                                        change ? TRUE : FALSE);
        for (JDIMENSION b = 0; b < comp.width_in_blocks; ++b) {
          if (change) rows[0][b][63] = static_cast<JCOEF>(rows[0][b][0] ^ static_cast<JCOEF>(r * 7 + b));
          const auto* bytes = reinterpret_cast<const std::uint8_t*>(rows[0][b]);
          p.data.insert(p.data.end(), bytes, bytes + sizeof(JBLOCK));
        }
      }
    }
  };
  append(false);
  append(true);
  append(false);
  jpeg_finish_decompress(&d);
  jpeg_destroy_decompress(&d);
  p.ok = true;
  return p;
}

// A decode at num/denom to w x h.
StoredScale ScaleOf(int num, int denom, int w, int h) {
  StoredScale s;
  s.keepOriginal = false;
  s.num = num;
  s.denom = denom;
  s.widthPx = w;
  s.heightPx = h;
  return s;
}

struct DecodeCase {
  const char* name;
  Bytes jpeg;
  bool valid = true;  // the header's promise must hold
};

std::vector<DecodeCase> DecodeCases() {
  std::vector<DecodeCase> cases;
  cases.push_back({"progressive 4:2:0 odd size", Encode({})});
  cases.push_back({"progressive 4:4:4", Encode({.hSamp = 1, .vSamp = 1})});
  cases.push_back({"progressive 4:2:2 taller than its row slots", Encode({.w = 320, .h = 480, .hSamp = 2, .vSamp = 1})});
  cases.push_back({"progressive grayscale", Encode({.components = 1, .hSamp = 1, .vSamp = 1})});
  cases.push_back({"progressive CMYK", Encode({.w = 96, .h = 72, .components = 4, .hSamp = 1, .vSamp = 1})});
  cases.push_back({"progressive with restart markers", Encode({.restartRows = 1})});
  cases.push_back({"arithmetic-coded progressive", Encode({.arithmetic = true})});
  cases.push_back({"sequential, one scan per component", Encode({.progressive = false, .separateScans = true})});
  cases.push_back({"one pixel", Encode({.w = 1, .h = 1})});
  cases.push_back({"a thin column", Encode({.w = 9, .h = 700, .hSamp = 1, .vSamp = 2})});
  Bytes truncated = Encode({.seed = 3});
  truncated.resize(truncated.size() * 55 / 100);
  cases.push_back({"truncated", truncated, false});
  Bytes corrupt = Encode({.seed = 4});
  for (std::size_t i = corrupt.size() / 2; i < corrupt.size() / 2 + 40; ++i) corrupt[i] ^= 0x5B;
  cases.push_back({"a corrupt scan", corrupt, false});
  return cases;
}

TEST(CoefficientStore, DecodesAsLibjpegAloneDoes) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.jpeg.empty());
    for (bool buffered : {false, true}) {
      for (int denom : {1, 8}) {
        CoefficientStore store(std::size_t{1} << 30);
        const Pixels plain = DecodePixels(c.jpeg, nullptr, buffered, denom);
        const Pixels packed = DecodePixels(c.jpeg, &store, buffered, denom);
        EXPECT_EQ(packed, plain) << (buffered ? "buffered " : "") << "1/" << denom;
        EXPECT_EQ(store.held(), 0u);
        if (c.valid) {
          EXPECT_TRUE(plain.ok);
        }
      }
    }
    CoefficientStore store(std::size_t{1} << 30);
    const Pixels plain = ReadCoefficients(c.jpeg, nullptr);
    EXPECT_EQ(ReadCoefficients(c.jpeg, &store), plain) << "coefficients";
    EXPECT_EQ(store.held(), 0u);
  }
}

TEST(CoefficientStore, RecodedFilesAreByteForByteTheSame) {
  for (const DecodeCase& c : DecodeCases()) {
    SCOPED_TRACE(c.name);
    const PictureInfo info = ProbePictureBytes(c.jpeg, c.name);
    // Every scale a decode may use: each keeps other coefficients (the
    // chroma of a subsampled file at twice the luma's).
    for (auto [num, denom] : {std::pair{1, 8}, std::pair{1, 4}, std::pair{3, 8}, std::pair{1, 2}, std::pair{5, 8},
                              std::pair{3, 4}, std::pair{7, 8}, std::pair{1, 1}}) {
      const int w = static_cast<int>((static_cast<long long>(info.widthPx) * num + denom - 1) / denom);
      const int h = static_cast<int>((static_cast<long long>(info.heightPx) * num + denom - 1) / denom);
      Bytes plain, packed;
      MemorySource a(c.jpeg.data(), c.jpeg.size());
      const JpegOutcome plainOutcome = RecodeJpeg(a, info, num, denom, w, h, kJpegQuality, std::size_t{1} << 30, plain,
                                                  /*packCoefficients=*/false);
      MemorySource b(c.jpeg.data(), c.jpeg.size());
      EXPECT_EQ(RecodeJpeg(b, info, num, denom, w, h, kJpegQuality, std::size_t{1} << 30, packed), plainOutcome);
      EXPECT_EQ(packed, plain) << num << "/" << denom;
      if (!c.valid) continue;
      EXPECT_EQ(plainOutcome, JpegOutcome::kOk);
      // No more than the header promised.
      const StoredScale scale = ScaleOf(num, denom, w, h);
      Bytes promised;
      MemorySource p(c.jpeg.data(), c.jpeg.size());
      EXPECT_EQ(RecodeJpeg(p, info, num, denom, w, h, kJpegQuality, PreparationBytes(info, scale), promised),
                JpegOutcome::kOk) << num << "/" << denom;
      EXPECT_EQ(promised, plain);
    }
  }
}

// The promise follows the Huffman-coded data, below full blocks; arithmetic
// coding has no such bound.
TEST(CoefficientStore, PromiseFollowsTheCodedData) {
  const Bytes fine = Encode({.w = 640, .h = 480, .quality = 95});
  const Bytes coarse = Encode({.w = 640, .h = 480, .quality = 60});
  const Bytes arithmetic = Encode({.w = 640, .h = 480, .arithmetic = true});
  const std::uint64_t fullBlocks = (640 / 8) * (480 / 8) * 128 * 3 / 2;  // 4:2:0
  const PictureInfo f = ProbePictureBytes(fine, "f");
  const PictureInfo c = ProbePictureBytes(coarse, "c");
  ASSERT_LT(coarse.size(), fine.size());
  EXPECT_LT(c.decoderBytes, f.decoderBytes);
  EXPECT_LT(f.decoderBytes, fullBlocks);
  EXPECT_GT(ProbePictureBytes(arithmetic, "a").decoderBytes, fullBlocks);
  EXPECT_EQ(ProbePictureBytes(Encode({.progressive = false}), "baseline").decoderBytes, 0u);
}

// A scaled decode keeps fewer values: at 1/8 only the DC values and the
// masks, whatever the coded data, so that a dense file's promise there is a
// fraction of its promise at full size, and holds.
TEST(CoefficientStore, AScaledDecodeIsPromisedWhatItKeeps) {
  const Bytes jpeg = testing::DenseProgressiveJpeg(1024, 768);
  const PictureInfo info = ProbePictureBytes(jpeg, "dense");
  const std::uint64_t blocks = (1024 / 8) * (768 / 8);  // grayscale
  EXPECT_EQ(info.DecoderBytesAt(1, 1), info.decoderBytes);
  EXPECT_LT(info.DecoderBytesAt(1, 8), blocks * 20);  // DC and mask (10 bytes), and the fixed costs
  EXPECT_LT(info.DecoderBytesAt(1, 8) * 4, info.DecoderBytesAt(1, 1));
  // Here the coded data bounds 1/4 and 1/2 below their kept coefficients;
  // the likely figure follows how many are kept.
  EXPECT_LE(info.DecoderBytesAt(1, 4), info.DecoderBytesAt(1, 2));
  EXPECT_LE(info.DecoderBytesAt(1, 2), info.DecoderBytesAt(1, 1));
  EXPECT_LT(info.DecoderExpectedBytesAt(1, 4), info.DecoderExpectedBytesAt(1, 2));
  EXPECT_LE(info.DecoderExpectedBytesAt(1, 4), info.DecoderBytesAt(1, 4));
  for (auto [num, denom, w, h] : {std::tuple{1, 8, 128, 96}, std::tuple{1, 4, 256, 192}}) {
    const StoredScale scale = ScaleOf(num, denom, w, h);
    Bytes packed, plain;
    MemorySource a(jpeg.data(), jpeg.size());
    ASSERT_EQ(RecodeJpeg(a, info, num, denom, w, h, kJpegQuality, std::size_t{1} << 30, plain, false), JpegOutcome::kOk);
    // Given no more than its promise at this scale.
    MemorySource b(jpeg.data(), jpeg.size());
    EXPECT_EQ(RecodeJpeg(b, info, num, denom, w, h, kJpegQuality, PreparationBound(info, scale), packed),
              JpegOutcome::kOk)
        << num << "/" << denom;
    EXPECT_EQ(packed, plain) << num << "/" << denom;
  }
}

TEST(CoefficientStore, BeyondItsCapacityTheDecodeFailsAsOutOfMemory) {
  const Bytes jpeg = Encode({.w = 640, .h = 480});
  for (std::size_t capacity : {std::size_t{0}, std::size_t{20000}, std::size_t{200000}}) {
    CoefficientStore store(capacity);
    const Pixels p = DecodePixels(jpeg, &store, false, 1);
    EXPECT_FALSE(p.ok) << capacity;
    EXPECT_EQ(p.msgCode, JERR_OUT_OF_MEMORY) << capacity;
    EXPECT_LE(store.peak(), capacity);
    EXPECT_EQ(store.held(), 0u);
  }
  const PictureInfo info = ProbePictureBytes(jpeg, "p");
  Bytes out;
  MemorySource s(jpeg.data(), jpeg.size());
  // The limit below the header's promise still gives the store its promise.
  EXPECT_EQ(RecodeJpeg(s, info, 1, 4, 160, 120, kJpegQuality, 0, out), JpegOutcome::kOk);
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture

namespace tavolen::spreadsheet::picture {
namespace {

// A decode that sets out with less than its coefficients take grows
// through its hold on the budget where there is room (the same file as with
// everything at once), and fails as out of memory where there is not; in
// both cases the budget gets back every byte.
TEST(CoefficientStore, ADecodeSetOutWithTooLittleGrowsWhereThereIsRoom) {
  const Bytes jpeg = testing::DenseProgressiveJpeg(1024, 768);
  const PictureInfo info = ProbePictureBytes(jpeg, "dense");
  const StoredScale scale = ScaleOf(1, 4, 256, 192);
  const std::size_t reserve = PreparationBytes(info, scale);
  const std::size_t bound = PreparationBound(info, scale);
  ASSERT_LT(reserve, bound);
  Bytes reference;
  {
    MemorySource s(jpeg.data(), jpeg.size());
    // Every scan read: the last refinement carries most of this file's coefficients.
    ASSERT_EQ(RecodeJpeg(s, info, 1, 4, 256, 192, kJpegQuality, bound, reference, true, nullptr, false),
              JpegOutcome::kOk);
  }
  struct Case {
    const char* name;
    std::size_t room;  // budget beside the reservation
    JpegOutcome outcome;
  };
  const Case cases[] = {
      {"room for the whole promise", bound - reserve, JpegOutcome::kOk},
      {"plenty of room", std::size_t{64} << 20, JpegOutcome::kOk},
      {"no room", 0, JpegOutcome::kOutOfMemory},
      {"less room than the coefficients need", 64 * 1024, JpegOutcome::kOutOfMemory},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeBudget budget(reserve + c.room);
    ASSERT_TRUE(budget.Acquire(reserve));
    {
      DecodeBudget::Hold hold(budget, reserve);
      Bytes out;
      MemorySource s(jpeg.data(), jpeg.size());
      EXPECT_EQ(RecodeJpeg(s, info, 1, 4, 256, 192, kJpegQuality, reserve, out, true, &hold, false), c.outcome);
      if (c.outcome == JpegOutcome::kOk) {
        EXPECT_EQ(out, reference);
        EXPECT_GT(hold.bytes(), reserve);  // it did grow
        EXPECT_LE(hold.bytes(), bound);    // never past the promise
      }
      EXPECT_EQ(budget.inUse(), hold.bytes());
    }
    EXPECT_EQ(budget.inUse(), 0u);
    EXPECT_LE(budget.peakInUse(), budget.limit());
  }
}

// The encoder's result is counted in the working memory up to its
// allowance; a larger one (noise at the highest quality) takes the rest from
// the grant, or fails as out of memory where the grant has none.
TEST(CoefficientStore, AResultBeyondItsAllowanceGrowsThroughTheGrant) {
  std::mt19937 rng(11);
  std::vector<std::uint8_t> noise(512 * 512);
  for (auto& v : noise) v = static_cast<std::uint8_t>(rng());
  const Bytes jpeg = test_support::EncodeJpeg(noise, 512, 512, TJPF_GRAY, TJSAMP_GRAY, 100);
  const PictureInfo info = ProbePictureBytes(jpeg, "noise");
  const std::size_t working = JpegWorkingBytes(448, 448, 1);
  Bytes reference;
  {
    MemorySource s(jpeg.data(), jpeg.size());
    ASSERT_EQ(RecodeJpeg(s, info, 7, 8, 448, 448, 100, working, reference), JpegOutcome::kOk);
  }
  ASSERT_GT(reference.size(), std::size_t{64 * 1024});  // past the first buffer and the allowance
  for (std::size_t room : {std::size_t{0}, std::size_t{1} << 20}) {
    SCOPED_TRACE(room);
    DecodeBudget budget(working + room);
    ASSERT_TRUE(budget.Acquire(working));
    {
      DecodeBudget::Hold hold(budget, working);
      Bytes out;
      MemorySource s(jpeg.data(), jpeg.size());
      const JpegOutcome outcome = RecodeJpeg(s, info, 7, 8, 448, 448, 100, working, out, true, &hold);
      if (room == 0) {
        EXPECT_EQ(outcome, JpegOutcome::kOutOfMemory);
      } else {
        EXPECT_EQ(outcome, JpegOutcome::kOk);
        EXPECT_EQ(out, reference);
        EXPECT_GT(hold.bytes(), working);
      }
    }
    EXPECT_EQ(budget.inUse(), 0u);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
