#pragma once
// How far a save has got with its pictures, told to whoever started the
// save on the thread that waits for them:
//
//   SaveProgressScope watch([&](std::size_t done, std::size_t total) { ... });
//   excel.ActiveWorkbook().Save();   // calls back while it waits and writes
//
// While pictures are still being prepared the observer is called when the
// count changes and at least four times a second even when it does not, so
// a window can repaint itself while it waits. It runs on the saving thread,
// with no lock held.

#include <chrono>
#include <cstddef>
#include <functional>

namespace tavolen::spreadsheet::picture {

using SaveProgressObserver = std::function<void(std::size_t done, std::size_t total)>;

// The observer of this thread's saves while the scope lives (scopes nest).
class SaveProgressScope {
 public:
  explicit SaveProgressScope(SaveProgressObserver observer);
  ~SaveProgressScope();
  SaveProgressScope(const SaveProgressScope&) = delete;
  SaveProgressScope& operator=(const SaveProgressScope&) = delete;
  // The observer was called at least once.
  bool reported() const { return reported_; }

 private:
  friend void ReportSaveProgress(std::size_t, std::size_t);
  SaveProgressObserver observer_;
  SaveProgressScope* outer_;
  bool reported_ = false;
  std::size_t lastDone_ = 0, lastTotal_ = 0;
  std::chrono::steady_clock::time_point last_{};
};

// Tells this thread's observer, if any: at once when the count changed
// (at most ten times a second, but always when it reaches the total), else
// when a quarter second has passed.
void ReportSaveProgress(std::size_t done, std::size_t total);

// How long a waiting save may go without reporting.
inline constexpr std::chrono::milliseconds kSaveProgressInterval{250};

}  // namespace tavolen::spreadsheet::picture
