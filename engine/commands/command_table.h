#pragma once
// The engine's command vocabulary on the simulation thread: one row per
// command with its texts, argument shapes and rules (command_row.h) and the
// handler that runs it there. Help and info answer from the rows; the
// window's commands are the main thread's. The router's own rows (in
// engine/sim) and the agent channel's (in engine/agent) join these in the
// published order of the engine's command set.

#include <span>
#include <string_view>

#include "engine/commands/command_row.h"
#include "engine/commands/command_set.h"
#include "engine/commands/dispatch.h"

namespace hv::engine {

class Engine;

using EngineHandler = EngineCommandResult (*)(Engine& engine, const FrameInfo& frame, const json::Value& args);

struct EngineCommand {
  CommandRow row;
  EngineHandler run = nullptr;
};

// In their published order.
extern const std::span<const EngineCommand> ENGINE_COMMANDS;

}  // namespace hv::engine
