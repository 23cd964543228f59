#pragma once
// Layer 4 of play: the `prefab` command. Lists the prefabs with their live
// instance counts, makes a prefab from an entity, copies an instance's
// overrides into its prefab, drops them, or forgets an entity's prefab.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

Result<json::Value> run_prefab_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
