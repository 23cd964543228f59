#pragma once
// Handing one engine command from a connection thread to the simulation
// thread and waiting for its reply, with a time limit per command, while
// watching the script debugger: a game stopped at a breakpoint runs no
// commands, so the caller hears so at once instead of waiting in vain.

#include <chrono>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/agent/agent_answer.h"
#include "engine/agent/channel_commands.h"
#include "engine/commands/command_set.h"
#include "engine/sim/agent_request.h"
#include "engine/sim/debug_gate.h"
#include "json/value/value.h"
#include "platform/threads/channel.h"

namespace hv::engine {

using AgentClock = std::chrono::steady_clock;

// How long the drive and the wait sleep between two polls of the engine.
inline constexpr std::chrono::milliseconds kAgentPollPause{4};

// How long the channel's stated limits really last. Tests shorten them
// instead of waiting; the texts keep the stated numbers.
struct AgentTiming {
  double scale = 1.0;
  AgentClock::duration real(AgentClock::duration stated) const;
};

// What a connection needs to reach the game.
struct EngineLink {
  std::shared_ptr<Channel<AgentRequest>> requests;
  std::function<void()> wake;          // runs queued requests at once; may be empty
  std::shared_ptr<DebugGate> pause;    // where a stopped script waits
  AgentTiming timing;
  const CommandSet* commands = &engine_commands();  // the program's rows, for their time limits
};

// The reply object as the engine sent it, or a complete answer when the
// command could not run (paused, shutting down, late).
using Forwarded = std::expected<json::Value, AgentAnswer>;

// The limit of the command's row; 30 s for a name no row has.
std::chrono::seconds command_time_limit(const CommandSet& commands, std::string_view cmd);

// "200 OK" with {"error": "the game is paused at a breakpoint (file:line);
// send {"cmd":"debug","action":"continue"} first", "ok": false, "paused": true}.
AgentAnswer paused_at_breakpoint_reply(std::string_view file, uint32_t line);

// The paused answer while a script is stopped at a breakpoint.
std::optional<AgentAnswer> paused_answer(const DebugGate& gate);

// "504 Gateway Timeout" answers: the request was dropped unanswered, or
// its limit passed.
AgentAnswer unanswered_reply();
AgentAnswer late_reply(std::chrono::seconds limit);

// Sends `args` (the whole command object) as a checked request named `cmd`
// whose reply goes to `reply`, and wakes the simulation thread; nothing
// waits. The complete answer instead when it cannot go: the game is paused
// at a breakpoint, or the engine is shutting down.
std::expected<void, AgentAnswer> hand_to_engine(const EngineLink& link, std::string cmd, json::Value args,
                                                OneShotSender<json::Value> reply);

// Sends `args` (the whole command object) as a checked request named `cmd`
// and waits in 50 ms slices for the reply, the command's limit, or a stop at
// a breakpoint. A reply that comes after the caller gave up is dropped.
Forwarded forward_to_engine(const EngineLink& link, std::string cmd, json::Value args);

// The member `key` of a reply object; null when it has none.
inline json::Value member_or_null(const json::Value& object, std::string_view key) {
  const json::Value* v = object.is_object() ? object.find(key) : nullptr;
  return v ? *v : json::Value();
}

}  // namespace hv::engine
