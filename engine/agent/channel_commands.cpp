#include "engine/agent/channel_commands.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/agent/drive_command.h"
#include "engine/agent/wait_command.h"
#include "engine/sim/router_commands.h"

namespace hv::engine {
namespace {

// Longest a wait lets the game run, and what it waits with no time given.
constexpr double kMostWaitSeconds = 300;
constexpr double kDefaultWaitSeconds = 10;
// Beyond its own time, a wait may spend one more events query (30 s) before
// it answers.
constexpr std::chrono::milliseconds kWaitLastQuery{30000};

// The time the wait asks for: seconds, else timeout, else 10; a value out
// of range counts as its nearest end, one that is not a number as absent.
std::chrono::milliseconds wait_time_limit(const json::Value& args) {
  double t = kDefaultWaitSeconds;
  const json::Value* seconds = args.is_object() ? args.find("seconds") : nullptr;
  const json::Value* timeout = args.is_object() ? args.find("timeout") : nullptr;
  if (seconds && seconds->is_number())
    t = seconds->as_double();
  else if (timeout && timeout->is_number())
    t = timeout->as_double();
  if (!(t >= 0)) t = 0;  // also catches NaN
  t = std::min(t, kMostWaitSeconds);
  return kWaitLastQuery + std::chrono::milliseconds(static_cast<std::int64_t>(std::ceil(t * 1000)));
}

// A command that holds its call until it ends reached the simulation
// thread, where nothing may wait.
void refuse_held_call(SimState&, AgentRequest request) {
  std::string text =
      request.name + " holds the call until it ends, so it cannot run inside a batch; send it on its own";
  std::move(request).reply_error(std::move(text));
}

// The texts are published through help, in the places listed_before says.
const CommandRow kChannelCommands[] = {
    {.name = "wait",
     .args = "ticks? | seconds? | event? ({ kind, field: value, ... }), timeout? (seconds, default 10, at most "
             "300), since? (a sequence number, for event)",
     .about = "Hold the request until n ticks passed, seconds of real time passed, or until an event with those "
              "field values arrives. The game keeps running. On timeout it answers with error_kind \"timeout\" and "
              "what it last saw. expr is not supported: no read-only evaluator exists.",
     .shapes = "ticks: int; seconds: num; event: obj; timeout: num; since: int",
     .notes = "seconds: Real seconds to let the game run, at most 300\n"
              "event: { kind, field: value, ... }\n"
              "timeout: Seconds, default 10, at most 300; with ticks or event only",
     .thread = CommandThread::Channel,
     .read_only = true,
     .batchable = false,
     .time_limit_s = 330,
     .tool_note = " Holds the call until it is done, not the game.",
     .chat_tool = true,
     .time_limit_for = &wait_time_limit,
     .take = &refuse_held_call,
     .events = &run_wait_command,
     .listed_before = "debug"},
    {.name = "drive",
     .args = "keys?, tap?, mouse? ({ dx, dy }), pad? ({ button?, axis?, value?, tap?, down? }), ticks? (default "
             "60, at most 3600), timeout? (seconds, default from ticks, at most 300), screenshot? (default true), "
             "path?, release? (default true), goal?, expect? ({ no_errors?, layout_ok?, player_moved?, "
             "max_errors?, shot_ok? })",
     .about = "Drive input for many ticks while the game runs, then return script errors, runtime error events, "
              "camera, the player entity if there is one, and a screenshot unless screenshot is false. With "
              "expect, also runs checks and returns verdict, report, judge.checklist (when a screenshot was "
              "taken), and fix_plan when verdict is fail. Held keys stay down until the wait ends unless release "
              "is false. Send it as its own request, like wait.",
     .shapes = "keys, tap: list of str; mouse, pad: obj; ticks: int; timeout: num; screenshot: bool; path: str; "
               "release: bool; goal: str; expect: obj",
     .notes = "mouse: { dx, dy }\n"
              "pad: { button?, axis?, value?, tap?, down? }\n"
              "ticks: Default 60, at most 3600\n"
              "timeout: Seconds, default from ticks, at most 300\n"
              "path: A .png path inside the game folder\n"
              "expect: { no_errors?, layout_ok?, player_moved?, max_errors?, shot_ok? }",
     .thread = CommandThread::Channel,
     .time_limit_s = 330,
     .channel = &run_drive_command,
     .listed_before = "debug"},
};

}  // namespace

const std::span<const CommandRow> CHANNEL_COMMANDS{kChannelCommands};

const CommandSet& engine_commands() {
  static const CommandSet set([] {
    const std::span<const CommandRow* const> sim_rows = sim_commands().rows();
    std::vector<const CommandRow*> rows(sim_rows.begin(), sim_rows.end());
    for (const CommandRow& row : CHANNEL_COMMANDS) rows.push_back(&row);
    return rows;
  }());
  return set;
}

}  // namespace hv::engine
