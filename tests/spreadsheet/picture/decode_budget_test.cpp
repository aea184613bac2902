// The decode budget's growing shares: what fits, what does not, and that
// every byte taken is given back; which waiting preparation starts next.

#include "spreadsheet/picture/decode_budget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavolen::spreadsheet::picture {
namespace {

TEST(DecodeBudget, GrowsOnlyWhereItFitsBesideWhatIsHeld) {
  struct Case {
    const char* name;
    std::size_t held;  // taken by Acquire first
    std::size_t grow;
    bool granted;
  };
  const Case cases[] = {
      {"fits", 600, 300, true},
      {"exactly fits", 600, 400, true},
      {"one byte too many", 600, 401, false},
      {"nothing held, the whole budget", 0, 1000, true},
      {"nothing held, past the budget", 0, 1001, false},
      {"full", 1000, 1, false},
      {"a share past the bound runs alone, nothing grows beside it", 5000, 1, false},
      {"nothing", 1000, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeBudget budget(1000);
    if (c.held) {
      ASSERT_TRUE(budget.Acquire(c.held));
    }
    EXPECT_EQ(budget.TryGrow(c.grow), c.granted);
    EXPECT_EQ(budget.inUse(), c.held + (c.granted ? c.grow : 0));
    budget.Release(c.held + (c.granted ? c.grow : 0));
    EXPECT_EQ(budget.inUse(), 0u);
  }
}

TEST(DecodeBudget, AHoldGivesBackWhatItGrewBy) {
  DecodeBudget budget(1000);
  {
    ASSERT_TRUE(budget.Acquire(300));
    DecodeBudget::Hold hold(budget, 300);
    ASSERT_TRUE(budget.Acquire(200));  // another holder
    EXPECT_TRUE(hold.TryGrow(400));
    EXPECT_FALSE(hold.TryGrow(101));  // 900 held
    EXPECT_EQ(hold.bytes(), 700u);
    EXPECT_EQ(budget.inUse(), 900u);
    budget.Release(200);
    EXPECT_TRUE(hold.TryGrow(300));  // room again after the other's release
    EXPECT_EQ(budget.inUse(), 1000u);
  }
  EXPECT_EQ(budget.inUse(), 0u);
  EXPECT_EQ(budget.peakInUse(), 1000u);
  // What was given back is there for the next one, whole.
  EXPECT_TRUE(budget.TryGrow(1000));
  budget.Release(1000);
  EXPECT_EQ(budget.inUse(), 0u);
}

TEST(ChooseAdmission, PicksTheFirstThatFitsAndStopsPassingTheFirstAfterItsPasses) {
  struct Case {
    const char* name;
    std::vector<std::size_t> shares;
    std::size_t passes;
    std::size_t inUse;
    std::size_t chosen;
  };
  constexpr std::size_t kLimit = 100;
  constexpr std::size_t kMostPasses = 3;
  const Case cases[] = {
      {"nothing waits", {}, 0, 0, kNoAdmission},
      {"the first fits", {30, 10}, 0, 60, 0},
      {"the first fits exactly", {40, 10}, 0, 60, 0},
      {"the first does not fit, a later one does", {50, 45, 10, 5}, 0, 60, 2},
      {"the first has been passed once: still passed", {50, 10}, 2, 60, 1},
      {"the first has been passed its times: nothing passes it", {50, 10}, 3, 60, kNoAdmission},
      {"none fits", {50, 45}, 0, 60, kNoAdmission},
      {"nothing held: the first, even past the limit", {250, 10}, 3, 0, 0},
      {"a share past the limit waits while anything is held", {250, 10}, 0, 1, 1},
      {"held past the limit (one alone): nothing fits beside it", {250, 1}, 0, 150, kNoAdmission},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChooseAdmission(c.shares, c.passes, kMostPasses, c.inUse, kLimit), c.chosen);
  }
}

TEST(GivesBackFreedMemory, WhenTheWorkersCannotAllRunAtOnce) {
  struct Case {
    const char* name;
    std::size_t share;
    std::size_t workers;
    std::size_t limit;
    bool givesBack;
  };
  constexpr std::size_t kMb = std::size_t{1} << 20;
  const Case cases[] = {
      // The 4000 x 3000 progressive set on 15 cores: all run at once.
      {"every worker runs at once", 7'420'000, 15, 128 * kMb, false},
      // The 8000 x 6000 progressive set on 15 cores: 8 run, 7 wait.
      {"some workers wait for room", 15 * kMb, 15, 128 * kMb, true},
      {"the same on two cores: both run", 15 * kMb, 2, 128 * kMb, false},
      {"exactly the budget: all run", 25, 4, 100, false},
      {"one byte past it: one waits", 26, 4, 100, true},
      {"one worker never waits beside another", 300, 1, 100, false},
      {"no worker", 300, 0, 100, false},
      {"an empty share", 0, 15, 100, false},
      {"a share past the whole budget", 300, 2, 100, true},
      {"no overflow of share times workers", static_cast<std::size_t>(-1) / 2, 4, static_cast<std::size_t>(-1), true},
      {"a budget of nothing", 1, 2, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(GivesBackFreedMemory(c.share, c.workers, c.limit), c.givesBack);
  }
}

// Preparations of given shares and lengths (in steps) through a budget and
// a number of workers, each worker starting what ChooseAdmission gives as
// the store does: which run together at each step, that the budget is
// never passed (but by one alone), and that every one starts.
TEST(ChooseAdmission, WhichPreparationsRunTogether) {
  struct Job {
    char name;
    std::size_t share;
    int steps;
  };
  struct Case {
    const char* name;
    std::vector<Job> jobs;  // in the order asked for
    std::size_t limit;
    std::size_t workers;
    std::size_t mostPasses;
    const char* together;  // the jobs running at each step, steps apart by '|'
  };
  const Case cases[] = {
      {"all fit: one on each worker", {{'A', 10, 1}, {'B', 10, 1}, {'C', 10, 1}}, 100, 3, 3, "ABC"},
      {"more than the workers: in the order asked for", {{'A', 10, 1}, {'B', 10, 1}, {'C', 10, 1}}, 100, 2, 3,
       "AB|C"},
      // Two large ones do not fit together: the small ones behind the second
      // run beside the first instead of leaving the workers idle.
      {"small ones pass a large one waiting for room",
       {{'A', 60, 3}, {'B', 60, 1}, {'c', 10, 1}, {'d', 10, 1}, {'e', 10, 1}}, 100, 3, 4, "Acd|Ae|A|B"},
      // Small ones overlapping each other keep the room short of the large
      // one for as long as they come: passed without end, it starts last;
      // after its two passes it is the next to start.
      {"starved without the passes' end",
       {{'A', 30, 1}, {'B', 80, 1}, {'c', 30, 2}, {'d', 30, 3}, {'e', 30, 2}, {'f', 30, 2}, {'g', 30, 2}, {'h', 30, 2}},
       100, 3, 1000, "Acd|cde|def|fgh|gh|B"},
      {"no starvation: after its passes the large one goes first",
       {{'A', 30, 1}, {'B', 80, 1}, {'c', 30, 2}, {'d', 30, 3}, {'e', 30, 2}, {'f', 30, 2}, {'g', 30, 2}, {'h', 30, 2}},
       100, 3, 2, "Acd|cd|d|B|efg|efg|h|h"},
      {"one larger than the whole budget runs alone, the others after it",
       {{'A', 10, 1}, {'B', 250, 2}, {'c', 10, 1}}, 100, 3, 3, "Ac|B|B"},
      // The ten large photographs of the real mix's first hundred fit
      // together in the budget beside a small one on each other core.
      {"ten large ones and small ones",
       {{'V', 12, 3}, {'V', 12, 3}, {'V', 12, 3}, {'V', 12, 3}, {'V', 12, 3}, {'V', 12, 3}, {'V', 12, 3},
        {'V', 12, 3}, {'V', 12, 3}, {'V', 12, 3}, {'s', 1, 1}, {'s', 1, 1}, {'s', 1, 1}, {'s', 1, 1},
        {'s', 1, 1}, {'s', 1, 1}},
       128, 15, 15, "VVVVVVVVVVsssss|VVVVVVVVVVs|VVVVVVVVVV"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    struct Running {
      std::size_t job;
      int left;
    };
    std::vector<std::size_t> waiting;  // job indices, in order
    for (std::size_t i = 0; i < c.jobs.size(); ++i) waiting.push_back(i);
    std::vector<Running> running;
    std::vector<int> startedAt(c.jobs.size(), -1);
    std::size_t inUse = 0, passes = 0;
    std::string together;
    for (int step = 0; !(waiting.empty() && running.empty()); ++step) {
      ASSERT_LT(step, 100) << "a preparation never started";
      while (running.size() < c.workers) {
        std::vector<std::size_t> shares;
        for (std::size_t j : waiting) shares.push_back(c.jobs[j].share);
        const std::size_t i = ChooseAdmission(shares, passes, c.mostPasses, inUse, c.limit);
        if (i == kNoAdmission) break;
        passes = i == 0 ? 0 : passes + 1;
        const std::size_t job = waiting[i];
        waiting.erase(waiting.begin() + static_cast<std::ptrdiff_t>(i));
        running.push_back({job, c.jobs[job].steps});
        startedAt[job] = step;
        inUse += c.jobs[job].share;
      }
      ASSERT_FALSE(running.empty()) << "nothing runs while work waits";
      EXPECT_TRUE(inUse <= c.limit || running.size() == 1) << "over the budget at step " << step;
      if (step) together += '|';
      for (const Running& r : running) together += c.jobs[r.job].name;
      for (Running& r : running) --r.left;
      for (const Running& r : running) {
        if (r.left == 0) inUse -= c.jobs[r.job].share;
      }
      std::erase_if(running, [](const Running& r) { return r.left == 0; });
    }
    EXPECT_EQ(together, c.together);
    EXPECT_EQ(inUse, 0u);
  }
}

}  // namespace
}  // namespace tavolen::spreadsheet::picture
