/*
 * Keeps a count of bytes under one mutex and allocates nothing itself: Acquire sleeps on the
 * condition variable until its share fits, TryGrow answers at once, and Release lowers the count
 * and wakes the waiters to test again.
 */
#include "spreadsheet/picture/decode_budget.h"

#include <algorithm>
#include <chrono>

namespace tavolen::spreadsheet::picture {

std::size_t DecodeBudget::inUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inUse_;
}

bool DecodeBudget::Acquire(std::size_t bytes, const std::atomic<bool>* cancel) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (cancel && cancel->load()) return false;
    // A lone oversized share leaves inUse_ above limit_ (150 of 100), where the unsigned limit_ -
    // inUse_ would wrap, so that is tested first.
    if (inUse_ == 0 || (inUse_ <= limit_ && bytes <= limit_ - inUse_)) break;
    // A cancel flag is set by whoever may not know this budget: looked at
    // now and then as well as on every release.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  inUse_ += bytes;
  peak_ = std::max(peak_, inUse_);
  return true;
}

bool DecodeBudget::TryGrow(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (inUse_ > limit_ || bytes > limit_ - inUse_) return false;
  inUse_ += bytes;
  peak_ = std::max(peak_, inUse_);
  return true;
}

std::size_t DecodeBudget::peakInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

void DecodeBudget::Release(std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Stops at zero instead of wrapping.
    inUse_ -= bytes <= inUse_ ? bytes : inUse_;
  }
  changed_.notify_all();
}

void DecodeBudget::WakeWaiters() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  changed_.notify_all();
}

std::shared_ptr<DecodeBudget> ProcessDecodeBudget() {
  static const std::shared_ptr<DecodeBudget> budget = std::make_shared<DecodeBudget>(kDefaultDecodeBudget);
  return budget;
}

}  // namespace tavolen::spreadsheet::picture
