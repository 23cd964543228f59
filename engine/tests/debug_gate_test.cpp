#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "engine/sim/debug_gate.h"

namespace hv::engine {
namespace {

using namespace std::chrono_literals;

DebugStop stop_at(std::string file, uint32_t line) {
  DebugStop s;
  s.file = std::move(file);
  s.line = line;
  s.reason = "breakpoint";
  return s;
}

// Waits (generously) until the gate shows a stop.
bool wait_parked(const DebugGate& gate) {
  for (int i = 0; i < 400 && !gate.current_stop(); ++i) std::this_thread::sleep_for(5ms);
  return gate.current_stop().has_value();
}

TEST(DebugGate, WithBreakpointsOffItNeverParksAndRecordsNothing) {
  DebugGate gate;
  gate.set_breakpoints_off(true);
  EXPECT_EQ(gate.take_debug_pause(stop_at("a.luau", 3)), kResumeContinue);
  EXPECT_TRUE(gate.take_events().empty());
  EXPECT_FALSE(gate.current_stop());
  EXPECT_EQ(gate.stops(), 0u);
}

TEST(DebugGate, AStopIsPausedThenResumedWithTheActionHandedOver) {
  DebugGate gate;
  EXPECT_FALSE(gate.resume_debug_pause(kResumeOver)) << "nothing is parked";
  auto parked = std::async(std::launch::async, [&] { return gate.take_debug_pause(stop_at("a.luau", 3)); });
  ASSERT_TRUE(wait_parked(gate));
  EXPECT_EQ(gate.current_stop()->number, 1u);
  EXPECT_TRUE(gate.resume_debug_pause(kResumeInto));
  EXPECT_EQ(parked.get(), kResumeInto);
  const std::vector<DebugGateEvent> events = gate.take_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].event, "paused");
  EXPECT_EQ(events[1].event, "resumed");
  EXPECT_EQ(events[1].file, "a.luau");
  EXPECT_EQ(events[1].line, 3u);
  EXPECT_FALSE(gate.current_stop());

  auto second = std::async(std::launch::async, [&] { return gate.take_debug_pause(stop_at("b.luau", 9)); });
  ASSERT_TRUE(wait_parked(gate));
  EXPECT_EQ(gate.current_stop()->number, 2u) << "stop numbers follow each other";
  gate.resume_debug_pause(kResumeContinue);
  EXPECT_EQ(second.get(), kResumeContinue);
}

TEST(DebugGate, ReleaseLetsAParkedThreadGoAndItNeverParksAgain) {
  DebugGate gate;
  std::atomic<int64_t> returned_at{0};
  std::thread parked([&] {
    gate.take_debug_pause(stop_at("a.luau", 1));
    returned_at = std::chrono::steady_clock::now().time_since_epoch().count();
  });
  ASSERT_TRUE(wait_parked(gate));
  const auto released = std::chrono::steady_clock::now();
  gate.release();
  parked.join();
  const auto waited = std::chrono::steady_clock::duration(returned_at.load()) - released.time_since_epoch();
  // The wake is immediate; the park's 200 ms slices bound even a missed one.
  // The margin covers a loaded machine.
  EXPECT_LT(waited, 2s);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(gate.take_debug_pause(stop_at("a.luau", 2)), kResumeContinue);
  EXPECT_LT(std::chrono::steady_clock::now() - before, 1s);
  EXPECT_TRUE(gate.released());
}

TEST(DebugGate, WaitingForAWakeReturnsOnAChangeOrAfterItsTime) {
  DebugGate gate;
  const int32_t noted = gate.wake_word();
  const auto before = std::chrono::steady_clock::now();
  gate.wait_for_wake(noted, 30ms);
  EXPECT_GE(std::chrono::steady_clock::now() - before, 25ms);
  gate.release();
  EXPECT_NE(gate.wake_word(), noted);
  gate.wait_for_wake(noted, 10s);  // returns at once: the word moved
}

TEST(DebugGate, BreakpointsAreReplacedWhole) {
  DebugGate gate;
  gate.set_breakpoints({{"a.luau", 1}, {"b.luau", 2}});
  gate.set_breakpoints({{"c.luau", 3}});
  EXPECT_EQ(gate.breakpoints_snapshot(), (std::vector<Breakpoint>{{"c.luau", 3}}));
}

TEST(DebugGate, ABreakpointToggleRemovesTheSameFileAndLineOrAppendsAndRaisesTheRevision) {
  DebugGate gate;
  gate.set_breakpoints({{"scripts/a.luau", 3}});
  const uint64_t before = gate.revision();
  // Twice on one line in one go: the list as it was, the revision two up.
  EXPECT_TRUE(gate.toggle_breakpoint({"scripts/b.luau", 7}));
  EXPECT_EQ(gate.breakpoints_snapshot(), (std::vector<Breakpoint>{{"scripts/a.luau", 3}, {"scripts/b.luau", 7}}));
  EXPECT_TRUE(gate.toggle_breakpoint({"scripts/b.luau", 7}));
  EXPECT_EQ(gate.breakpoints_snapshot(), (std::vector<Breakpoint>{{"scripts/a.luau", 3}}));
  EXPECT_EQ(gate.revision(), before + 2);
  // A path that differs only in case is another file.
  EXPECT_TRUE(gate.toggle_breakpoint({"scripts/A.luau", 3}));
  EXPECT_EQ(gate.breakpoints_snapshot().size(), 2u);
  // Breakpoints off: dropped, the revision unchanged.
  gate.set_breakpoints_off(true);
  const uint64_t off = gate.revision();
  EXPECT_FALSE(gate.toggle_breakpoint({"scripts/a.luau", 3}));
  EXPECT_EQ(gate.breakpoints_snapshot().size(), 2u);
  EXPECT_EQ(gate.revision(), off);
}

// Toggles from two threads at once never lose one: each is one step under
// the gate's lock, not a copy read and written back.
TEST(DebugGate, TogglesFromTwoThreadsAreNeverLost) {
  DebugGate gate;
  auto toggles = [&](const std::string& file) {
    for (uint32_t line = 1; line <= 500; ++line) gate.toggle_breakpoint({file, line});
  };
  std::thread a(toggles, "a.luau"), b(toggles, "b.luau");
  a.join();
  b.join();
  EXPECT_EQ(gate.breakpoints_snapshot().size(), 1000u);
  EXPECT_EQ(gate.revision(), 1000u);
}

}  // namespace
}  // namespace hv::engine
