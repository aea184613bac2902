/*
 * Shrinks a PNG by a whole factor, averaging each box of factor by factor pixels into one, and
 * encodes the result as a new 8-bit PNG in memory. The entry point sets up one libpng reader and
 * one writer that share a job record; rows are then pulled through the read callback, summed per
 * box and pushed out through the write callback. Errors jump back into the downscale step, and
 * flags in the job tell the entry point which outcome to report.
 */
#include "spreadsheet/picture/png_codec.h"

#include <png.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace tavolen::spreadsheet::picture {
namespace {

// Everything one downscale holds, in plain buffers: libpng reports errors by
// jumping back to a setjmp, past any C++ destructor.
struct Job {
  ByteSource* source = nullptr;
  // Set just before an error jump, because the jump itself carries no cause.
  bool readError = false;
  bool outOfMemory = false;
  unsigned char* out = nullptr;
  std::size_t outSize = 0, outCapacity = 0;
  unsigned char* inRow = nullptr;
  unsigned char* whole = nullptr;
  png_bytep* rows = nullptr;
  // One running total per output sample, for the row of boxes being gathered.
  std::uint32_t* sums = nullptr;
  unsigned char* outRow = nullptr;
  ~Job() {
    std::free(out);
    std::free(inRow);
    std::free(whole);
    std::free(rows);
    std::free(sums);
    std::free(outRow);
  }
};

// libpng hands over only a text, so a message containing "memory" counts as running out of it. The
// handler must not return, hence the jump.
void OnError(png_structp png, png_const_charp message) {
  auto* job = static_cast<Job*>(png_get_error_ptr(png));
  if (message && std::strstr(message, "memory")) job->outOfMemory = true;
  png_longjmp(png, 1);
}
void OnWarning(png_structp, png_const_charp) {}

// A source may deliver less than asked, so this loops. An early end (0) ends as damaged, a
// negative count as unreadable.
void ReadBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<Job*>(png_get_io_ptr(png));
  std::size_t got = 0;
  while (got < length) {
    const long long n = job->source->Read(data + got, length - got);
    if (n <= 0) {
      if (n < 0) job->readError = true;
      png_error(png, "the data ends early");
    }
    got += static_cast<std::size_t>(n);
  }
}

void WriteBytes(png_structp png, png_bytep data, std::size_t length) {
  auto* job = static_cast<Job*>(png_get_io_ptr(png));
  if (job->outSize + length > job->outCapacity) {
    const std::size_t capacity = std::max(job->outCapacity * 2, job->outSize + length + 64 * 1024);
    auto* grown = static_cast<unsigned char*>(std::realloc(job->out, capacity));
    // A failed realloc leaves the old block in job->out, which the destructor still frees.
    if (!grown) {
      job->outOfMemory = true;
      png_error(png, "out of memory");
    }
    job->out = grown;
    job->outCapacity = capacity;
  }
  std::memcpy(job->out + job->outSize, data, length);
  job->outSize += length;
}
void Flush(png_structp) {}

// Zeroed memory, which the sums rely on for their first box. A count of 0 still asks for one
// element, so null can only mean failure.
template <class T>
T* Allocate(Job& job, png_structp png, std::size_t count) {
  auto* p = static_cast<T*>(std::calloc(count ? count : 1, sizeof(T)));
  if (!p) {
    job.outOfMemory = true;
    png_error(png, "out of memory");
  }
  return p;
}

PngOutcome Downscale(Job& job, png_structp rd, png_infop ri, png_structp wr, png_infop wi, const PictureInfo& info,
                     int factor, int outWidth, int outHeight) {
  // Errors raised on the reader land here, those on the writer at the next line. No local with a
  // destructor may live in this function, as the jump would skip it.
  if (setjmp(png_jmpbuf(rd))) return PngOutcome::kDamaged;
  if (setjmp(png_jmpbuf(wr))) return PngOutcome::kDamaged;
  png_read_info(rd, ri);
  const png_uint_32 w = png_get_image_width(rd, ri);
  const png_uint_32 h = png_get_image_height(rd, ri);
  // The output size and the memory estimate rest on the probed size, so the header must still
  // agree with it.
  if (static_cast<int>(w) != info.widthPx || static_cast<int>(h) != info.heightPx) return PngOutcome::kDamaged;
  png_set_expand(rd);  // palette to RGB, gray below 8 bits to 8, tRNS to alpha
  png_set_strip_16(rd);
  const int passes = png_set_interlace_handling(rd);
  // Comes after the transformations are requested: channels and row bytes then describe the
  // converted rows, one byte per sample.
  png_read_update_info(rd, ri);
  const int channels = png_get_channels(rd, ri);
  const std::size_t rowBytes = png_get_rowbytes(rd, ri);
  if (channels < 1 || channels > 4 || rowBytes < static_cast<std::size_t>(w) * channels) return PngOutcome::kDamaged;
  // Indexed by channels - 1: a palette picture with transparency expands to 4 channels and is
  // written as RGB with alpha.
  static const int kTypes[] = {PNG_COLOR_TYPE_GRAY, PNG_COLOR_TYPE_GRAY_ALPHA, PNG_COLOR_TYPE_RGB,
                               PNG_COLOR_TYPE_RGB_ALPHA};
  png_set_IHDR(wr, wi, static_cast<png_uint_32>(outWidth), static_cast<png_uint_32>(outHeight), 8,
               kTypes[channels - 1], PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(wr, wi);

  const std::size_t outSamples = static_cast<std::size_t>(outWidth) * channels;
  job.sums = Allocate<std::uint32_t>(job, rd, outSamples);
  job.outRow = Allocate<unsigned char>(job, rd, outSamples);
  if (passes > 1) {
    // Adam7: every pass adds pixels to every row, so the rows are kept whole.
    job.whole = Allocate<unsigned char>(job, rd, rowBytes * h);
    job.rows = Allocate<png_bytep>(job, rd, h);
    for (png_uint_32 y = 0; y < h; ++y) job.rows[y] = job.whole + rowBytes * y;
    png_read_image(rd, job.rows);
  } else {
    job.inRow = Allocate<unsigned char>(job, rd, rowBytes);
  }
  int written = 0;
  for (png_uint_32 y = 0; y < h; ++y) {
    const unsigned char* row = job.whole ? job.rows[y] : job.inRow;
    if (!job.whole) png_read_row(rd, job.inRow, nullptr);
    for (png_uint_32 x = 0; x < w; ++x) {
      // x / factor picks the box, so outWidth has to be the width divided by factor, rounded up.
      std::uint32_t* sum = job.sums + static_cast<std::size_t>(x / static_cast<png_uint_32>(factor)) * channels;
      const unsigned char* px = row + static_cast<std::size_t>(x) * channels;
      for (int c = 0; c < channels; ++c) sum[c] += px[c];
    }
    const bool boxEnds = (y + 1) % static_cast<png_uint_32>(factor) == 0 || y + 1 == h;
    if (!boxEnds) continue;
    // Boxes at the right and bottom edges may be smaller. For 10 by 10 pixels and factor 4, the
    // last box has 9 % 4 + 1 = 2 rows and 10 - 8 = 2 columns, so n is 4.
    const std::uint32_t boxRows = y % static_cast<png_uint_32>(factor) + 1;
    for (int ox = 0; ox < outWidth; ++ox) {
      const std::uint32_t boxCols =
          std::min<std::uint32_t>(static_cast<std::uint32_t>(factor), w - static_cast<std::uint32_t>(ox) * factor);
      const std::uint32_t n = boxRows * boxCols;
      for (int c = 0; c < channels; ++c) {
        const std::size_t i = static_cast<std::size_t>(ox) * channels + c;
        // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 12 / 4 = 3.
        job.outRow[i] = static_cast<unsigned char>((job.sums[i] + n / 2) / n);
      }
    }
    if (written >= outHeight) return PngOutcome::kDamaged;
    png_write_row(wr, job.outRow);
    ++written;
    std::memset(job.sums, 0, outSamples * sizeof(std::uint32_t));
  }
  if (written != outHeight) return PngOutcome::kDamaged;
  // What follows the image data (text chunks, the end) is not read.
  png_write_end(wr, nullptr);
  return PngOutcome::kOk;
}

}  // namespace

// An estimate at 4 bytes per pixel: one input row, 16 bytes of sums per output column, the output
// as if uncompressed, 1 MiB for the rest and the probe's decoderBytes. Doubles keep the products
// from overflowing an int, and the cap keeps the cast in range.
std::size_t PngWorkingBytes(const PictureInfo& info, int outWidth, int outHeight) {
  const double in = static_cast<double>(std::max(info.widthPx, 0)) * 4;
  const double out = static_cast<double>(std::max(outWidth, 0)) * std::max(outHeight, 0) * 4;
  return static_cast<std::size_t>(
      std::min(1024.0 * 1024 + in + outWidth * 16.0 + out + static_cast<double>(info.decoderBytes), 1e15));
}

PngOutcome DownscalePng(ByteSource& source, const PictureInfo& info, int factor, int outWidth, int outHeight,
                        std::vector<std::uint8_t>& out) {
  if (factor < 1 || outWidth <= 0 || outHeight <= 0) return PngOutcome::kDamaged;
  // Lives outside the function the errors jump into, so its destructor runs and frees the buffers
  // after a jump too.
  Job job;
  job.source = &source;
  png_structp rd = png_create_read_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  png_infop ri = rd ? png_create_info_struct(rd) : nullptr;
  png_structp wr = png_create_write_struct(PNG_LIBPNG_VER_STRING, &job, OnError, OnWarning);
  png_infop wi = wr ? png_create_info_struct(wr) : nullptr;
  PngOutcome outcome = PngOutcome::kOutOfMemory;
  if (rd && ri && wr && wi) {
    png_set_read_fn(rd, &job, ReadBytes);
    png_set_write_fn(wr, &job, WriteBytes, Flush);
    outcome = Downscale(job, rd, ri, wr, wi, info, factor, outWidth, outHeight);
    // A read failure takes precedence over lack of memory; with neither flag set the outcome stays
    // damaged.
    if (outcome != PngOutcome::kOk) {
      if (job.readError) outcome = PngOutcome::kUnreadable;
      else if (job.outOfMemory) outcome = PngOutcome::kOutOfMemory;
    }
  }
  if (rd) png_destroy_read_struct(&rd, ri ? &ri : nullptr, nullptr);
  if (wr) png_destroy_write_struct(&wr, wi ? &wi : nullptr);
  // On failure the caller's vector is left as it was.
  if (outcome == PngOutcome::kOk) out.assign(job.out, job.out + job.outSize);
  return outcome;
}

}  // namespace tavolen::spreadsheet::picture
