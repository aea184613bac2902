// The worker pool under the picture store and the background preparation:
// queue order, work cancelled before it starts, a stop that cancels what
// runs and ends the threads, the threads' priority.

#include "spreadsheet/picture/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace tavolen::spreadsheet::picture {
namespace {

using namespace std::chrono_literals;

// What the work of a test did, and a gate it may wait at; every wait ends
// by a deadline far beyond any need, so a fault fails instead of hanging.
class Log {
 public:
  void Add(const std::string& what) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back(what);
    changed_.notify_all();
  }
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> lock(mutex_);
    return entries_;
  }
  bool WaitEntries(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return entries_.size() >= n; });
  }
  // Waits until the gate opens or `cancel` is set; says whether it was cancelled.
  bool WaitAtGate(const std::atomic<bool>& cancel) {
    std::unique_lock<std::mutex> lock(mutex_);
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (!open_ && !cancel.load() && std::chrono::steady_clock::now() < deadline) {
      changed_.wait_for(lock, 2ms);
    }
    return cancel.load();
  }
  void Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    changed_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
  bool open_ = false;
};

// One thread: the work runs in queue order, work put at the front goes
// first, work whose flag was set while it waited never runs, and work that
// throws does not end the thread.
TEST(WorkerPool, TakesWorkInQueueOrderAndNeverStartsCancelledWork) {
  Log log;
  WorkerPool pool({.threads = 1});
  pool.Submit([&](const std::atomic<bool>& cancel) {
    log.Add("first");
    log.WaitAtGate(cancel);
  });
  ASSERT_EQ(pool.Start(), 1u);
  ASSERT_TRUE(log.WaitEntries(1));
  pool.Submit([&](const std::atomic<bool>&) { log.Add("second"); });
  const WorkerPool::CancelFlag dropped = pool.Submit([&](const std::atomic<bool>&) { log.Add("cancelled"); });
  pool.Submit([&](const std::atomic<bool>&) {
    log.Add("throws");
    throw std::runtime_error("broken");
  });
  pool.Submit([&](const std::atomic<bool>&) { log.Add("at the front"); }, /*atFront=*/true);
  pool.Submit([&](const std::atomic<bool>&) { log.Add("last"); });
  dropped->store(true);
  EXPECT_EQ(pool.Start(), 1u);  // the threads are made once
  log.Open();
  pool.WaitIdle();
  EXPECT_EQ(log.entries(), (std::vector<std::string>{"first", "at the front", "second", "throws", "last"}));

  // Dropped from the queue: never run, flags set.
  Log later;
  pool.Submit([&](const std::atomic<bool>& cancel) {
    later.Add("holds");
    later.WaitAtGate(cancel);
  });
  ASSERT_TRUE(later.WaitEntries(1));
  const WorkerPool::CancelFlag a = pool.Submit([&](const std::atomic<bool>&) { later.Add("a"); });
  const WorkerPool::CancelFlag b = pool.Submit([&](const std::atomic<bool>&) { later.Add("b"); });
  pool.DropQueued();
  EXPECT_TRUE(a->load());
  EXPECT_TRUE(b->load());
  later.Open();
  pool.WaitIdle();
  EXPECT_EQ(later.entries(), (std::vector<std::string>{"holds"}));
}

// Stop drops the queue, sets the flag of every running piece, calls the
// wake hook before it waits, and ends the threads; nothing runs afterwards.
TEST(WorkerPool, StopCancelsRunningWorkDropsTheQueueAndEndsTheThreads) {
  Log log;
  std::atomic<int> sawCancel{0};
  WorkerPool pool({.threads = 3});
  for (int i = 0; i < 3; ++i) {
    pool.Submit([&](const std::atomic<bool>& cancel) {
      log.Add("running");
      if (log.WaitAtGate(cancel)) ++sawCancel;
    });
  }
  std::vector<WorkerPool::CancelFlag> queued;
  for (int i = 0; i < 4; ++i) queued.push_back(pool.Submit([&](const std::atomic<bool>&) { log.Add("queued"); }));
  ASSERT_EQ(pool.Start(), 3u);
  ASSERT_TRUE(log.WaitEntries(3));
  bool woken = false;
  pool.Stop([&] { woken = true; });
  EXPECT_TRUE(woken);
  EXPECT_EQ(sawCancel.load(), 3);  // joined: every running piece has ended, by its flag
  EXPECT_EQ(log.entries(), std::vector<std::string>(3, "running"));
  for (const auto& flag : queued) EXPECT_TRUE(flag->load());

  EXPECT_TRUE(pool.Submit([&](const std::atomic<bool>&) { log.Add("after"); })->load());
  EXPECT_EQ(pool.Start(), 0u);
  pool.WaitIdle();
  pool.Stop();  // again: harmless
  EXPECT_EQ(log.entries().size(), 3u);
}

#ifdef __linux__
int NiceOfThisThread() {
  errno = 0;
  return ::getpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)));
}

TEST(WorkerPool, LowestPriorityWhenAskedElseThatOfTheProcess) {
  const int process = NiceOfThisThread();
  for (const bool lowest : {true, false}) {
    SCOPED_TRACE(lowest ? "lowest" : "ordinary");
    std::vector<int> seen;
    std::mutex mutex;
    WorkerPool pool({.threads = 2, .lowestPriority = lowest});
    for (int i = 0; i < 4; ++i) {
      pool.Submit([&](const std::atomic<bool>&) {
        const int nice = NiceOfThisThread();
        std::lock_guard<std::mutex> lock(mutex);
        seen.push_back(nice);
      });
    }
    ASSERT_EQ(pool.Start(), 2u);
    pool.WaitIdle();
    EXPECT_EQ(seen, std::vector<int>(4, lowest ? 19 : process));
  }
}
#endif

}  // namespace
}  // namespace tavolen::spreadsheet::picture
