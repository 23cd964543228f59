#pragma once
// The save commands: save_game, load_game, saves, delete_save, and the
// editor's autosave of the current scene.

#include <string>
#include <string_view>

#include "engine/commands/dispatch.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/game/game.h"

namespace hv::play {

Result<json::Value> run_save_game_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_load_game_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_saves_command(const Game& game);
Result<json::Value> run_delete_save_command(const Game& game, const json::Value& args);
// Where the editor's autosave of the scene at `scene_path` lies, relative to
// the project: .halvern/autosave/<scene path>.
std::string autosave_relative_path(std::string_view scene_path);

Result<json::Value> run_autosave_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
