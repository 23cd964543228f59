#pragma once
// The commands of the game's story: `lang` (the languages, and switching
// the current one), `dialogue` (the dialogue player), `quest` (the quest
// log) and `inventory` (the item containers). Each does what the matching
// script functions do, on the same state, and answers the state that
// results, so an agent can act and check in one call.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

Result<json::Value> run_lang_command(engine::Engine& engine, const json::Value& args);
Result<json::Value> run_dialogue_command(Game& game, engine::Engine& engine, const json::Value& args);
Result<json::Value> run_quest_command(Game& game, const engine::Engine& engine, const json::Value& args);
Result<json::Value> run_inventory_command(Game& game, const json::Value& args);

}  // namespace hv::play
