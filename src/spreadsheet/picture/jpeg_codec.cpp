#include "spreadsheet/picture/jpeg_codec.h"

// jpeglib.h needs FILE and size_t declared first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
// clang-format off
#include <jpeglib.h>
#include <jerror.h>
// clang-format on

#include <algorithm>
#include <csetjmp>
#include <cstdint>
#include <turbojpeg.h>
#include <memory>

#include "platform/photo_orientation.h"
#include "spreadsheet/picture/coefficient_store.h"
#include "spreadsheet/picture/scan_plan.h"

namespace tavolen::spreadsheet::picture {

namespace {

constexpr std::size_t kInputChunk = 64 * 1024;
// More scans than any encoder writes: a file with thousands of tiny scans
// would take minutes to decode.
constexpr int kMaxScans = 500;
// The work of a decode is bounded by what its coded size can hold: each scan
// visits every block of its components, even a scan of nothing but runs of
// empty blocks that costs a few bytes. A decode may visit every block of the
// picture kMaxPasses times (the encoders' progressive scripts take 6 to 10)
// and kBlockVisitsPerByte more for every byte it has read; beyond
// that, the file is refused as unsupported (500 empty scans over 14000 x 14000
// in 528 KB took 25 s).
constexpr std::uint64_t kMaxPasses = 16;
constexpr std::uint64_t kBlockVisitsPerByte = 8;

// libjpeg reports a fatal error by calling error_exit, which must not
// return: it jumps back to the setjmp of the call in progress. The code
// between a setjmp and the libjpeg calls holds no C++ objects.
struct ErrorManager {
  jpeg_error_mgr pub;
  std::jmp_buf jump;
  bool tooManyScans = false;
  int countedScan = 0;              // the last scan whose blocks are counted
  std::uint64_t blockVisits = 0;    // the blocks of the scans so far
  const std::uint64_t* bytesRead = nullptr;
  int countedLeftOut = 0;           // the scans left out when last counted
  const ScanSkippingSource* skipping = nullptr;  // what the decode reads through, if that
};

[[noreturn]] void ErrorExit(j_common_ptr c) {
  std::longjmp(reinterpret_cast<ErrorManager*>(c->err)->jump, 1);
}
void EmitMessage(j_common_ptr, int) {}  // warnings (data ending early, stray bytes) are not errors
void OutputMessage(j_common_ptr) {}

void ProgressMonitor(j_common_ptr c) {
  if (!c->is_decompressor) return;
  auto* d = reinterpret_cast<j_decompress_ptr>(c);
  auto* err = reinterpret_cast<ErrorManager*>(c->err);
  // Scans left out (scan_plan.h) count as read: a file is refused as it
  // would be if it were read whole.
  const int leftOut = err->skipping ? err->skipping->plan().skipped() : 0;
  if (d->input_scan_number + leftOut > kMaxScans) {
    err->tooManyScans = true;
    ErrorExit(c);
  }
  const bool newScan = d->input_scan_number != err->countedScan && d->comps_in_scan > 0;
  if ((newScan || leftOut != err->countedLeftOut) && d->comp_info) {
    if (newScan) {
      err->countedScan = d->input_scan_number;
      for (int i = 0; i < d->comps_in_scan && i < MAX_COMPS_IN_SCAN; ++i) {
        if (const jpeg_component_info* comp = d->cur_comp_info[i]) {
          err->blockVisits += std::uint64_t{comp->width_in_blocks} * comp->height_in_blocks;
        }
      }
    }
    err->countedLeftOut = leftOut;
    std::uint64_t pictureBlocks = 0;
    for (int i = 0; i < d->num_components; ++i) {
      pictureBlocks += std::uint64_t{d->comp_info[i].width_in_blocks} * d->comp_info[i].height_in_blocks;
    }
    std::uint64_t read = err->bytesRead ? *err->bytesRead : 0;
    std::uint64_t visits = err->blockVisits;
    if (err->skipping) {
      read += err->skipping->dropped();
      visits += err->skipping->plan().skippedBlocks();
    }
    if (visits > kMaxPasses * pictureBlocks + kBlockVisitsPerByte * read) {
      err->tooManyScans = true;
      ErrorExit(c);
    }
  }
}

struct Source {
  jpeg_source_mgr pub;
  ByteSource* from;
  bool readError;
  std::uint64_t bytesRead;
  JOCTET buffer[kInputChunk];
};

void InitSource(j_decompress_ptr) {}
void TermSource(j_decompress_ptr) {}

boolean FillInput(j_decompress_ptr d) {
  auto* s = reinterpret_cast<Source*>(d->src);
  long long n = s->from->Read(s->buffer, kInputChunk);
  if (n > 0) s->bytesRead += static_cast<std::uint64_t>(n);
  if (n <= 0) {
    if (n < 0) s->readError = true;
    // The data ended early: an end-of-image marker ends it, and what is
    // missing decodes flat.
    WARNMS(d, JWRN_JPEG_EOF);
    s->buffer[0] = 0xFF;
    s->buffer[1] = JPEG_EOI;
    n = 2;
  }
  s->pub.next_input_byte = s->buffer;
  s->pub.bytes_in_buffer = static_cast<std::size_t>(n);
  return TRUE;
}

void SkipInput(j_decompress_ptr d, long count) {
  auto* s = reinterpret_cast<Source*>(d->src);
  if (count <= 0) return;
  auto left = static_cast<std::size_t>(count);
  while (left > s->pub.bytes_in_buffer) {
    left -= s->pub.bytes_in_buffer;
    FillInput(d);
  }
  s->pub.next_input_byte += left;
  s->pub.bytes_in_buffer -= left;
}

// The encoder's output, in a buffer of our own that doubles as needed (freed
// by its owner whether the encode ends or fails). Up to `allowance` bytes it
// is within the working memory already counted; beyond, each doubling is
// taken from the `grant` (out of memory when it has no more), or, without
// one, simply made.
struct Destination {
  jpeg_destination_mgr pub;
  unsigned char* data;
  std::size_t capacity;
  std::size_t size;
  std::size_t allowance;
  MemoryGrant* grant;
};

constexpr std::size_t kFirstOutputBytes = 64 * 1024;

// What the encoder's output may take within the working memory: its first
// buffer, or an eighth of a byte per sample (the result has a few bits a
// pixel at the quality used: measured 136 KB for 1000 x 750 in colour).
std::size_t OutputAllowance(double samples) {
  return static_cast<std::size_t>(std::max(static_cast<double>(kFirstOutputBytes), std::min(samples / 8, 1e15)));
}

void InitDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<Destination*>(c->dest);
  d->capacity = kFirstOutputBytes;
  d->data = static_cast<unsigned char*>(std::malloc(d->capacity));
  if (!d->data) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  d->pub.next_output_byte = d->data;
  d->pub.free_in_buffer = d->capacity;
}

boolean GrowDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<Destination*>(c->dest);
  // Called with the whole buffer full.
  const std::size_t beyond = std::max(d->allowance, d->capacity);
  if (d->capacity * 2 > beyond && d->grant) {
    bool granted = false;
    try {
      granted = d->grant->TryGrow(d->capacity * 2 - beyond);
    } catch (...) {
      // runs inside the encoder: nothing may leave it but its own error
    }
    if (!granted) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  }
  auto* grown = static_cast<unsigned char*>(std::realloc(d->data, d->capacity * 2));
  if (!grown) ERREXIT1(c, JERR_OUT_OF_MEMORY, 10);
  d->data = grown;
  d->pub.next_output_byte = d->data + d->capacity;
  d->pub.free_in_buffer = d->capacity;
  d->capacity *= 2;
  return TRUE;
}

void TermDestination(j_compress_ptr c) {
  auto* d = reinterpret_cast<Destination*>(c->dest);
  d->size = d->capacity - d->pub.free_in_buffer;
}

// The first APP1 segment that holds an EXIF block, kept while a header is
// read (at most one segment's 65,533 bytes; the others are skipped).
struct ExifCapture {
  bool found = false;
  std::size_t size = 0;
  JOCTET bytes[65533];
};

// libjpeg's marker processor for APP1: reads the segment through the source,
// keeping it when it is the first EXIF block.
boolean ReadApp1(j_decompress_ptr d) {
  jpeg_source_mgr* src = d->src;
  auto next = [&]() -> int {
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(d);
    --src->bytes_in_buffer;
    return *src->next_input_byte++;
  };
  const int hi = next();
  const int lo = next();
  std::size_t left = static_cast<std::size_t>(std::max((hi << 8 | lo) - 2, 0));
  auto* capture = static_cast<ExifCapture*>(d->client_data);
  if (!capture || capture->found) {
    if (left > 0) (*src->skip_input_data)(d, static_cast<long>(left));
    return TRUE;
  }
  std::size_t n = 0;
  while (left > 0) {
    if (src->bytes_in_buffer == 0) (*src->fill_input_buffer)(d);
    const std::size_t take = std::min(left, src->bytes_in_buffer);
    std::memcpy(capture->bytes + n, src->next_input_byte, take);
    src->next_input_byte += take;
    src->bytes_in_buffer -= take;
    n += take;
    left -= take;
  }
  if (n >= 6 && std::memcmp(capture->bytes, "Exif\0\0", 6) == 0) {
    capture->found = true;
    capture->size = n;
  }
  return TRUE;
}

// Sets up a decompressor reading from `source`; `src` must outlive it.
void Attach(jpeg_decompress_struct& d, ErrorManager& err, jpeg_progress_mgr& progress, Source& src,
            ByteSource& source) {
  d.err = jpeg_std_error(&err.pub);
  err.pub.error_exit = ErrorExit;
  err.pub.emit_message = EmitMessage;
  err.pub.output_message = OutputMessage;
  src.pub.init_source = InitSource;
  src.pub.fill_input_buffer = FillInput;
  src.pub.skip_input_data = SkipInput;
  src.pub.resync_to_restart = jpeg_resync_to_restart;
  src.pub.term_source = TermSource;
  src.pub.bytes_in_buffer = 0;
  src.pub.next_input_byte = nullptr;
  src.from = &source;
  src.readError = false;
  src.bytesRead = 0;
  err.bytesRead = &src.bytesRead;
  progress.progress_monitor = ProgressMonitor;
}

JpegOutcome OutcomeOf(const ErrorManager& err, const Source& src) {
  if (src.readError) return JpegOutcome::kUnreadable;
  if (err.tooManyScans) return JpegOutcome::kUnsupported;
  switch (err.pub.msg_code) {
    case JERR_OUT_OF_MEMORY:
    case JERR_NO_BACKING_STORE:
      return JpegOutcome::kOutOfMemory;
    case JERR_BAD_PRECISION:      // 12 or 16 bits per sample
    case JERR_SOF_UNSUPPORTED:    // lossless, hierarchical
    case JERR_NOT_COMPILED:
    case JERR_ARITH_NOTIMPL:
    case JERR_CONVERSION_NOTIMPL:
    case JERR_CCIR601_NOTIMPL:
    case JERR_COMPONENT_COUNT:
    case JERR_BAD_SAMPLING:
    case JERR_IMAGE_TOO_BIG:
    case JERR_WIDTH_OVERFLOW:
      return JpegOutcome::kUnsupported;
    default:
      return JpegOutcome::kDamaged;
  }
}

std::uint64_t RoundUp(std::uint64_t v, std::uint64_t m) { return m ? (v + m - 1) / m * m : v; }

// The coefficients the inverse DCT of a component decoded at `scaledSize`
// (its DCT_scaled_size) reads. libjpeg-turbo's 1x1 reads the DC; its 2x2 and
// 4x4, reduced from the 8-point transform, read rows and columns 0, 1, 3, 5, 7
// and all but 4; its 3x3 to 7x7 are N-point transforms that read the first
// N. Other libraries' scaled transforms are N-point ones too, whose
// coefficients these sets contain.
CoefficientPositions IdctPositions(int scaledSize) {
#ifdef LIBJPEG_TURBO_VERSION
  unsigned lines = 0;  // bit i: row and column i
  switch (scaledSize) {
    case 1: lines = 0x01; break;
    case 2: lines = 0xAB; break;
    case 4: lines = 0xEF; break;
    case 3: case 5: case 6: case 7: lines = (1u << scaledSize) - 1; break;
    default: return kAllCoefficients;
  }
  CoefficientPositions p = 0;
  for (unsigned r = 0; r < 8; ++r) {
    if (lines & (1u << r)) p |= static_cast<CoefficientPositions>(lines) << (8 * r);
  }
  return p;
#else
  (void)scaledSize;
  return kAllCoefficients;
#endif
}

// What each component's coefficient array keeps at the scale set in `d`
// (after jpeg_calc_output_dimensions).
void KeptPositions(const jpeg_decompress_struct& d, CoefficientPositions* keep) {
  for (int i = 0; i < std::min(d.num_components, MAX_COMPONENTS); ++i) keep[i] = IdctPositions(d.comp_info[i].DCT_scaled_size);
}

// What the whole-image coefficient arrays of a file of several scans hold at
// most in the coefficient store (none for a single interleaved scan): the
// arrays as the decoder asks for them (padded to whole sampling units), the
// Huffman-coded data bounded by the file's size. Our decodes do not smooth
// blocks, so an access spans one sampling unit of rows (and the one row the
// store reads ahead), not the five the decoder allows for smoothing.
// `expected` gives the store's likely figure instead of its most.
std::uint64_t CoefficientBytes(jpeg_decompress_struct& d, std::uint64_t fileBytes, const CoefficientPositions* keep,
                               bool expected) {
  // `keep`: what each component's array keeps (KeptPositions).
  if (!jpeg_has_multiple_scans(&d)) return 0;
  CoefficientArrayShape shapes[MAX_COMPONENTS];
  const int n = std::min(d.num_components, MAX_COMPONENTS);
  for (int i = 0; i < n; ++i) {
    const jpeg_component_info& c = d.comp_info[i];
    shapes[i].blocksPerRow = RoundUp(c.width_in_blocks, static_cast<std::uint64_t>(c.h_samp_factor));
    shapes[i].rows = RoundUp(c.height_in_blocks, static_cast<std::uint64_t>(c.v_samp_factor));
    shapes[i].maxAccessRows = static_cast<std::uint64_t>(c.v_samp_factor) + 1;
    shapes[i].keep = keep[i];
  }
  const std::span<const CoefficientArrayShape> arrays(shapes, static_cast<std::size_t>(n));
  const std::uint64_t entropyBytes = d.arith_code ? 0 : fileBytes;
  return expected ? CoefficientStoreExpected(arrays, entropyBytes) : CoefficientStoreBound(arrays, entropyBytes);
}

bool FillInfo(jpeg_decompress_struct& d, std::uint64_t fileBytes, PictureInfo& info) {
  info = PictureInfo{};
  info.format = PictureFormat::kJpeg;
  if (d.image_width == 0 || d.image_height == 0 || d.image_width > 0x7FFFFFFF || d.image_height > 0x7FFFFFFF) {
    return false;
  }
  info.widthPx = static_cast<int>(d.image_width);
  info.heightPx = static_cast<int>(d.image_height);
  info.components = d.num_components;
  switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE: info.colour = JpegColour::kGray; break;
    case JCS_RGB: info.colour = JpegColour::kRgb; break;
    case JCS_YCbCr: info.colour = JpegColour::kYCbCr; break;
    case JCS_CMYK: info.colour = JpegColour::kCmyk; break;
    case JCS_YCCK: info.colour = JpegColour::kYcck; break;
    default: return false;
  }
  info.adobeMarker = d.saw_Adobe_marker != 0;
  info.progressive = d.progressive_mode != 0;
  if (jpeg_has_multiple_scans(&d)) {
    // At 8/8 every coefficient is kept: the figures whatever the scale.
    for (unsigned k = 1; k <= 8; ++k) {
      d.scale_num = k;
      d.scale_denom = 8;
      jpeg_calc_output_dimensions(&d);
      CoefficientPositions keep[MAX_COMPONENTS];
      KeptPositions(d, keep);
      info.scaledDecoderBytes[k - 1] = CoefficientBytes(d, fileBytes, keep, false);
      info.scaledDecoderExpectedBytes[k - 1] = std::min(CoefficientBytes(d, fileBytes, keep, true), info.scaledDecoderBytes[k - 1]);
    }
    info.decoderBytes = info.scaledDecoderBytes[7];
    info.decoderExpectedBytes = info.scaledDecoderExpectedBytes[7];
  }
  return true;
}

JpegOutcome HeaderInto(jpeg_decompress_struct& d, ErrorManager& err, Source& src, std::uint64_t fileBytes,
                       ExifCapture& exif, PictureInfo& info) {
  if (setjmp(err.jump)) return OutcomeOf(err, src);
  d.client_data = &exif;
  jpeg_set_marker_processor(&d, JPEG_APP0 + 1, ReadApp1);
  jpeg_read_header(&d, TRUE);
  if (!FillInfo(d, fileBytes, info)) return JpegOutcome::kUnsupported;
  if (exif.found) info.orientation = platform::ExifOrientation(exif.bytes, exif.size);
  return JpegOutcome::kOk;
}

struct Recode {
  int num, denom, outWidth, outHeight, quality;
  bool invert;
  // The EXIF orientation the decoded picture is turned by before it is
  // encoded, and (when it is not 1) room for the whole decoded picture.
  int orientation;
  JSAMPLE* whole;
  Destination out{};
};

// Row `y` of the upright picture from the whole decoded picture `in` of
// `w` x `h` pixels of `n` samples: mirrored (2, 4), half turned (3),
// mirrored along a diagonal (5, 7) or turned a quarter clockwise (6) or
// anticlockwise (8).
void UprightRow(const JSAMPLE* in, int w, int h, int n, int orientation, int y, JSAMPLE* row) {
  const bool swap = platform::OrientationSwapsSides(orientation);
  const int width = swap ? h : w;
  // The source pixel of the row's first pixel, and the step to the next one
  // (a pixel across, or a stored row down, either way), in samples.
  const std::ptrdiff_t across = n;
  const std::ptrdiff_t down = static_cast<std::ptrdiff_t>(w) * n;
  std::ptrdiff_t sx = 0, sy = y, step = across;
  switch (orientation) {
    case 2: sx = w - 1; step = -across; break;
    case 3: sx = w - 1; sy = h - 1 - y; step = -across; break;
    case 4: sy = h - 1 - y; break;
    case 5: sx = y; sy = 0; step = down; break;
    case 6: sx = y; sy = h - 1; step = -down; break;
    case 7: sx = w - 1 - y; sy = h - 1; step = -down; break;
    case 8: sx = w - 1 - y; sy = 0; step = down; break;
    default: break;
  }
  std::ptrdiff_t at = sy * down + sx * across;
  for (int x = 0; x < width; ++x, at += step, row += n) {
    for (int k = 0; k < n; ++k) row[k] = in[at + k];
  }
}

// Tells `plan` what each component of `d` reads (`keep`: KeptPositions at
// its scale).
void SetScanPlan(const jpeg_decompress_struct& d, const CoefficientPositions* keep, ScanPlan& plan) {
  ScanPlanComponent components[4];
  const int n = std::min(d.num_components, 4);
  for (int i = 0; i < n; ++i) {
    components[i].id = d.comp_info[i].component_id;
    components[i].read = keep[i];
    components[i].blocks = std::uint64_t{d.comp_info[i].width_in_blocks} * d.comp_info[i].height_in_blocks;
  }
  plan.Set(std::span<const ScanPlanComponent>(components, static_cast<std::size_t>(n)));
}

// `store`: the coefficient store installed in `d`, or null; `plan`: the
// scan plan of the source `d` reads through, or null.
JpegOutcome RecodeInto(jpeg_decompress_struct& d, jpeg_compress_struct& c, ErrorManager& err, Source& src,
                       const PictureInfo& info, Recode& r, CoefficientStore* store, ScanPlan* plan) {
  if (setjmp(err.jump)) return OutcomeOf(err, src);
  jpeg_read_header(&d, TRUE);
  if (static_cast<int>(d.image_width) != info.widthPx || static_cast<int>(d.image_height) != info.heightPx ||
      d.num_components != info.components) {
    return JpegOutcome::kDamaged;
  }
  switch (d.jpeg_color_space) {
    case JCS_GRAYSCALE: d.out_color_space = JCS_GRAYSCALE; break;
    case JCS_YCbCr: d.out_color_space = JCS_YCbCr; break;  // no colour conversion either way
    case JCS_RGB: d.out_color_space = JCS_RGB; break;
    case JCS_CMYK:
    case JCS_YCCK: d.out_color_space = JCS_CMYK; break;
    default: return JpegOutcome::kUnsupported;
  }
  d.scale_num = static_cast<unsigned>(r.num);
  d.scale_denom = static_cast<unsigned>(r.denom);
  d.do_block_smoothing = FALSE;
  if (plan || store) {
    jpeg_calc_output_dimensions(&d);
    CoefficientPositions keep[MAX_COMPONENTS];
    KeptPositions(d, keep);
    if (plan) SetScanPlan(d, keep, *plan);
    if (store) store->Keep(std::span<const CoefficientPositions>(keep, static_cast<std::size_t>(std::min(d.num_components, MAX_COMPONENTS))));
  }
  jpeg_start_decompress(&d);
  if (static_cast<int>(d.output_width) != r.outWidth || static_cast<int>(d.output_height) != r.outHeight) {
    return JpegOutcome::kDamaged;
  }

  const bool turned = r.orientation != 1;
  const bool swap = platform::OrientationSwapsSides(r.orientation);
  c.image_width = swap ? d.output_height : d.output_width;
  c.image_height = swap ? d.output_width : d.output_height;
  c.input_components = d.output_components;
  c.in_color_space = d.out_color_space;
  jpeg_set_defaults(&c);  // 4:2:0 for colour
  if (d.out_color_space == JCS_CMYK) jpeg_set_colorspace(&c, JCS_YCCK);
  jpeg_set_quality(&c, r.quality, TRUE);
  r.out.pub.init_destination = InitDestination;
  r.out.pub.empty_output_buffer = GrowDestination;
  r.out.pub.term_destination = TermDestination;
  c.dest = &r.out.pub;
  jpeg_start_compress(&c, TRUE);

  const JDIMENSION rows = static_cast<JDIMENSION>(std::max(d.rec_outbuf_height, 1));
  const JDIMENSION stride = d.output_width * static_cast<JDIMENSION>(d.output_components);
  JSAMPARRAY buffer = (*d.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&d), JPOOL_IMAGE, stride, rows);
  while (d.output_scanline < d.output_height) {
    const JDIMENSION at = d.output_scanline;
    const JDIMENSION n = jpeg_read_scanlines(&d, buffer, rows);
    if (n == 0) return JpegOutcome::kDamaged;
    if (r.invert) {
      for (JDIMENSION y = 0; y < n; ++y) {
        for (JDIMENSION x = 0; x < stride; ++x) buffer[y][x] = static_cast<JSAMPLE>(255 - buffer[y][x]);
      }
    }
    if (!turned) {
      jpeg_write_scanlines(&c, buffer, n);
      continue;
    }
    // A turned picture is gathered whole (at its reduced size) first.
    for (JDIMENSION y = 0; y < n; ++y) std::memcpy(r.whole + static_cast<std::size_t>(at + y) * stride, buffer[y], stride);
  }
  if (turned) {
    const JDIMENSION upStride = c.image_width * static_cast<JDIMENSION>(d.output_components);
    JSAMPARRAY row = (*c.mem->alloc_sarray)(reinterpret_cast<j_common_ptr>(&c), JPOOL_IMAGE, upStride, 1);
    for (JDIMENSION y = 0; y < c.image_height; ++y) {
      UprightRow(r.whole, static_cast<int>(d.output_width), static_cast<int>(d.output_height), d.output_components,
                 r.orientation, static_cast<int>(y), row[0]);
      jpeg_write_scanlines(&c, row, 1);
    }
  }
  jpeg_finish_compress(&c);
  // Whatever follows the last row (the end marker, trailing bytes) is not read.
  jpeg_abort_decompress(&d);
  return JpegOutcome::kOk;
}

// Reads the header through `skipping`, sets `plan` for num/denom and lets
// the rest of the file through the plan.
bool PlanScansInto(jpeg_decompress_struct& d, ErrorManager& err, ScanSkippingSource& skipping, ScanPlan& plan,
                   int num, int denom) {
  if (setjmp(err.jump)) return false;
  jpeg_read_header(&d, TRUE);
  if (!d.progressive_mode) return false;
  d.scale_num = static_cast<unsigned>(num);
  d.scale_denom = static_cast<unsigned>(denom);
  jpeg_calc_output_dimensions(&d);
  CoefficientPositions keep[MAX_COMPONENTS];
  KeptPositions(d, keep);
  SetScanPlan(d, keep, plan);
  // What libjpeg has not taken yet goes through the plan without a decode.
  std::uint8_t chunk[4096];
  while (skipping.Read(chunk, sizeof chunk) > 0) {
  }
  return true;
}

}  // namespace

std::uint64_t LeftOutScans(std::span<const std::uint8_t> jpeg, int num, int denom) {
  MemorySource memory(jpeg.data(), jpeg.size());
  ScanPlan plan;
  auto skipping = std::make_unique<ScanSkippingSource>(memory, plan);
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  auto src = std::make_unique<Source>();
  jpeg_decompress_struct d{};
  Attach(d, err, progress, *src, *skipping);
  bool ok;
  if (setjmp(err.jump)) {
    ok = false;  // creating the object failed
  } else {
    jpeg_create_decompress(&d);
    d.src = &src->pub;
    ok = PlanScansInto(d, err, *skipping, plan, num, denom);
  }
  jpeg_destroy_decompress(&d);
  return ok ? plan.leftOut() : 0;
}

JpegOutcome ReadJpegHeader(ByteSource& source, std::uint64_t fileBytes, PictureInfo& info) {
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  auto src = std::make_unique<Source>();
  jpeg_decompress_struct d{};
  Attach(d, err, progress, *src, source);
  if (setjmp(err.jump)) {
    jpeg_destroy_decompress(&d);
    return JpegOutcome::kOutOfMemory;
  }
  jpeg_create_decompress(&d);
  d.src = &src->pub;
  d.progress = &progress;
  auto exif = std::make_unique<ExifCapture>();
  const JpegOutcome outcome = HeaderInto(d, err, *src, fileBytes, *exif, info);
  jpeg_destroy_decompress(&d);
  return outcome;
}

std::size_t JpegWorkingBytes(int outWidth, int outHeight, int components) {
  // The input buffer, tables and pools, row groups of decoder and encoder,
  // and the compressed result within its allowance (beyond, its buffer grows
  // through the grant). Measured for a 4000 x 3000 photo re-encoded at
  // 1000 x 750: libjpeg's own allocations 60 KB, the input 64 KB, the result
  // 136 KB in a buffer of 256 KB.
  const double samples = static_cast<double>(std::max(outWidth, 0)) * std::max(outHeight, 0) * std::max(components, 1);
  return static_cast<std::size_t>(std::min(
      256.0 * 1024 + static_cast<double>(OutputAllowance(samples)) + outWidth * 64.0 * std::max(components, 1), 1e15));
}

std::size_t TurnBytes(int outWidth, int outHeight, int components) {
  return static_cast<std::size_t>(std::min(
      static_cast<double>(std::max(outWidth, 0)) * std::max(outHeight, 0) * std::max(components, 1), 1e15));
}

std::size_t LosslessTurnBytes(const PictureInfo& info) {
  // The file, the result (of about its size; tjBufSize's worst case is
  // allocated but not touched beyond what is written) and the coefficients of
  // every block: two bytes a sample at most (4:4:4).
  const double samples =
      static_cast<double>(info.widthPx) * info.heightPx * std::max(info.components, 1);
  return static_cast<std::size_t>(std::min(2.0 * static_cast<double>(info.fileBytes) + 2.0 * samples + 1024.0 * 1024, 1e15));
}

bool TurnJpegLosslessly(std::span<const std::uint8_t> jpeg, int orientation, bool adobeMarker,
                        std::vector<std::uint8_t>& out) {
  out.clear();
  int op = TJXOP_NONE;
  switch (orientation) {
    case 2: op = TJXOP_HFLIP; break;
    case 3: op = TJXOP_ROT180; break;
    case 4: op = TJXOP_VFLIP; break;
    case 5: op = TJXOP_TRANSPOSE; break;
    case 6: op = TJXOP_ROT90; break;
    case 7: op = TJXOP_TRANSVERSE; break;
    case 8: op = TJXOP_ROT270; break;
    default: return false;
  }
  if (jpeg.empty() || jpeg.size() > 0x7FFFFFFFu) return false;
  tjhandle handle = tjInitTransform();
  if (!handle) return false;
  int width = 0, height = 0, subsampling = 0, colourspace = 0;
  auto* data = const_cast<unsigned char*>(jpeg.data());
  const auto size = static_cast<unsigned long>(jpeg.size());
  bool ok = tjDecompressHeader3(handle, data, size, &width, &height, &subsampling, &colourspace) == 0;
  // A CMYK file without an Adobe marker keeps its channels plain; the
  // transform would write one, and readers would invert them.
  if (ok && colourspace == TJCS_CMYK && !adobeMarker) ok = false;
  unsigned char* result = nullptr;
  unsigned long resultSize = 0;
  if (ok) {
    tjtransform transform{};
    transform.op = op;
    transform.options = TJXOPT_PERFECT | TJXOPT_COPYNONE;
    ok = tjTransform(handle, data, size, 1, &result, &resultSize, &transform, TJFLAG_LIMITSCANS) == 0;
  }
  if (ok) {
    try {
      out.assign(result, result + resultSize);
    } catch (...) {
      tjFree(result);
      tjDestroy(handle);
      throw;
    }
  }
  tjFree(result);
  tjDestroy(handle);
  return ok;
}

JpegOutcome RecodeJpeg(ByteSource& source, const PictureInfo& info, int num, int denom, int outWidth, int outHeight,
                       int quality, std::size_t memoryLimit, std::vector<std::uint8_t>& out, bool packCoefficients,
                       MemoryGrant* grant, bool leaveOutScans) {
  // The coefficient arrays may hold what the limit leaves beside the rest of
  // the decode and the encode, and at least what the header promised.
  const std::size_t working = JpegWorkingBytes(outWidth, outHeight, info.components);
  const std::size_t given = memoryLimit > working ? memoryLimit - working : 0;
  const auto promise = static_cast<std::size_t>(info.DecoderBytesAt(num, denom));
  // With a grant the store sets out with what the limit leaves and asks for
  // the rest of its promise as it needs it; without one it has it all now.
  CoefficientStore store(grant ? given : std::max(given, promise), promise, grant);
  ErrorManager err{};
  jpeg_progress_mgr progress{};
  auto src = std::make_unique<Source>();
  jpeg_decompress_struct d{};
  jpeg_compress_struct c{};
  // A progressive file is read without the scans that cannot change what is
  // stored (scan_plan.h); any other as it is.
  ScanPlan plan;
  std::unique_ptr<ScanSkippingSource> skipping;
  if (info.progressive && leaveOutScans) skipping = std::make_unique<ScanSkippingSource>(source, plan);
  Attach(d, err, progress, *src, skipping ? static_cast<ByteSource&>(*skipping) : source);
  err.skipping = skipping.get();
  c.err = d.err;
  // Where the picture is turned, the whole decoded picture, outside the
  // decoder's pools (counted in TurnBytes).
  const int orientation = info.orientation >= 1 && info.orientation <= 8 ? info.orientation : 1;
  std::unique_ptr<JSAMPLE, decltype(&std::free)> whole(nullptr, &std::free);
  if (orientation != 1) {
    const std::size_t bytes = TurnBytes(outWidth, outHeight, info.components);
    whole.reset(static_cast<JSAMPLE*>(std::malloc(bytes)));
    if (!whole) return JpegOutcome::kOutOfMemory;
  }
  Recode r{num, denom, outWidth, outHeight, quality, info.IsCmyk() && !info.adobeMarker, orientation, whole.get()};
  r.out.allowance = OutputAllowance(static_cast<double>(std::max(outWidth, 0)) * std::max(outHeight, 0) *
                                    std::max(info.components, 1));
  r.out.grant = grant;
  JpegOutcome outcome;
  if (setjmp(err.jump)) {
    outcome = JpegOutcome::kOutOfMemory;  // creating the objects failed
  } else {
    jpeg_create_decompress(&d);
    if (packCoefficients) store.Install(reinterpret_cast<j_common_ptr>(&d));
    jpeg_create_compress(&c);
    d.src = &src->pub;
    d.progress = &progress;
    d.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(memoryLimit, 0x7FFFFFFF));
    outcome = RecodeInto(d, c, err, *src, info, r, packCoefficients ? &store : nullptr, skipping ? &plan : nullptr);
  }
  jpeg_destroy_compress(&c);
  jpeg_destroy_decompress(&d);
  if (outcome == JpegOutcome::kOk) {
    try {
      out.assign(r.out.data, r.out.data + r.out.size);
    } catch (...) {
      std::free(r.out.data);
      throw;
    }
  }
  std::free(r.out.data);
  return outcome;
}

}  // namespace tavolen::spreadsheet::picture
