#pragma once
// The engine command `debug`: sets breakpoints, ends a stop with an action
// and reports the debugger's state. Runs on any thread that holds the gate
// (the simulation thread through the command routing, the agent channel on
// its connection thread while the game is stopped).

#include "engine/sim/debug_gate.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

// `args` may hold `break` (a list of {file, line}; replaces every
// breakpoint) and `action` ("continue", "over", "into", "out"); `cmd` is
// ignored. Nothing changes when `break` is refused; breakpoints stored stay
// stored when the action then fails. The reply is the state after it all.
Result<json::Value> set_breakpoints(DebugGate& gate, const json::Value& args);

// {breakpoints, paused, file, line, reason?, stack, locals}.
json::Value debug_state_reply(const DebugGate& gate);

}  // namespace hv::engine
