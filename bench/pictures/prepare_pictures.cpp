// Times the picture work of a save without the rest of the workbook:
//   prepare_pictures [--timeline] [--budget MB] WIDTH_PT HEIGHT_PT PHOTO...
// inserts every photo (probe), prepares all at the placed size on the
// workers, then streams every stored picture, and prints the wall time, the
// bytes in and out. With --timeline it also prints, to standard error, what
// the decode budget did (milliseconds from the start, the thread, the event,
// its bytes, what is held after it) and at the end how many preparations
// held a share and how many waited for one, on average over the run and
// over its time, and the most held. The decode budget is the batch
// command's (kBatchDecodeBudget), or --budget MB.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <thread>
#include <vector>

#include "core/app_error.h"
#include "spreadsheet/picture/decode_budget.h"
#include "spreadsheet/picture/picture_compress.h"
#include "spreadsheet/picture/picture_store.h"

namespace {

using Clock = std::chrono::steady_clock;
using tavolen::spreadsheet::picture::DecodeBudget;

// Everything the budget tells, in order (the budget tells one at a time).
class Timeline {
 public:
  explicit Timeline(Clock::time_point start) : start_(start) {}

  void Record(const DecodeBudget::Event& e) {
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start_).count();
    auto [it, added] = threads_.try_emplace(std::this_thread::get_id(), threads_.size());
    (void)added;
    const unsigned thread = static_cast<unsigned>(it->second);
    Advance(ms);
    using Kind = DecodeBudget::Event::Kind;
    const char* what = "";
    switch (e.kind) {
      case Kind::kWaiting: what = "waits"; ++waiting_; waitingThreads_[thread] = true; break;
      case Kind::kGranted:
        what = "granted";
        ++holding_;
        ++grants_;
        if (waitingThreads_[thread]) --waiting_;
        waitingThreads_[thread] = false;
        break;
      case Kind::kGrew: what = "grew"; break;
      case Kind::kGrowRefused: what = "refused"; ++refused_; break;
      case Kind::kReleased: what = "released"; --holding_; break;
    }
    mostHeld_ = std::max(mostHeld_, e.inUse);
    std::fprintf(stderr, "%9.1f  t%-3u %-9s %9.2f MB  held %7.2f MB  running %2d  waiting %2d\n", ms, thread, what,
                 e.bytes / 1048576.0, e.inUse / 1048576.0, holding_, waiting_);
  }

  void Summary(double endMs) {
    Advance(endMs);
    const double span = last_ > 0 ? last_ : 1;
    std::fprintf(stderr,
                 "timeline: %zu threads, %d shares granted, %d growths refused; over %.0f ms on average %.2f "
                 "preparations held a share and %.2f waited; most held %.1f MB\n",
                 threads_.size(), grants_, refused_, span, runningArea_ / span, waitingArea_ / span,
                 mostHeld_ / 1048576.0);
  }

 private:
  void Advance(double ms) {
    runningArea_ += holding_ * (ms - last_);
    waitingArea_ += waiting_ * (ms - last_);
    last_ = ms;
  }

  Clock::time_point start_;
  std::map<std::thread::id, std::size_t> threads_;
  std::map<unsigned, bool> waitingThreads_;
  int holding_ = 0, waiting_ = 0, grants_ = 0, refused_ = 0;
  std::size_t mostHeld_ = 0;
  double last_ = 0, runningArea_ = 0, waitingArea_ = 0;
};

}  // namespace

int main(int argc, char** argv) {
  using namespace tavolen::spreadsheet::picture;
  int first = 1;
  bool timeline = false;
  std::size_t budgetBytes = kBatchDecodeBudget;
  for (; first < argc; ++first) {
    if (std::strcmp(argv[first], "--timeline") == 0) {
      timeline = true;
    } else if (std::strcmp(argv[first], "--budget") == 0 && first + 1 < argc) {
      budgetBytes = static_cast<std::size_t>(std::atof(argv[++first]) * 1024 * 1024);
    } else {
      break;
    }
  }
  if (argc < first + 3) {
    std::fprintf(stderr, "usage: prepare_pictures [--timeline] [--budget MB] WIDTH_PT HEIGHT_PT PHOTO...\n");
    return 2;
  }
  const double w = std::atof(argv[first]), h = std::atof(argv[first + 1]);
  const auto start = Clock::now();
  Timeline events(start);
  try {
    PictureStoreOptions options;
    options.budget = std::make_shared<DecodeBudget>(budgetBytes);
    if (timeline) {
      options.budget->SetObserver([&](const DecodeBudget::Event& e) { events.Record(e); });
    }
    PictureStore store(options);
    std::vector<PictureId> ids;
    std::uintmax_t in = 0, out = 0;
    for (int i = first + 2; i < argc; ++i) {
      ids.push_back(store.Insert(argv[i]));
      store.Prepare(ids.back(), w, h);
      in += std::filesystem::file_size(argv[i]);
    }
    for (PictureId id : ids) {
      store.Result(id, w, h);
      store.ReadStored(id, [&](std::span<const std::uint8_t> c) { out += c.size(); });
    }
    const double s = std::chrono::duration<double>(Clock::now() - start).count();
    if (timeline) events.Summary(s * 1000);
    std::printf("%zu photos  %.2f s  in %.1f MB  stored %.1f MB\n", ids.size(), s, in / 1048576.0, out / 1048576.0);
  } catch (const tavolen::AppError& e) {
    std::printf("error %d: %s\n", e.number(), e.description().c_str());
    return 1;
  }
  return 0;
}
