#pragma once
// The commands that read and reset the game's state: errors, log, project,
// reload, api, and the game's part of clear.

#include <optional>

#include "engine/commands/dispatch.h"
#include "json/value/value.h"
#include "play/game/game.h"

namespace hv::play {

engine::EngineCommandResult run_errors_command(Game& game, const json::Value& args);
engine::EngineCommandResult run_log_command(Game& game, const json::Value& args);
engine::EngineCommandResult run_project_command(Game& game, engine::Engine& engine);
engine::EngineCommandResult run_reload_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange);
engine::EngineCommandResult run_api_command(const json::Value* filter);
// Empties the cell streaming (its settings kept) and stops it until a
// scene loads; the engine's clear then removes the entities.
void clear_game_cells(Game& game);

}  // namespace hv::play
