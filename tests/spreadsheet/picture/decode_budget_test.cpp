// The decode budget's growing shares: what fits, what does not, and that
// every byte taken is given back.

#include "spreadsheet/picture/decode_budget.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tavolen::spreadsheet::picture
