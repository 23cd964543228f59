#pragma once
// The save commands: save_game, load_game, saves, delete_save, and the
// editor's autosave of the current scene.

#include "engine/commands/dispatch.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/game/game.h"
#include "play/game/kept_edits.h"

namespace hv::play {

Result<json::Value> run_save_game_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_load_game_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_saves_command(const Game& game);
Result<json::Value> run_delete_save_command(const Game& game, const json::Value& args);
Result<json::Value> run_autosave_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
