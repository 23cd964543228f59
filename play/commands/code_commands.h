#pragma once
// The arms of the code tools: eval, check_script and read_file, with their
// argument checks, and model, which the model builder answers.

#include "engine/commands/dispatch.h"
#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"
#include "play/game/game.h"

namespace hv::play {

engine::EngineCommandResult run_eval_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                             const json::Value& args);
engine::EngineCommandResult run_check_script_command(Game& game, const json::Value& args);
engine::EngineCommandResult run_read_file_command(const Game& game, const json::Value& args);
// Makes or replaces a model from the request as make_model does; entities
// that use the name change shape at once.
engine::EngineCommandResult run_model_command(Game& game, engine::Engine& engine, const json::Value& args);

}  // namespace hv::play
