/*
 * Checks the budget that stops a script call after too many operations or too much time. Each test
 * starts a CallBudget at a fixed time point, reports interrupts to it through run, and compares
 * the error text and the fields left behind. Time is passed in as an offset from that point, so
 * the results don't depend on the real clock.
 */
#include "play/script/call_budget.h"

#include <gtest/gtest.h>

namespace hv::play {
namespace {

using namespace std::chrono_literals;

const Clock::time_point kStart{std::chrono::seconds(1000)};

std::string run(CallBudget& b, uint32_t interrupts, Clock::duration elapsed = 0s) {
  Status s = script_interrupt(b, interrupts, kStart + elapsed);
  return s ? "" : s.error().message;
}

CallBudget fresh() {
  CallBudget b;
  b.reset(kStart);
  return b;
}

TEST(CallBudget, OperationsRunOutOnThe78126thInterrupt) {
  // Each interrupt costs 64 operations, so the full 5,000,000 last for exactly 78125 of them. The
  // call fails when an interrupt finds nothing left, not when the count reaches zero: with 100,
  // the first leaves 36, the second takes the rest and a third fails.
  struct Case {
    uint32_t ops_left;
    std::vector<uint32_t> batches;  // interrupts per callback
    std::string last_error;
    uint32_t ops_after;
  } cases[] = {
      {kCallOperations, {78125}, "", 0},
      {kCallOperations, {78125, 1}, "too many operations", 0},
      {kCallOperations, {78126}, "too many operations", 0},
      {kCallOperations, {1024, 1024}, "", kCallOperations - 2048 * 64},
      {100, {2}, "", 0},  // 100 operations cover two interrupts
      {100, {3}, "too many operations", 0},
      {0, {0}, "", 0},  // a callback that brings no interrupt
      {0, {1}, "too many operations", 0},
  };
  for (const Case& c : cases) {
    CallBudget b = fresh();
    b.ops_left = c.ops_left;
    std::string err;
    for (uint32_t n : c.batches) err = run(b, n);
    EXPECT_EQ(err, c.last_error) << c.ops_left << " ops, " << c.batches.size() << " batches";
    EXPECT_EQ(b.ops_left, c.ops_after);
  }
}

TEST(CallBudget, TimeRunsOutAfterTheLimitAndStaysOut) {
  CallBudget b = fresh();
  EXPECT_EQ(run(b, 1, 2s), "");  // equal to the limit passes
  EXPECT_FALSE(b.timed_out);
  EXPECT_EQ(run(b, 1, 2s + 1ns), "ran longer than 2 s");
  EXPECT_TRUE(b.timed_out);
  // No interrupt and no elapsed time, yet it fails, because timed_out holds until reset.
  EXPECT_EQ(run(b, 0, 0s), "ran longer than 2 s");  // a caught error comes back
  b.reset(kStart);
  EXPECT_EQ(run(b, 1, 1s), "");
}

TEST(CallBudget, AClockBehindTheStartCountsAsNoTime) {
  CallBudget b = fresh();
  EXPECT_EQ(run(b, 1, -5s), "");
}

TEST(CallBudget, ResetKeepsTheLimitAndThePausedTotal) {
  CallBudget b = fresh();
  b.limit = 3s;
  b.add_pause(4s);
  b.ops_left = 0;
  b.interrupts = 9;
  b.timed_out = b.check_clock = true;
  b.reset(kStart + 10s);
  EXPECT_EQ(b.start, kStart + 10s);
  EXPECT_EQ(b.ops_left, kCallOperations);
  EXPECT_EQ(b.interrupts, 0u);
  EXPECT_FALSE(b.timed_out);
  EXPECT_FALSE(b.check_clock);
  EXPECT_EQ(b.limit, 3s);
  EXPECT_EQ(b.paused, 4s);
}

TEST(CallBudget, APauseMovesTheStartLater) {
  CallBudget b = fresh();
  b.add_pause(10s);
  // Elapsed time is measured from the moved start: 12 s + 1 ns less the 10 s pause is just over
  // the limit.
  EXPECT_EQ(b.start, kStart + 10s);
  EXPECT_EQ(run(b, 1, 11s), "");  // one second of work after a ten-second stop
  EXPECT_EQ(run(b, 1, 12s + 1ns), "ran longer than 2 s");
}

TEST(CallBudget, TimeMessageWritesTheLimitShortest) {
  EXPECT_EQ(time_limit_message(2s), "ran longer than 2 s");
  EXPECT_EQ(time_limit_message(1500ms), "ran longer than 1.5 s");
  EXPECT_EQ(time_limit_message(50ms), "ran longer than 0.05 s");
}

}  // namespace
}  // namespace hv::play
