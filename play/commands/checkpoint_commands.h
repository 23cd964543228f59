#pragma once
// The project's time machine: checkpoint (save, list, drop), rollback to
// one, and the backups of single files with restore.

#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/game/game.h"

namespace hv::engine {
struct MainExchange;
}

namespace hv::play {

Result<json::Value> run_checkpoint_command(Game& game, const engine::Engine& engine, const json::Value& args);
Result<json::Value> run_rollback_command(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                         const json::Value& args);
Result<json::Value> run_backups_command(const Game& game, const json::Value& args);
Result<json::Value> run_restore_command(const Game& game, const json::Value& args);

}  // namespace hv::play
