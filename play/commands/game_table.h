#pragma once
// Layer 4 of play: the game command executor.
//
// The game's half of the command vocabulary: 55 rows of name, argument
// summary and description, listed after the engine's rows by help and info
// and published as tools by the MCP server.

#include <array>

#include "engine/commands/command_table.h"

namespace hv::play {

inline constexpr std::size_t kGameCommandCount = 55;
extern const std::array<engine::EngineCommandRow, kGameCommandCount> GAME_COMMANDS;

inline engine::CommandTable game_command_table() { return GAME_COMMANDS; }

}  // namespace hv::play
