#pragma once
// Layer 4 of play: the commands that drive cutscenes and simulated VR the
// way a player's game would see them: `sequence` and `vr`.

#include "engine/sim/sim_hooks.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
struct MainExchange;
}  // namespace hv::engine

namespace hv::play {

class Game;

// play, seek, skip and stop in that order, each only when asked; the first
// failure ends the command with what the earlier parts did kept. Answers
// every sequence with its length, the playing one with its time, and the
// events scripts are still to see.
Result<json::Value> run_sequence_command(Game& game, engine::Engine& engine, const json::Value& args);

// Checks every argument against a copy of the VR simulation, stores it only
// when all passed, and answers the head and hands as scripts see them.
Result<json::Value> run_vr_command(Game& game, engine::Engine& engine, const engine::MainExchange& exchange,
                                   const json::Value& args);

}  // namespace hv::play
