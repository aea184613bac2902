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
#include <memory>
#include <mutex>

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
};

// The process's budget, of kDefaultDecodeBudget, made on first use: every
// preparation that is given no budget of its own shares it, so that two runs
// (or a run and the window's background preparation) never hold twice the
// bound between them.
std::shared_ptr<DecodeBudget> ProcessDecodeBudget();

}  // namespace tavolen::spreadsheet::picture
