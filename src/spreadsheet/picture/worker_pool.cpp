#include "spreadsheet/picture/worker_pool.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "platform/memory_arenas.h"
#include "platform/thread_priority.h"

namespace tavolen::spreadsheet::picture {

WorkerPool::WorkerPool(Options options) : options_(options) {}

WorkerPool::~WorkerPool() { Stop(); }

WorkerPool::CancelFlag WorkerPool::Submit(Work work, bool atFront) {
  auto cancel = std::make_shared<std::atomic<bool>>(false);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) {
      cancel->store(true);
      return cancel;
    }
    Item item{std::move(work), cancel};
    if (atFront) {
      queue_.push_front(std::move(item));
    } else {
      queue_.push_back(std::move(item));
    }
  }
  workAvailable_.notify_one();
  return cancel;
}

void WorkerPool::DropQueued() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Item& item : queue_) item.cancel->store(true);
    queue_.clear();
  }
  idle_.notify_all();
}

unsigned WorkerPool::Start() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (threads_.empty() && !stopping_) {
    platform::SetUpAllocationArenas();
    const unsigned n = std::max(options_.threads, 1u);
    running_.assign(n, nullptr);
    threads_.reserve(n);
    for (unsigned i = 0; i < n; ++i) {
      try {
        threads_.emplace_back([this, i] { Loop(i); });
      } catch (const std::system_error&) {
        break;  // fewer threads where the system gives fewer (a tight memory limit)
      }
    }
  }
  return static_cast<unsigned>(threads_.size());
}

void WorkerPool::WaitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  idle_.wait(lock, [this] { return queue_.empty() && busy_ == 0; });
}

void WorkerPool::Stop(const std::function<void()>& wake) {
  std::vector<std::thread> threads;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    for (Item& item : queue_) item.cancel->store(true);
    queue_.clear();
    for (const CancelFlag& flag : running_) {
      if (flag) flag->store(true);
    }
    threads.swap(threads_);
  }
  workAvailable_.notify_all();
  idle_.notify_all();
  if (wake) wake();
  for (std::thread& t : threads) {
    if (t.joinable()) t.join();
  }
}

void WorkerPool::Loop(std::size_t index) {
  if (options_.lowestPriority) platform::LowerCurrentThreadPriority();
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    workAvailable_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Item item = std::move(queue_.front());
    queue_.pop_front();
    running_[index] = item.cancel;
    ++busy_;
    lock.unlock();

    // Work cancelled between being queued or taken and now is not started.
    if (!item.cancel->load()) {
      try {
        item.work(*item.cancel);
      } catch (...) {
        // The work reports its own failures; nothing leaves the thread.
      }
    }
    item = Item{};

    lock.lock();
    running_[index] = nullptr;
    --busy_;
    if (busy_ == 0 && queue_.empty()) idle_.notify_all();
  }
}

}  // namespace tavolen::spreadsheet::picture
