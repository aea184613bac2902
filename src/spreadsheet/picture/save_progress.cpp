#include "spreadsheet/picture/save_progress.h"

namespace tavolen::spreadsheet::picture {
namespace {
thread_local SaveProgressScope* current = nullptr;
}  // namespace

SaveProgressScope::SaveProgressScope(SaveProgressObserver observer)
    : observer_(std::move(observer)), outer_(current) {
  current = this;
}

SaveProgressScope::~SaveProgressScope() { current = outer_; }

void ReportSaveProgress(std::size_t done, std::size_t total) {
  SaveProgressScope* scope = current;
  if (!scope || !scope->observer_) return;
  const auto now = std::chrono::steady_clock::now();
  const bool changed = !scope->reported_ || done != scope->lastDone_ || total != scope->lastTotal_;
  const auto since = now - scope->last_;
  // The last count (all ready) is always shown.
  const bool due = !scope->reported_ || since >= kSaveProgressInterval ||
                   (changed && (since >= std::chrono::milliseconds(100) || done == total));
  if (!due) return;
  scope->reported_ = true;
  scope->lastDone_ = done;
  scope->lastTotal_ = total;
  scope->last_ = now;
  scope->observer_(done, total);
}

}  // namespace tavolen::spreadsheet::picture
