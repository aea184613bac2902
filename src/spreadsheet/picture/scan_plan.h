#pragma once
// Which scans of a progressive JPEG can change the picture stored from it,
// and a byte source that leaves the others out before the decoder sees them.
//
// A progressive file codes each component's coefficients in several scans:
// a band of coefficient positions (Ss to Se, in zigzag order) first at a
// reduced precision (Al), then refinement scans that add one bit at a time
// (Ah to Al). A picture stored at a reduced scale reads only some positions
// of each block (the scaled inverse DCT's, CoefficientStore::Keep). A scan
// is left out when
//   - its band holds no position the scaled inverse DCT of its component
//     reads: it cannot change a stored pixel;
//   - it refines positions of which a scan was left out: a refinement read
//     against the wrong history would decode wrong bits for the whole band,
//     so it goes too, and the coefficient bits stay coherent.
// The stored picture is then byte for byte the one of the whole file, for
// every scan script whose refinements keep to the bands of its first scans
// (those of libjpeg, ImageMagick and the cameras do). A refinement spanning
// a band left out and one that is read goes for coherence and costs the bits
// it refines.
// Nothing is left out for precision: the last refinement bit of a band that
// is read (the largest scan of most files) changes the re-encoded picture by
// 40.5-47 dB PSNR, below 42 dB on detailed photographs even from sources of
// quality 97. DC scans, sequential scans and scans of several components are
// always read.
//
// kScanPlanVersion names this rule: the prepared-picture cache keys
// progressive pictures by it, so that a changed rule never serves bytes made
// by another.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "spreadsheet/picture/byte_source.h"
#include "spreadsheet/picture/coefficient_rows.h"

namespace tavolen::spreadsheet::picture {

inline constexpr std::uint32_t kScanPlanVersion = 1;

// A scan's header (SOS): the component ids in it, the band and the bits.
struct ScanHeader {
  int count = 0;
  std::array<int, 4> componentIds{};
  int ss = 0, se = 0, ah = 0, al = 0;
};

// One component of the frame as the decode at its scale reads it.
struct ScanPlanComponent {
  int id = 0;
  CoefficientPositions read = kAllCoefficients;  // natural order, bit 8 * row + column
  std::uint64_t blocks = 0;  // the component's blocks, which a scan of it visits
};

// The positions of the zigzag band ss..se in natural order (0 when the band is not one).
CoefficientPositions BandPositions(int ss, int se);

class ScanPlan {
 public:
  // The frame's components as the decode reads them. Until this is set,
  // every scan is read.
  void Set(std::span<const ScanPlanComponent> components);
  // Whether to leave out this scan, the file's scan `number` (from 0),
  // given the scans before it (each scan is asked once, in file order).
  bool Skip(const ScanHeader& scan, int number);
  int skipped() const { return skipped_; }
  // The blocks the scans left out would have visited: a decode's bound on
  // its work counts them as if read, so that a file is refused or not as it
  // would be read whole.
  std::uint64_t skippedBlocks() const { return skippedBlocks_; }
  // Bit i: scan i was left out (the first 64 scans).
  std::uint64_t leftOut() const { return leftOut_; }

 private:
  std::array<ScanPlanComponent, 4> components_{};
  std::array<CoefficientPositions, 4> left_{};  // positions of each component with scans left out
  int count_ = 0;
  int skipped_ = 0;
  std::uint64_t leftOut_ = 0;
  std::uint64_t skippedBlocks_ = 0;
};

// Gives the bytes of `from` with the scans `plan` leaves out removed: each
// such scan's header and entropy-coded data up to the next marker. Every
// other byte (markers, tables, the other scans, whatever follows the end of
// the image, bytes that are no JPEG at all) passes unchanged. The plan is
// asked about a scan only when the bytes before it have all been read, so
// that it can be set after the header is read; the first scan is never left
// out.
class ScanSkippingSource : public ByteSource {
 public:
  ScanSkippingSource(ByteSource& from, ScanPlan& plan) : from_(from), plan_(plan) {}
  long long Read(std::uint8_t* buffer, std::size_t size) override;
  const ScanPlan& plan() const { return plan_; }
  // The bytes of the scans left out so far.
  std::uint64_t dropped() const { return dropped_; }

 private:
  enum class State { kMarker, kSegment, kEntropy, kSkip, kRest };
  // At least `n` bytes from at_ in in_ (false when the data ends first).
  bool Ensure(std::size_t n);
  ByteSource& from_;
  ScanPlan& plan_;
  State state_ = State::kMarker;
  State afterSegment_ = State::kMarker;
  std::size_t left_ = 0;  // bytes of the segment still to pass
  int scans_ = 0;
  std::uint64_t dropped_ = 0;
  bool ended_ = false;
  bool failed_ = false;
  std::size_t at_ = 0, end_ = 0;
  std::uint8_t in_[64 * 1024];
};

}  // namespace tavolen::spreadsheet::picture
