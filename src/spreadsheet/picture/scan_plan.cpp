/*
 * Leaves out scans of a progressive JPEG that a decode does not need, by filtering the byte stream
 * on its way to the decoder. ScanSkippingSource::Read walks the markers as a state machine, parses
 * each scan header and asks ScanPlan::Skip; a refused scan's header and entropy data are dropped,
 * and the rest passes unchanged. The plan keeps all scans until Set has given it components.
 * State, buffer and remaining segment length live in members, so a Read may stop at any byte and
 * the next one resumes there.
 */
#include "spreadsheet/picture/scan_plan.h"

#include <algorithm>
#include <cstring>

namespace tavolen::spreadsheet::picture {

namespace {

// Zigzag index to natural position (8 * row + column).
constexpr int kNatural[64] = {0,  1,  8,  16, 9,  2,  3,  10, 17, 24, 32, 25, 18, 11, 4,  5,
                              12, 19, 26, 33, 40, 48, 41, 34, 27, 20, 13, 6,  7,  14, 21, 28,
                              35, 42, 49, 56, 57, 50, 43, 36, 29, 22, 15, 23, 30, 37, 44, 51,
                              58, 59, 52, 45, 38, 31, 39, 46, 53, 60, 61, 54, 47, 55, 62, 63};

constexpr std::uint8_t kSos = 0xDA, kEoi = 0xD9;

bool IsRestart(std::uint8_t m) { return m >= 0xD0 && m <= 0xD7; }
// Markers that stand alone, without a length: SOI, RSTn, TEM (EOI is handled apart).
bool StandsAlone(std::uint8_t m) { return m == 0xD8 || m == 0x01 || IsRestart(m); }

}  // namespace

// An invalid band gives 0, which Skip takes as a reason to keep the scan. Zigzag 1 to 5 sets the
// bits of natural positions 1, 8, 16, 9 and 2.
CoefficientPositions BandPositions(int ss, int se) {
  if (ss < 0 || se > 63 || se < ss) return 0;
  CoefficientPositions band = 0;
  for (int z = ss; z <= se; ++z) band |= CoefficientPositions{1} << kNatural[z];
  return band;
}

void ScanPlan::Set(std::span<const ScanPlanComponent> components) {
  count_ = static_cast<int>(std::min(components.size(), components_.size()));
  std::copy_n(components.begin(), count_, components_.begin());
}

// Leaves a scan out when its band holds no position the component reads, or touches one already
// left out, since a refinement needs the scans before it. With natural positions 0, 1, 8 and 9
// read, zigzag 1 to 5 is kept and 6 to 63 dropped; a later 1 to 63 is then dropped too.
bool ScanPlan::Skip(const ScanHeader& scan, int number) {
  // Only the AC scans of a progressive file code one band of one component.
  if (count_ == 0 || scan.count != 1 || scan.ss == 0) return false;
  const CoefficientPositions band = BandPositions(scan.ss, scan.se);
  if (band == 0) return false;
  int c = 0;
  while (c < count_ && components_[static_cast<std::size_t>(c)].id != scan.componentIds[0]) ++c;
  if (c == count_) return false;
  const ScanPlanComponent& comp = components_[static_cast<std::size_t>(c)];
  CoefficientPositions& left = left_[static_cast<std::size_t>(c)];
  const bool buildsOnLeft = (band & left) != 0;
  const bool unread = (band & comp.read) == 0;
  if (!buildsOnLeft && !unread) return false;
  left |= band;
  ++skipped_;
  skippedBlocks_ += comp.blocks;
  // A shift by 64 or more is undefined, so later scans are left out without being recorded in
  // leftOut_.
  if (number >= 0 && number < 64) leftOut_ |= std::uint64_t{1} << number;
  return true;
}

// Makes n unread bytes lie in a row from at_, or returns false at the end of the data. It may move
// the buffer's content, so pointers into in_ do not survive a call, and n must not exceed the
// buffer.
bool ScanSkippingSource::Ensure(std::size_t n) {
  while (end_ - at_ < n) {
    if (ended_ || failed_) return false;
    if (at_ > 0) {
      std::memmove(in_, in_ + at_, end_ - at_);
      end_ -= at_;
      at_ = 0;
    }
    const long long got = from_.Read(in_ + end_, sizeof in_ - end_);
    if (got < 0) failed_ = true;
    if (got <= 0) ended_ = true;
    if (got > 0) end_ += static_cast<std::size_t>(got);
  }
  return true;
}

long long ScanSkippingSource::Read(std::uint8_t* buffer, std::size_t size) {
  std::size_t n = 0;
  auto pass = [&](std::size_t count) {
    std::memcpy(buffer + n, in_ + at_, count);
    n += count;
    at_ += count;
  };
  while (n < size) {
    if (!Ensure(1)) break;
    const std::size_t room = size - n;
    const std::size_t have = end_ - at_;
    switch (state_) {
      case State::kRest:
        pass(std::min(room, have));
        break;
      case State::kSegment: {
        const std::size_t take = std::min({left_, room, have});
        pass(take);
        left_ -= take;
        if (left_ == 0) state_ = afterSegment_;
        break;
      }
      case State::kEntropy:
      case State::kSkip: {
        // Up to the next 0xFF; an 0xFF followed by 0x00 (a stuffed byte), by
        // a restart marker or by fill bytes belongs to the scan.
        const bool skip = state_ == State::kSkip;
        // Dropped bytes need no room in the caller's buffer, so a skip searches all that is
        // buffered.
        const std::size_t span = skip ? have : std::min(room, have);
        const auto* ff = static_cast<const std::uint8_t*>(std::memchr(in_ + at_, 0xFF, span));
        const std::size_t plain = ff ? static_cast<std::size_t>(ff - (in_ + at_)) : span;
        if (skip) {
          at_ += plain;
          dropped_ += plain;
        } else {
          pass(plain);
        }
        if (!ff) break;
        if (!Ensure(2)) {
          state_ = State::kRest;  // the data ends in the 0xFF
          break;
        }
        const std::uint8_t next = in_[at_ + 1];
        if (next == 0x00 || IsRestart(next)) {
          if (skip) {
            at_ += 2;
            dropped_ += 2;
          } else {
            pass(std::min<std::size_t>(2, size - n));  // a second byte left over is plain data
          }
        } else if (next == 0xFF) {
          // One fill byte goes at a time, so that the last 0xFF is still there to pair with the
          // marker code.
          if (skip) {
            ++at_;
            ++dropped_;
          } else {
            pass(1);
          }
        } else {
          state_ = State::kMarker;
        }
        break;
      }
      case State::kMarker: {
        if (in_[at_] != 0xFF || !Ensure(2)) {
          pass(1);  // not a marker: the decoder makes of it what it does today
          break;
        }
        const std::uint8_t m = in_[at_ + 1];
        if (m == 0xFF) {
          pass(1);
          break;
        }
        if (m == kEoi) {
          state_ = State::kRest;
          left_ = 0;
          break;
        }
        if (StandsAlone(m)) {
          state_ = State::kSegment;
          afterSegment_ = State::kMarker;
          left_ = 2;
          break;
        }
        // Returning short lets the caller work through the earlier headers, and call Set from
        // them, before Skip is asked on the next Read.
        if (m == kSos && n > 0) return static_cast<long long>(n);  // decided when what comes before is read
        if (!Ensure(4)) {
          state_ = State::kRest;
          break;
        }
        // The length is big-endian and counts its own two bytes but not the marker's: 00 0C is 12,
        // a header of three components (6 + 2 * 3), so 14 bytes pass.
        const std::size_t length = std::size_t{in_[at_ + 2]} << 8 | in_[at_ + 3];
        state_ = State::kSegment;
        afterSegment_ = State::kMarker;
        left_ = 2 + length;
        if (m != kSos) break;
        afterSegment_ = State::kEntropy;
        // A well-formed scan header: Ns, Ns component selectors, Ss, Se, Ah/Al.
        ScanHeader scan;
        if (length < 6 || length > 2 + 1 + 2 * 4 + 3 || !Ensure(2 + length)) break;
        scan.count = in_[at_ + 4];
        if (scan.count < 1 || scan.count > 4 || length != std::size_t{6} + 2 * static_cast<std::size_t>(scan.count)) break;
        for (int i = 0; i < scan.count; ++i) scan.componentIds[static_cast<std::size_t>(i)] = in_[at_ + 5 + 2 * static_cast<std::size_t>(i)];
        const std::uint8_t* tail = in_ + at_ + 5 + 2 * static_cast<std::size_t>(scan.count);
        scan.ss = tail[0];
        scan.se = tail[1];
        scan.ah = tail[2] >> 4;
        scan.al = tail[2] & 15;
        const int number = scans_++;
        // The first well-formed scan passes whatever the plan says. A malformed header left the
        // switch above and goes to the decoder uncounted.
        if (number > 0 && plan_.Skip(scan, number)) {
          at_ += 2 + length;
          dropped_ += 2 + length;
          state_ = State::kSkip;
        }
        break;
      }
    }
  }
  // An error is reported only once the bytes read before it have been handed out; a plain end
  // gives 0.
  if (n == 0 && failed_ && at_ == end_) return -1;
  return static_cast<long long>(n);
}

}  // namespace tavolen::spreadsheet::picture
