#pragma once
// One running play-test and its steps: commands run to completion on the
// test's own game, ticks counted against the test's budget, script errors
// failing the step that raised them, and the do, ticks, hold, expect and
// until steps built on those.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/playtest/expectations.h"
#include "play/playtest/headless_sim.h"
#include "play/playtest/test_file.h"

namespace hv::play {

struct PlaytestRun {
  std::unique_ptr<HeadlessSim> sim;
  std::uint64_t ticks_run = 0;
  KeptValues kept;
  // The game's script error count when last looked at.
  std::uint64_t errors_seen = 0;
  std::uint64_t max_ticks = kDefaultMaxTicks;
  bool allow_errors = false;
};

// Runs one command object without a tick: its result, or its error text.
// Commands that need a window and commands that would answer later are
// refused, so a step never waits.
Result<json::Value> run_command_step(PlaytestRun& run, const json::Value& command);

// What steps run: "$name" texts replaced by kept values, the command, then
// the script-error check.
Result<json::Value> run_step_command(PlaytestRun& run, const json::Value& command);

// Advances the game one tick, unless the test's tick budget is spent or the
// game quit.
Status headless_tick(PlaytestRun& run);

// Runs one parsed step.
Status run_playtest_step(PlaytestRun& run, const PlaytestStep& step);

// The game's recent errors, then the engine's that are not among them.
std::vector<std::string> collect_run_errors(const PlaytestRun& run);

}  // namespace hv::play
