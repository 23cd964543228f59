/*
 * Keeps the account of one script call in a CallBudget record held by the VM. reset_call_budget
 * refills it before a call; script_interrupt then charges operations first and compares the clock
 * with the start second. add_pause moves that start later, so time at a breakpoint is not charged
 * to the call. The two functions that take a VM do nothing when it holds no record.
 */
#include "play/script/call_budget.h"

#include <algorithm>
#include <limits>

#include "json/text/numbers.h"
#include "luau/vm/vm.h"
#include "play/crash/crash_report.h"

namespace hv::play {

void CallBudget::reset(Clock::time_point now) {
  start = now;
  ops_left = kCallOperations;
  interrupts = 0;
  timed_out = false;
  check_clock = false;
}

void CallBudget::add_pause(std::chrono::nanoseconds length) {
  using ns = std::chrono::nanoseconds;
  if (length.count() < 0) return;
  // Both sums are tested before either is changed, since signed overflow is undefined in C++.
  if (paused.count() > std::numeric_limits<ns::rep>::max() - length.count() ||
      start.time_since_epoch().count() > std::numeric_limits<Clock::rep>::max() - length.count())
    panic("overflow when adding durations");
  paused += length;
  start += length;
}

bool over_tick_budget(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds paused, std::chrono::nanoseconds limit) {
  using ns = std::chrono::nanoseconds;
  elapsed = std::max(elapsed, ns(0));
  paused = std::max(paused, ns(0));
  return std::max(elapsed - paused, ns(0)) > limit;
}

std::string time_limit_message(std::chrono::nanoseconds limit) {
  float seconds = float(double(limit.count()) / 1e9);
  return "ran longer than " + json::format_plain(seconds) + " s";
}

Status script_interrupt(CallBudget& b, uint32_t interrupts, Clock::time_point now) {
  if (b.timed_out) return fail(time_limit_message(b.limit));
  // The interrupt that finds nothing left fails: with 5,000,000 operations
  // the 78,126th interrupt after a reset.
  uint64_t can_pass = (uint64_t(b.ops_left) + kOperationsPerInterrupt - 1) / kOperationsPerInterrupt;
  // 5,000,000 / 64 is exactly 78,125, so that many interrupts pass and leave 0; the next one finds
  // can_pass at 0 and fails.
  if (interrupts > can_pass) {
    b.ops_left = 0;
    b.interrupts += interrupts;
    return fail("too many operations");
  }
  uint64_t spent = uint64_t(interrupts) * kOperationsPerInterrupt;
  // can_pass is rounded up, so the last interrupt may cost more than is left: with 10 left, one
  // costs 64 and leaves 0 instead of wrapping below it.
  b.ops_left = spent >= b.ops_left ? 0 : uint32_t(b.ops_left - spent);
  b.interrupts += interrupts;
  // The clock is read once per callback, which comes every 256
  // checkpoints (the host's interval) or at once when a slow function
  // asked for it.
  b.check_clock = false;
  auto elapsed = now > b.start ? now - b.start : Clock::duration::zero();
  if (elapsed > b.limit) {
    b.timed_out = true;
    return fail(time_limit_message(b.limit));
  }
  return {};
}

void reset_call_budget(luau::Vm& vm) {
  if (auto* b = vm.record<CallBudget>()) b->reset(Clock::now());
}

void request_clock_check(luau::Vm& vm) {
  if (auto* b = vm.record<CallBudget>()) {
    b->check_clock = true;
    vm.request_interrupt();
  }
}

}  // namespace hv::play
