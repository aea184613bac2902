#pragma once
// The memory that picture preparations running at once may hold together:
// one budget for every preparation of a process that shares it (a run's
// picture store and the window's background preparation), so that together
// they never hold more than its bound.
//
//   DecodeBudget budget(bytes);
//   if (budget.Acquire(need, &cancel)) { DecodeBudget::Hold hold(budget, need); ... }
//
// A share is granted when it fits beside what is held, or when nothing is
// held at all (a share larger than the whole budget then runs alone). A
// holder may take more while it runs (Hold::TryGrow), only where that fits
// beside everything held: growing never waits and never passes the bound.
// Thread-safe.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <span>

#include "spreadsheet/picture/memory_grant.h"
#include "spreadsheet/picture/picture_compress.h"

namespace tavolen::spreadsheet::picture {

class DecodeBudget {
 public:
  explicit DecodeBudget(std::size_t bytes = kDefaultDecodeBudget) : limit_(bytes) {}
  DecodeBudget(const DecodeBudget&) = delete;
  DecodeBudget& operator=(const DecodeBudget&) = delete;

  std::size_t limit() const { return limit_; }
  std::size_t inUse() const;

  // Whether a share of `bytes` is granted beside `inUse` held of `limit`:
  // when it fits, or when nothing is held.
  static bool Fits(std::size_t bytes, std::size_t inUse, std::size_t limit) {
    return inUse == 0 || (inUse <= limit && bytes <= limit - inUse);
  }

  // Waits until `bytes` fit and takes them. False, taking nothing, once
  // `cancel` is true (looked at on every change and every few milliseconds).
  bool Acquire(std::size_t bytes, const std::atomic<bool>* cancel = nullptr);
  // Takes `bytes` more at once when they fit beside what is held (never
  // past the limit); false, taking nothing, when they do not.
  bool TryGrow(std::size_t bytes);
  // Gives back what Acquire or TryGrow took.
  void Release(std::size_t bytes);
  // The most held at once so far.
  std::size_t peakInUse() const;
  // Wakes every waiting Acquire at once, so that it looks at its `cancel`
  // now (after setting a flag).
  void WakeWaiters();

  // What the budget did, for whoever watches it (the picture benchmark's
  // timeline): told on the thread that asked, under the budget's lock, so
  // one event at a time and in order; `inUse` is what is held after it.
  struct Event {
    enum class Kind { kWaiting, kGranted, kGrew, kGrowRefused, kReleased };
    Kind kind;
    std::size_t bytes;
    std::size_t inUse;
  };
  using Observer = std::function<void(const Event&)>;
  // Set before any share is asked for; empty: nobody watches.
  void SetObserver(Observer observer);

  // Gives back a share, and whatever it grew by, when it goes out of scope.
  class Hold final : public MemoryGrant {
   public:
    Hold(DecodeBudget& budget, std::size_t bytes) : budget_(budget), bytes_(bytes) {}
    ~Hold() { budget_.Release(bytes_); }
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    bool TryGrow(std::size_t bytes) override {
      if (!budget_.TryGrow(bytes)) return false;
      bytes_ += bytes;
      return true;
    }
    std::size_t bytes() const { return bytes_; }

   private:
    DecodeBudget& budget_;
    std::size_t bytes_;
  };

 private:
  const std::size_t limit_;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t inUse_ = 0;
  std::size_t peak_ = 0;
  Observer observer_;
  void Tell(Event::Kind kind, std::size_t bytes) const {
    if (observer_) observer_(Event{kind, bytes, inUse_});
  }
};

// Which of the preparations waiting for a share (`shares`, in the order they
// were asked for) starts now beside `inUse` held of `limit`: the first, when
// it fits; else the first later one that fits, so that the cores are not
// left idle while a large one waits for room, but only while the first has
// been passed fewer than `mostPasses` times (`passes`): then nothing starts
// before it, what is held drains, and it starts (at the latest alone), so a
// large photograph is never starved by a stream of small ones. The caller
// counts a start past the first as a pass, and starts counting again when
// the first starts. kNoAdmission: none starts now.
inline constexpr std::size_t kNoAdmission = static_cast<std::size_t>(-1);
std::size_t ChooseAdmission(std::span<const std::size_t> shares, std::size_t passes, std::size_t mostPasses,
                            std::size_t inUse, std::size_t limit);

// Whether a worker gives back what its preparation freed to the system once
// it ends (platform::ReturnFreedMemory): when `workers` preparations of
// `share` bytes would not all fit in `limit` at once, so that some workers
// wait while others run. A waiting worker's allocation arena keeps its last
// decode's freed memory, outside the budget, for as long as it waits (100
// photographs of 8000 x 6000 on 15 cores: 8 decodes of 15 MB at once, 7
// workers waiting with about 12 MB each, 200 MB at the peak instead of
// 125). Where every worker runs at once, each reuses its own at its next
// decode, and giving it back would only cost the time of taking it again.
bool GivesBackFreedMemory(std::size_t share, std::size_t workers, std::size_t limit);

// The process's budget, of kDefaultDecodeBudget, made on first use: every
// preparation that is given no budget of its own shares it, so that two runs
// (or a run and the window's background preparation) never hold twice the
// bound between them.
std::shared_ptr<DecodeBudget> ProcessDecodeBudget();

}  // namespace tavolen::spreadsheet::picture
