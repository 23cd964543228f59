#pragma once
// The engine's command vocabulary: one row per command with its texts,
// argument shapes and rules (command_row.h) and the handler that runs it
// on the simulation thread. Rows answered elsewhere (help and batch by the
// router, wait and drive by the agent channel, the window's commands by the
// main thread) have no handler here.

#include <array>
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

inline constexpr std::size_t kEngineCommandCount = 51;
extern const std::array<EngineCommand, kEngineCommandCount> ENGINE_COMMANDS;

// The engine's rows alone, for a world without a game.
const CommandSet& engine_commands();

}  // namespace hv::engine
