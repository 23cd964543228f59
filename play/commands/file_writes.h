#pragma once
// The commands that change project files: each change is checked first,
// keeps the version it replaces and is followed by the game's reload.

#include <string>
#include <string_view>

#include "engine/commands/dispatch.h"
#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"
#include "platform/core/result.h"
#include "play/game/game.h"

namespace hv::play {

// ".halvern" or anything below it, ASCII letters in any case: the tool
// folder, never written, deleted or renamed by a command.
bool is_engine_data_path(std::string_view path);

// (normalised path, full path) of a file a command may delete or rename:
// not game.json in any case, not engine data.
Result<std::pair<std::string, std::filesystem::path>> check_deletable_path(const std::filesystem::path& folder,
                                                                          std::string_view path);

engine::EngineCommandResult run_delete_file_command(Game& game, engine::Engine& engine,
                                                    engine::MainExchange& exchange, const json::Value& args);

}  // namespace hv::play
