#pragma once
// The room a player's run joins, from its flags: --no-join joins none,
// --game-id <id> joins that game's room when the id is one, anything else
// the game's own room. Both the windowed and the windowless run hand it to
// the simulation thread.

#include "engine/sim/sim_start.h"
#include "play/entry/args.h"

namespace hv::play {

// Outside player mode: None. A refused --game-id is said on standard error.
engine::JoinChoice join_choice(Args flags, bool player);

}  // namespace hv::play
