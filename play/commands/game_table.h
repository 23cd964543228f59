#pragma once
// Layer 4 of play: the game command executor.
//
// The game's half of the command vocabulary: its rows, listed after the
// engine's rows by help and info and published as tools by the MCP server,
// each with the handler that runs it against the game. A few engine
// commands get a game handler too (get, set, spawn and clear reach prefabs,
// scripts and cells; texture and material save into the project).

#include <optional>
#include <span>
#include <string_view>

#include "engine/commands/command_row.h"
#include "engine/commands/command_set.h"
#include "engine/sim/sim_hooks.h"
#include "json/value/value.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;
class CommandHooks;

// What a game command runs with.
struct GameCall {
  Game& game;
  engine::Engine& engine;
  engine::MainExchange& exchange;
  CommandHooks& hooks;
};

// Nothing makes the engine's handler answer instead (clear, after the
// game's part of it).
using GameHandler = std::optional<engine::GameAnswer> (*)(GameCall& call, const json::Value& args);

struct GameCommand {
  engine::CommandRow row;
  GameHandler run = nullptr;  // null: "<name> is not available in this build yet"
};

// In their published order.
extern const std::span<const GameCommand> GAME_COMMANDS;

// The game's handlers of engine rows.
struct GameSideOfEngineCommand {
  std::string_view name;
  GameHandler run;
};
extern const std::span<const GameSideOfEngineCommand> GAME_SIDES_OF_ENGINE_COMMANDS;

// The engine's rows, then the game's: every command of halvern-play.
const engine::CommandSet& game_commands();

// The game's handler of a name, engine rows' game sides included; null when
// the game has none.
GameHandler find_game_handler(std::string_view name);

}  // namespace hv::play
