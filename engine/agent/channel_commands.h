#pragma once
// The rows the agent channel's connection threads answer, with their
// handlers (wait and drive, which take their time), and the engine's whole
// command set: the simulation thread's rows, the router's and these, in
// their published order.

#include <span>

#include "engine/commands/command_row.h"
#include "engine/commands/command_set.h"

namespace hv::engine {

// In their order; each says before which row help lists it.
extern const std::span<const CommandRow> CHANNEL_COMMANDS;

// Every engine command, for a world without a game.
const CommandSet& engine_commands();

}  // namespace hv::engine
