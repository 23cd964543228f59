#pragma once
// The game's side of get, set and spawn (prefab links, entity scripts and
// the full entity description), and the stats and effect commands.

#include <optional>
#include <string>

#include "engine/commands/dispatch.h"
#include "json/value/value.h"
#include "play/game/game.h"

namespace hv::play {

// The result with `warning` set to the text when both are there and the
// result is an object; otherwise the result unchanged.
json::Value reply_with_warning(json::Value result, const std::optional<std::string>& warning);

engine::EngineCommandResult run_game_get_command(Game& game, engine::Engine& engine, const json::Value& args);
// The engine's list with the script each entity runs, as get gives it.
engine::EngineCommandResult run_game_list_command(Game& game, engine::Engine& engine, const json::Value& args);
// `prefab` a name links the entity (its fields laid under the arguments),
// null unlinks it; `script` null drops the entity's script state.
engine::EngineCommandResult run_game_set_command(Game& game, engine::Engine& engine, const json::Value& args);
// With `prefab`, the prefab's fields under the arguments; the new entity is
// not recorded as the prefab's instance.
engine::EngineCommandResult run_game_spawn_command(Game& game, engine::Engine& engine, const json::Value& args);

engine::EngineCommandResult run_stats_command(engine::Engine& engine, const json::Value& args);
// Puts on (`apply`) or takes off (`remove`) a timed effect.
engine::EngineCommandResult run_effect_command(engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
