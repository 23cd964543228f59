#pragma once
// The budget of one script call: about 5,000,000 operations or 2 seconds,
// whichever ends first. The VM's interrupt callback spends it; the host
// resets it before every script entry point it runs.

#include <chrono>
#include <cstdint>
#include <string>

#include "platform/core/result.h"

namespace hv::luau {
class Vm;
}

namespace hv::play {

using Clock = std::chrono::steady_clock;

inline constexpr uint32_t kCallOperations = 5'000'000;
// What one interrupt stands for. The Luau layer counts checkpoints (loop
// back-edges and function entries); each one is one interrupt here.
inline constexpr uint32_t kOperationsPerInterrupt = 64;
inline constexpr std::chrono::nanoseconds kCallTimeLimit = std::chrono::seconds(2);

struct CallBudget {
  Clock::time_point start = Clock::now();  // moved later by every debugger pause
  std::chrono::nanoseconds limit = kCallTimeLimit;
  std::chrono::nanoseconds paused{0};  // all time stopped at breakpoints; never reset
  uint32_t ops_left = kCallOperations;
  uint32_t interrupts = 0;  // in the running call; wraps
  bool timed_out = false;
  bool check_clock = false;  // a slow function asks for a clock reading

  // Before each budgeted call: a fresh allowance from `now`. The limit and
  // the paused total stay.
  void reset(Clock::time_point now);
  // A stop at a breakpoint of `length`: it counts against neither the call
  // nor the tick.
  void add_pause(std::chrono::nanoseconds length);
};

// The interrupt callback's work for `interrupts` interrupts passed since the
// last callback, the clock reading `now`: "too many operations" once the
// operations are spent, "ran longer than <limit> s" once the call has run
// past its limit; a call that timed out fails at every later callback.
Status script_interrupt(CallBudget& budget, uint32_t interrupts, Clock::time_point now);

// The per-tick allowance of entity scripts: 2 s of running, stops at
// breakpoints not counted.
inline constexpr std::chrono::nanoseconds kTickScriptBudget = std::chrono::seconds(2);
// Whether entity scripts of a tick that began `elapsed` ago, `paused` of it
// stopped at breakpoints, have used more than `limit` (exactly the limit
// still runs; a clock that went back counts as 0).
bool over_tick_budget(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds paused, std::chrono::nanoseconds limit);

// "ran longer than 2 s" for the 2 s limit.
std::string time_limit_message(std::chrono::nanoseconds limit);

// Resets the VM's budget, when it has one.
void reset_call_budget(luau::Vm& vm);
// For functions that just did slow work (making textures, materials,
// sounds): the running call reads the clock at its next checkpoint.
void request_clock_check(luau::Vm& vm);

}  // namespace hv::play
