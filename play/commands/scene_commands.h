#pragma once
// The commands that replace the world and drive cell streaming: load_scene
// and cells.

#include <cstdint>
#include <string>
#include <vector>

#include "engine/commands/dispatch.h"
#include "json/value/value.h"
#include "play/game/game.h"

namespace hv::play {

// Where the host's error counts stood before an operation.
struct ErrorMark {
  uint64_t reported = 0;
  uint64_t kept = 0;
};
ErrorMark mark_errors(const ScriptHost& host);

// The texts reported since the mark, oldest first. Told by the host's
// counts, not by the ring's length, so a full ring or a text that repeats
// the newest one (counted, but not kept again) still shows.
std::vector<std::string> errors_since(const ScriptHost& host, ErrorMark mark);

// Replaces the world with the scene at `path`, keeping the game script's
// state: {"scene", "entities"}, or the load's own error texts joined by
// line feeds.
engine::EngineCommandResult run_load_scene_command(Game& game, engine::Engine& engine, const json::Value& args);

// The cells command on the game's streaming record.
engine::EngineCommandResult run_game_cells_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
