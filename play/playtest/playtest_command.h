#pragma once
// The `playtest` game command: the game's play-tests run on a thread of
// their own, each on a fresh headless load of the game, while the game keeps
// running; the request is answered with the suite's report when they end.

#include "engine/sim/sim_hooks.h"
#include "json/value/value.h"

namespace hv::play {

class Game;

// Starts the suite over the game's folder and answers later with its JSON
// report, or its error text. Refused in a player build and inside a
// play-test, for a malformed `tests`, and for a game without tests.
engine::GameAnswer run_playtest_command(const Game& game, const json::Value& args);

}  // namespace hv::play
