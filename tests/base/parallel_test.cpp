#include "base/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvane {
namespace {

// Every index runs once at each thread limit; the failure thrown is that of the lowest
// index, whichever thread met it first, and the others still run.
TEST(RunEach, RunsEveryIndexAndThrowsTheFirstFailure) {
  for (const std::size_t threads : {1u, 2u, 3u, 0u}) {
    SCOPED_TRACE(threads);
    SetArchiveThreads(threads);
    std::vector<std::atomic<int>> runs(9);
    RunEach(runs.size(), [&](std::size_t i) { ++runs[i]; });
    for (const auto& count : runs) EXPECT_EQ(count, 1);
    std::vector<std::atomic<int>> again(9);
    try {
      RunEach(again.size(), [&](std::size_t i) {
        ++again[i];
        if (i == 6 || i == 2) throw std::runtime_error("archive " + std::to_string(i));
      });
      ADD_FAILURE() << "nothing thrown";
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), "archive 2");
    }
    for (const auto& count : again) EXPECT_EQ(count, 1);
    RunEach(0, [](std::size_t) { ADD_FAILURE(); });
  }
  SetArchiveThreads(0);
}

// Both run at every thread limit; the failure of the first is thrown before that of
// the second, and on one thread the second does not run after the first failed.
TEST(RunBeside, RunsBothAndThrowsTheFirstsFailureFirst) {
  for (const std::size_t threads : {1u, 2u, 0u}) {
    SCOPED_TRACE(threads);
    SetArchiveThreads(threads);
    std::atomic<int> first{0}, second{0};
    RunBeside([&] { ++first; }, [&] { ++second; });
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 1);
    struct Case {
      bool firstFails, secondFails;
      const char* thrown;
    } cases[] = {{true, true, "first"}, {true, false, "first"}, {false, true, "second"}};
    for (const auto& c : cases) {
      second = 0;
      try {
        RunBeside(
            [&] {
              if (c.firstFails) throw std::runtime_error("first");
            },
            [&] {
              ++second;
              if (c.secondFails) throw std::runtime_error("second");
            });
        ADD_FAILURE() << "nothing thrown";
      } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), c.thrown);
      }
      if (threads == 1) {
        EXPECT_EQ(second, c.firstFails ? 0 : 1);
      }
    }
  }
  SetArchiveThreads(0);
}

}  // namespace
}  // namespace orvane
