#include "play/commands/execute.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/game_ui/ui_command.h"
#include "play/commands/code_commands.h"
#include "play/commands/entity_commands.h"
#include "play/commands/file_edit_commands.h"
#include "play/commands/file_listing.h"
#include "play/commands/file_writes.h"
#include "play/commands/game_table.h"
#include "play/commands/notes_command.h"
#include "play/commands/scene_commands.h"
#include "play/commands/sound_commands.h"
#include "play/commands/state_commands.h"

namespace hv::play {

using engine::EngineCommandResult;
using engine::GameAnswer;

namespace {

GameAnswer answer(EngineCommandResult result) { return GameAnswer{std::move(result), std::nullopt}; }

GameAnswer answer(Result<json::Value> result) {
  return answer(result ? EngineCommandResult::reply(std::move(*result))
                       : EngineCommandResult::failed(std::move(result.error().message)));
}

GameAnswer not_built(std::string_view name) {
  return answer(EngineCommandResult::failed(std::string(name) + " is not available in this build yet"));
}

// The engine commands whose game side is not built yet: the engine's own
// handlers answer them meanwhile.
bool engine_answers_for_now(std::string_view name) { return name == "texture" || name == "material"; }

bool is_game_command(std::string_view name) {
  for (const engine::EngineCommandRow& row : GAME_COMMANDS)
    if (row.name == name) return true;
  return false;
}

}  // namespace

std::optional<GameAnswer> execute_play_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                               std::string_view name, const json::Value& args) {
  // No game name is shorter than 2 bytes or longer than 25.
  if (name.size() < 2 || name.size() > 25) return std::nullopt;
  if (name == "clear") {
    // The game's part first; the engine's clear then answers.
    clear_game_cells(game);
    return std::nullopt;
  }
  if (engine_answers_for_now(name)) return std::nullopt;
  if (name == "get") return answer(run_game_get_command(game, engine, args));
  if (name == "set") return answer(run_game_set_command(game, engine, args));
  if (name == "spawn") return answer(run_game_spawn_command(game, engine, args));
  if (name == "stats") return answer(run_stats_command(engine, args));
  if (name == "effect") return answer(run_effect_command(engine, args));
  if (name == "cells") return answer(run_game_cells_command(game, engine, args));
  if (name == "load_scene") return answer(run_load_scene_command(game, engine, args));
  if (name == "errors") return answer(run_errors_command(game, args));
  if (name == "log") return answer(run_log_command(game, args));
  if (name == "eval") return answer(run_eval_command(game, engine, exchange, args));
  if (name == "check_script") return answer(run_check_script_command(game, args));
  if (name == "read_file") return answer(run_read_file_command(game, args));
  if (name == "model") return answer(run_model_command(game, engine, args));
  if (name == "files") return answer(EngineCommandResult::reply(run_files_command(game.folder)));
  if (name == "search") return answer(run_search_command(game.folder, args));
  if (name == "project") return answer(run_project_command(game, engine));
  if (name == "reload") return answer(run_reload_command(game, engine, exchange));
  if (name == "delete_file") return answer(run_delete_file_command(game, engine, exchange, args));
  if (name == "write_file") return answer(run_write_file_command(game, engine, exchange, args));
  if (name == "edit_file") return answer(run_edit_file_command(game, engine, exchange, args));
  if (name == "rename_file") return answer(run_rename_file_command(game, engine, exchange, args));
  if (name == "script") return answer(run_script_command(game, args));
  if (name == "notes") return answer(run_notes_command(game.folder, args));
  if (name == "ui") return answer(engine::run_ui_command(engine.ui, args));
  if (name == "sound") return answer(run_sound_command(game, engine, args));
  if (name == "generate_sound") return answer(run_generate_sound_command(game, engine, args));
  if (name == "generate_music") return answer(run_generate_music_command(game, engine, args));
  if (name == "api") {
    const json::Value* filter = args.is_object() ? args.find("filter") : nullptr;
    return answer(run_api_command(filter));
  }
  if (is_game_command(name)) return not_built(name);
  return std::nullopt;
}

engine::CommandTable CommandHooks::game_table() const { return game_command_table(); }

std::optional<GameAnswer> CommandHooks::run_game_command(engine::Engine& engine, engine::MainExchange& exchange,
                                                         std::string_view name, const json::Value& args) {
  if (!game) return std::nullopt;
  if (name == "playtest")
    if (std::optional<GameAnswer> started = start_playtest(*game, args)) return started;
  return execute_play_command(*game, engine, exchange, name, args);
}

std::unique_ptr<engine::SimHooks> make_command_hooks() { return std::make_unique<CommandHooks>(); }

}  // namespace hv::play
