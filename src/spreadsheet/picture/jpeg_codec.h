#pragma once
// JPEG reading and re-encoding through libjpeg-turbo's libjpeg interface.
//
// Bytes come from a ByteSource in chunks, so a file is read only as far as
// the decoder asks (the header for a probe; up to the end-of-image marker
// for a decode), never loaded whole. A re-encode runs the decoder and the
// encoder side by side, a few rows at a time: no whole decoded photograph
// is ever held. What a decode holds beyond that is known from the header:
// a file of several scans (progressive, or sequential with its components
// in separate scans) keeps whole-image coefficient buffers; they live packed
// in a CoefficientStore (coefficient_store.h), whose most is known from the
// header and the file's size, and which fails the decode as out of memory
// rather than hold more than it was given.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/memory_grant.h"
#include "spreadsheet/picture/picture_probe.h"

namespace tavolen::spreadsheet::picture {

enum class JpegOutcome { kOk, kDamaged, kUnsupported, kUnreadable, kOutOfMemory };

// Reads the header up to the first scan and fills the JPEG fields of `info`
// (size, colour, Adobe marker, progressive, decoderBytes). `fileBytes` is
// the whole file's size (0: unknown; decoderBytes then counts full blocks).
// kUnsupported for what the library cannot decode (12-bit, lossless,
// hierarchical, unusual colour layouts).
JpegOutcome ReadJpegHeader(ByteSource& source, std::uint64_t fileBytes, PictureInfo& info);

// The memory a decode at num/denom holds besides its coefficient buffers,
// together with the encoder writing the result: rows in flight, tables,
// the compressed output up to its allowance (a larger result takes the rest
// from the decode's grant).
std::size_t JpegWorkingBytes(int outWidth, int outHeight, int components);

// What a decode that turns the picture (an EXIF orientation other than 1)
// holds beside the rest: the whole decoded picture at its reduced size.
std::size_t TurnBytes(int outWidth, int outHeight, int components);

// Turns the JPEG `jpeg` upright for its EXIF `orientation` (2 to 8) without
// decoding it: libjpeg-turbo's lossless transform of the coefficients, every
// marker but the image's own left out (so no orientation is left for a reader
// to apply again). False where that is not possible without losing the
// picture's edge (its size not whole sampling units in a direction the turn
// moves), where the file does not transform, or for a CMYK file without an
// Adobe marker (its channels would read inverted; `adobeMarker` is the
// header's PictureInfo::adobeMarker); `out` is then left empty.
// What it holds: the file, the coefficients of the whole picture and the
// result (LosslessTurnBytes).
bool TurnJpegLosslessly(std::span<const std::uint8_t> jpeg, int orientation, bool adobeMarker,
                        std::vector<std::uint8_t>& out);
std::size_t LosslessTurnBytes(const PictureInfo& info);

// Decodes the JPEG from `source` at num/denom (the factor that gives
// `outWidth` x `outHeight`) and encodes it again at `quality`: 4:2:0 for
// colour, grayscale as grayscale, CMYK as YCCK with an Adobe marker (a
// file without one stores its channels plain and is inverted on the way),
// turned upright for info's EXIF orientation (`outWidth` x `outHeight` are
// the decoded size, before the turn).
// Data that ends early decodes with the missing part grey. `memoryLimit`
// caps what the decode and encode hold: the coefficient store gets what
// JpegWorkingBytes leaves of it, and never less than what info promises at
// this scale (DecoderBytesAt); with a `grant`, it sets out with what the
// limit leaves and takes more from the grant as it needs it, up to that
// promise (out of memory when the grant has no more). On success `out`
// holds the new file.
// `packCoefficients` false leaves the coefficient buffers to libjpeg's own
// memory manager (the reference the packed decode is checked against).
// A progressive file is decoded without the scans that cannot change the
// stored picture (scan_plan.h); `leaveOutScans` false reads them all (the
// reference that rule is measured against).
JpegOutcome RecodeJpeg(ByteSource& source, const PictureInfo& info, int num, int denom, int outWidth,
                       int outHeight, int quality, std::size_t memoryLimit, std::vector<std::uint8_t>& out,
                       bool packCoefficients = true, MemoryGrant* grant = nullptr, bool leaveOutScans = true);

// The scans a decode of the progressive JPEG `jpeg` at num/denom leaves out
// (bit i: the file's scan i, from 0; the first 64), as RecodeJpeg decides
// them. 0 for a file that is not progressive or does not read.
std::uint64_t LeftOutScans(std::span<const std::uint8_t> jpeg, int num, int denom);

}  // namespace tavolen::spreadsheet::picture
