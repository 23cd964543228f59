#pragma once
// The rows the simulation thread's router answers itself, with their
// handlers: screenshot and record, which the window or a recording answer
// later; profile, from the thread's own statistics; batch, which runs other
// rows; and debug, which whoever holds the debugger's gate answers.

#include <span>

#include "engine/commands/command_row.h"
#include "engine/commands/command_set.h"
#include "engine/sim/agent_request.h"

namespace hv::engine {

struct SimState;

// In their order; each says before which engine row help lists it.
extern const std::span<const CommandRow> ROUTER_COMMANDS;

// The engine's rows of the simulation thread and the router's: what a
// simulation thread without an agent channel knows.
const CommandSet& sim_commands();

// Runs the listed commands in order on one tick and answers with their
// results.
void run_batch(SimState& sim, AgentRequest request);

}  // namespace hv::engine
