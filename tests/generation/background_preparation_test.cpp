#include "generation/background_preparation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "support/recording_preparation.h"

namespace tavolen::generation {
namespace {

using namespace std::chrono_literals;
using test_support::Deadline;
using test_support::FakePrepare;

const PictureSize kBox{141, 183};    // height, width (points)
const PictureSize kOther{155, 200};

using test_support::Same;

TEST(BackgroundPreparationTest, PreparesEveryListedPhotographOnceInListOrderAtTheBox) {
  FakePrepare fake;
  BackgroundPreparation preparation(fake.function(), 1);
  preparation.Want({"c.jpg", "a.jpg", "c.jpg", "b.jpg"}, kBox);
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  EXPECT_EQ(fake.paths(), (std::vector<std::string>{"c.jpg", "a.jpg", "b.jpg"}));
  for (const auto& call : fake.calls()) EXPECT_TRUE(Same(call.box, kBox)) << call.path;
  const auto status = preparation.status();
  EXPECT_EQ(status.wanted, 3u);
  EXPECT_EQ(status.prepared, 3u);
  ASSERT_TRUE(preparation.PreparedBox("a.jpg"));
  EXPECT_TRUE(Same(*preparation.PreparedBox("a.jpg"), kBox));

  // The same photographs in another order, and one more: only the new one is prepared.
  preparation.Want({"b.jpg", "d.jpg", "a.jpg", "c.jpg"}, kBox);
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  EXPECT_EQ(fake.paths(), (std::vector<std::string>{"c.jpg", "a.jpg", "b.jpg", "d.jpg"}));
}

TEST(BackgroundPreparationTest, RemovedPhotographHasItsRunningWorkCancelled) {
  FakePrepare fake;
  fake.Hold();
  BackgroundPreparation preparation(fake.function(), 1);
  preparation.Want({"a.jpg", "b.jpg"}, kBox);
  ASSERT_TRUE(fake.WaitCalls(1));
  preparation.Want({"b.jpg"}, kBox);  // "a.jpg" leaves the list while it is prepared
  ASSERT_TRUE(fake.WaitFinished(0));
  EXPECT_EQ(fake.calls()[0].path, "a.jpg");
  EXPECT_TRUE(fake.calls()[0].sawCancel);
  fake.LetGo();
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  EXPECT_EQ(fake.paths(), (std::vector<std::string>{"a.jpg", "b.jpg"}));
  EXPECT_FALSE(fake.calls()[1].sawCancel);
  EXPECT_EQ(preparation.status().wanted, 1u);
  EXPECT_EQ(preparation.status().prepared, 1u);
  EXPECT_FALSE(preparation.PreparedBox("a.jpg"));

  // Emptied: nothing is wanted any more.
  preparation.WantNothing();
  EXPECT_EQ(preparation.status().wanted, 0u);
  EXPECT_FALSE(preparation.PreparedBox("b.jpg"));
}

TEST(BackgroundPreparationTest, NewBoxCancelsRunningWorkAndPreparesEverythingAgainAtIt) {
  FakePrepare fake;
  BackgroundPreparation preparation(fake.function(), 2);
  preparation.Want({"a.jpg", "b.jpg", "c.jpg"}, kBox);
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  fake.Hold();
  preparation.Want({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, kBox);  // "d.jpg" is held
  ASSERT_TRUE(fake.WaitCalls(4));
  preparation.Want({"a.jpg", "b.jpg", "c.jpg", "d.jpg"}, kOther);
  ASSERT_TRUE(fake.WaitFinished(3));
  EXPECT_TRUE(fake.calls()[3].sawCancel);
  fake.LetGo();
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));

  const auto calls = fake.calls();
  std::map<std::string, int> atOther;
  for (std::size_t i = 4; i < calls.size(); ++i) {
    EXPECT_TRUE(Same(calls[i].box, kOther)) << calls[i].path;
    ++atOther[calls[i].path];
  }
  EXPECT_EQ(atOther, (std::map<std::string, int>{{"a.jpg", 1}, {"b.jpg", 1}, {"c.jpg", 1}, {"d.jpg", 1}}));
  EXPECT_EQ(preparation.status().prepared, 4u);
  for (const char* path : {"a.jpg", "d.jpg"}) {
    ASSERT_TRUE(preparation.PreparedBox(path)) << path;
    EXPECT_TRUE(Same(*preparation.PreparedBox(path), kOther)) << path;
  }
}

TEST(BackgroundPreparationTest, FailuresAndExceptionsCountAsFailedAndAreNotTriedAgain) {
  FakePrepare fake;
  fake.Fail("bad.jpg");
  fake.Throw("throws.jpg");
  BackgroundPreparation preparation(fake.function(), 3);
  preparation.Want({"bad.jpg", "good.jpg", "throws.jpg"}, kBox);
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  const auto status = preparation.status();
  EXPECT_EQ(status.prepared, 1u);
  EXPECT_EQ(status.failed, 2u);
  EXPECT_FALSE(preparation.PreparedBox("bad.jpg"));
  preparation.Want({"bad.jpg", "good.jpg", "throws.jpg"}, kBox);
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  EXPECT_EQ(fake.calls().size(), 3u);
}

TEST(BackgroundPreparationTest, PauseCancelsRunningWorkAndHoldsTheRestUntilResumed) {
  FakePrepare fake;
  fake.Hold();
  BackgroundPreparation preparation(fake.function(), 1);
  preparation.Want({"a.jpg", "b.jpg"}, kBox);
  ASSERT_TRUE(fake.WaitCalls(1));
  {
    BackgroundPreparation::Paused paused(preparation);
    ASSERT_TRUE(fake.WaitFinished(0));
    EXPECT_TRUE(fake.calls()[0].sawCancel);
    fake.LetGo();
    // Nothing starts while paused.
    EXPECT_FALSE(preparation.WaitSettled(std::chrono::steady_clock::now() + 200ms));
    EXPECT_EQ(fake.calls().size(), 1u);
    preparation.Want({"a.jpg", "b.jpg", "c.jpg"}, kBox);
    EXPECT_FALSE(preparation.WaitSettled(std::chrono::steady_clock::now() + 50ms));
    EXPECT_EQ(fake.calls().size(), 1u);
  }
  ASSERT_TRUE(preparation.WaitSettled(Deadline()));
  EXPECT_EQ(fake.paths(), (std::vector<std::string>{"a.jpg", "a.jpg", "b.jpg", "c.jpg"}));
  EXPECT_EQ(preparation.status().prepared, 3u);
}

TEST(BackgroundPreparationTest, StopCancelsRunningWorkAndEndsTheWorkers) {
  FakePrepare fake;
  fake.Hold();  // every call would wait for the deadline unless cancelled
  BackgroundPreparation preparation(fake.function(), 4);
  preparation.Want({"a.jpg", "b.jpg", "c.jpg", "d.jpg", "e.jpg", "f.jpg"}, kBox);
  ASSERT_TRUE(fake.WaitCalls(4));
  preparation.Stop();
  // The workers are joined: every call has ended, through its cancel flag
  // (a call that waited out its deadline would not have seen it).
  const auto calls = fake.calls();
  EXPECT_EQ(calls.size(), 4u);
  for (const auto& call : calls) {
    EXPECT_TRUE(call.finished) << call.path;
    EXPECT_TRUE(call.sawCancel) << call.path;
  }
  // Nothing is taken up afterwards; stopping again is harmless.
  preparation.Want({"g.jpg"}, kBox);
  preparation.Stop();
  EXPECT_EQ(fake.calls().size(), 4u);
}

TEST(BackgroundPreparationTest, KeepsOneCoreForTheWindow) {
  EXPECT_GE(BackgroundPreparation::DefaultThreads(), 1u);
  const unsigned cores = std::thread::hardware_concurrency();
  if (cores > 1) {
    EXPECT_LT(BackgroundPreparation::DefaultThreads(), cores);
  }
}

}  // namespace
}  // namespace tavolen::generation
