#pragma once
// A stand-in for the preparation of one picture, for the tests of the
// background preparation and of the window that feeds it: records every
// call, may hold calls until let go (or cancelled), fails or throws for
// chosen photographs.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "generation/background_preparation.h"

namespace tavolen::test_support {

using generation::BackgroundPreparation;
using generation::PictureSize;

// Waits are bounded by a deadline far beyond any real need: a fault shows as
// a failed expectation, never as a hang.
inline std::chrono::steady_clock::time_point Deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(20);
}

inline bool Same(const PictureSize& a, const PictureSize& b) { return a.width == b.width && a.height == b.height; }

// A prepare function that records every call, may hold calls until let go,
// and fails or throws for chosen photographs.
class FakePrepare {
 public:
  struct Call {
    std::string path;
    PictureSize box;
    bool sawCancel = false;  // ended because its cancel flag came
    bool finished = false;
  };

  BackgroundPreparation::PrepareFunction function() {
    return [this](const std::string& path, const PictureSize& box, const std::atomic<bool>& cancel) {
      std::size_t index;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        index = calls_.size();
        calls_.push_back({path, box});
        changed_.notify_all();
        // A held call ends when it is let go or cancelled (looked at every
        // few milliseconds, as a real preparation does between its steps).
        const auto deadline = Deadline();
        while ((holding_ && !cancel.load()) && std::chrono::steady_clock::now() < deadline) {
          changed_.wait_for(lock, std::chrono::milliseconds(2));
        }
        calls_[index].sawCancel = cancel.load();
        calls_[index].finished = true;
        changed_.notify_all();
      }
      if (throwing_.count(path)) throw std::runtime_error("broken");
      return failing_.count(path) == 0 && !cancel.load();
    };
  }

  void Hold() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = true;
  }
  void LetGo() {
    std::lock_guard<std::mutex> lock(mutex_);
    holding_ = false;
    changed_.notify_all();
  }
  void Fail(const std::string& path) { failing_[path] = true; }
  void Throw(const std::string& path) { throwing_[path] = true; }

  // Waits until `n` calls have started.
  bool WaitCalls(std::size_t n) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, Deadline(), [&] { return calls_.size() >= n; });
  }
  bool WaitFinished(std::size_t index) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_until(lock, Deadline(), [&] { return calls_.size() > index && calls_[index].finished; });
  }
  std::vector<Call> calls() {
    std::lock_guard<std::mutex> lock(mutex_);
    return calls_;
  }
  std::vector<std::string> paths() {
    std::vector<std::string> out;
    for (const Call& c : calls()) out.push_back(c.path);
    return out;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Call> calls_;
  bool holding_ = false;
  std::map<std::string, bool> failing_;
  std::map<std::string, bool> throwing_;
};

}  // namespace tavolen::test_support
