#pragma once
// The arms of the code tools: eval, check_script and read_file, with their
// argument checks.

#include "engine/commands/dispatch.h"
#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"
#include "play/game/game.h"

namespace hv::play {

engine::EngineCommandResult run_eval_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                             const json::Value& args);
engine::EngineCommandResult run_check_script_command(Game& game, const json::Value& args);
engine::EngineCommandResult run_read_file_command(const Game& game, const json::Value& args);

}  // namespace hv::play
