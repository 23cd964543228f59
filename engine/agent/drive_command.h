#pragma once
// The drive command: holds and taps keys, sends one mouse motion and one
// pad input, lets the game run for a number of ticks, releases the held
// keys, then gathers errors, error events, camera, player, a screenshot and,
// when asked, a checklist with a verdict and a fix plan. It runs on the
// connection's thread and reaches the game only through engine commands.

#include <optional>
#include <string>
#include <vector>

#include "engine/agent/drive_queries.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

struct DriveSettings {
  std::vector<std::string> keys;  // held through the run
  std::vector<std::string> taps;
  std::optional<json::Value> mouse, pad;
  uint64_t ticks = 60;
  double timeout = 10;  // seconds
  bool screenshot = true;
  bool release = true;
  std::optional<std::string> path;
  std::optional<std::string> goal;
  std::optional<json::Value> expect;
  bool player_moved_wanted = false;
};

// The arguments checked in the documented order; the first fault's message.
Result<DriveSettings> read_drive_args(const json::Value& args);

// The drive's timeout when none is given: 10 s per 60 ticks, 10 to 300 s.
double drive_default_timeout(uint64_t ticks);

// Runs the drive; every answer is "200 OK" except a forwarding failure,
// which keeps its own status and body.
AgentAnswer run_drive_command(const EngineLink& link, const json::Value& args);

}  // namespace hv::engine
