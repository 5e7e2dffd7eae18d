/*
 * Runs InOrder with and without threads and checks the order of results, that each is computed
 * once, on which thread, and that dropping it stops the work. The lambdas write to locals declared
 * before the InOrder object, whose destructor joins its threads first, so those locals outlive
 * every call.
 */
#include "orvctl/base/in_order.h"

#include <atomic>
#include <chrono>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace orvctl::base {
namespace {

TEST(InOrder, HandsOverEveryResultInOrderComputedOnce) {
  for (unsigned threads : {1u, 2u, 8u}) {
    // A count of 0 or 1 lowers the thread count to the same number and no thread starts; only 300
    // results with 2 or 8 threads are computed ahead.
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{300}}) {
      SCOPED_TRACE(testing::Message() << threads << " threads, " << count << " results");
      std::vector<std::atomic<int>> calls(count);
      InOrder<std::string> results(count, threads, [&](std::size_t i) {
        calls[i].fetch_add(1);
        // Later results are quicker, so threads finish out of order.
        std::this_thread::sleep_for(std::chrono::microseconds((count - i) % 7 * 20));
        return std::to_string(i);
      });
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(results.Take(i), std::to_string(i));
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(calls[i].load(), 1) << i;
    }
  }
}

TEST(InOrder, OneThreadComputesOnTakeOnTheCallersThread) {
  // Needs no lock, since with one thread the lambda runs inside Take.
  std::vector<std::thread::id> computed_on;
  InOrder<int> results(5, 1, [&](std::size_t i) {
    computed_on.push_back(std::this_thread::get_id());
    return static_cast<int>(i) * 2;
  });
  EXPECT_TRUE(computed_on.empty());
  EXPECT_EQ(results.Take(0), 0);
  EXPECT_EQ(results.Take(1), 2);
  EXPECT_EQ(computed_on, std::vector<std::thread::id>(2, std::this_thread::get_id()));
}

TEST(InOrder, StopsWhenDroppedBeforeEveryResultIsTaken) {
  std::atomic<int> calls{0};
  {
    InOrder<int> results(100000, 4, [&](std::size_t i) {
      calls.fetch_add(1);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      return static_cast<int>(i);
    });
    EXPECT_EQ(results.Take(0), 0);
    EXPECT_EQ(results.Take(1), 1);
  }
  // The threads were joined after the computation each was in, long before the end.
  int after_drop = calls.load();
  EXPECT_LT(after_drop, 100000);
  // A thread still running would have time to raise the counter here.
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(calls.load(), after_drop);
}

}  // namespace
}  // namespace orvctl::base
