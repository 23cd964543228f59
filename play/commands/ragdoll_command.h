#pragma once
// Layer 4 of play: the `ragdoll` command. Lists the game's ragdolls with
// their part and joint counts and, given `spawn`, makes one in the world.

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

class Game;

// {"ragdolls": [{name, parts, joints}...], "spawned": {part: id} or null}.
Result<json::Value> run_ragdoll_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
