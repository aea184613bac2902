/*
 * Keeps a count of bytes against one fixed limit under a mutex; the memory itself is allocated
 * elsewhere. Acquire blocks until its share fits, TryGrow answers at once, and Release lowers the
 * count and wakes the waiters, which each test again, so grants follow no arrival order. The
 * observer runs with the mutex held and must not call back into the budget's locking methods. The
 * admission helpers only compute from the numbers passed in.
 */
#include "spreadsheet/picture/decode_budget.h"

#include <algorithm>
#include <chrono>
#include <utility>

namespace tavolen::spreadsheet::picture {

std::size_t DecodeBudget::inUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return inUse_;
}

bool DecodeBudget::Acquire(std::size_t bytes, const std::atomic<bool>* cancel) {
  std::unique_lock<std::mutex> lock(mutex_);
  bool told = false;
  for (;;) {
    if (cancel && cancel->load()) return false;
    if (Fits(bytes, inUse_, limit_)) break;
    if (!told) Tell(Event::Kind::kWaiting, bytes);
    told = true;
    // A cancel flag is set by whoever may not know this budget: looked at
    // now and then as well as on every release.
    changed_.wait_for(lock, std::chrono::milliseconds(20));
  }
  inUse_ += bytes;
  peak_ = std::max(peak_, inUse_);
  Tell(Event::Kind::kGranted, bytes);
  return true;
}

bool DecodeBudget::TryGrow(std::size_t bytes) {
  std::lock_guard<std::mutex> lock(mutex_);
  // A lone oversized share can leave inUse_ above limit_; testing that first keeps the unsigned
  // subtraction from wrapping.
  if (inUse_ > limit_ || bytes > limit_ - inUse_) {
    Tell(Event::Kind::kGrowRefused, bytes);
    return false;
  }
  inUse_ += bytes;
  peak_ = std::max(peak_, inUse_);
  Tell(Event::Kind::kGrew, bytes);
  return true;
}

std::size_t DecodeBudget::peakInUse() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return peak_;
}

void DecodeBudget::Release(std::size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    inUse_ -= bytes <= inUse_ ? bytes : inUse_;
    Tell(Event::Kind::kReleased, bytes);
  }
  // Wakes all, since waiters want different sizes and a single one woken might still not fit.
  changed_.notify_all();
}

void DecodeBudget::SetObserver(Observer observer) {
  std::lock_guard<std::mutex> lock(mutex_);
  observer_ = std::move(observer);
}

void DecodeBudget::WakeWaiters() {
  { std::lock_guard<std::mutex> lock(mutex_); }
  // Passing through the mutex first means a waiter that has just read its flag as false is already
  // waiting, so this wakeup reaches it.
  changed_.notify_all();
}

std::size_t ChooseAdmission(std::span<const std::size_t> shares, std::size_t passes, std::size_t mostPasses,
                            std::size_t inUse, std::size_t limit) {
  if (shares.empty()) return kNoAdmission;
  if (DecodeBudget::Fits(shares[0], inUse, limit)) return 0;
  if (passes >= mostPasses) return kNoAdmission;
  // With shares 60, 50, 20 and 70 of 100 held, this picks index 2.
  for (std::size_t i = 1; i < shares.size(); ++i) {
    if (DecodeBudget::Fits(shares[i], inUse, limit)) return i;
  }
  return kNoAdmission;
}

bool GivesBackFreedMemory(std::size_t share, std::size_t workers, std::size_t limit) {
  // share * workers > limit, without overflow.
  return workers >= 2 && share != 0 && workers > limit / share;
}

std::shared_ptr<DecodeBudget> ProcessDecodeBudget() {
  static const std::shared_ptr<DecodeBudget> budget = std::make_shared<DecodeBudget>(kDefaultDecodeBudget);
  return budget;
}

}  // namespace tavolen::spreadsheet::picture
