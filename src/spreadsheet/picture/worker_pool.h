#pragma once
// The worker threads that prepare pictures: the run's picture store has one
// pool, the window's background preparation another.
//
//   WorkerPool pool({.threads = 4});
//   WorkerPool::CancelFlag cancel = pool.Submit([](const std::atomic<bool>& cancel) { ... });
//   pool.Start();            // makes the threads, once
//   cancel->store(true);     // not started if it has not started yet
//   pool.Stop();             // the rest dropped, running work cancelled, threads joined
//
// The threads are made by the first Start, after the process's allocation
// arenas are set up (platform::SetUpAllocationArenas), so that workers
// decoding at once each allocate from an arena of their own and give large
// blocks back to the system when they free them. Work is taken in queue
// order. Each piece has a cancel flag: work whose flag is set before a
// worker starts it (queued, or taken but not yet started) is not started;
// running work looks at its flag itself. Nothing a piece of work throws
// leaves its thread. Thread-safe.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace tavolen::spreadsheet::picture {

class WorkerPool {
 public:
  struct Options {
    unsigned threads = 1;         // at least one is asked for
    bool lowestPriority = false;  // each thread at platform::LowerCurrentThreadPriority
  };
  using Work = std::function<void(const std::atomic<bool>& cancel)>;
  using CancelFlag = std::shared_ptr<std::atomic<bool>>;

  explicit WorkerPool(Options options);
  ~WorkerPool();  // Stop()
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Queues `work` at the back, or at the front; returns its cancel flag.
  // Once the pool stops nothing is queued (the flag comes back set).
  CancelFlag Submit(Work work, bool atFront = false);
  // Drops every queued piece of work (setting its flag); running work runs on.
  void DropQueued();
  // Makes the threads the first time: Options::threads, or fewer where the
  // system gives fewer. Returns how many there are (none once stopped).
  unsigned Start();
  // Waits until nothing is queued and nothing runs.
  void WaitIdle();
  // Drops what is queued, sets the flag of what runs, calls `wake` (to wake
  // whatever running work waits on, so that it sees its flag now) and waits
  // for the threads to end. Nothing runs afterwards. Safe to call again.
  void Stop(const std::function<void()>& wake = {});

 private:
  struct Item {
    Work work;
    CancelFlag cancel;
  };
  void Loop(std::size_t index);

  const Options options_;
  std::mutex mutex_;
  std::condition_variable workAvailable_;
  std::condition_variable idle_;
  std::deque<Item> queue_;
  std::vector<CancelFlag> running_;  // per thread: the flag of its work, or null
  std::size_t busy_ = 0;             // pieces taken and not yet ended
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tavolen::spreadsheet::picture
