/*
 * Finds the game's handler for a command name and calls it with the game, engine and exchange;
 * without a game or a handler it returns nothing and the command goes on.
 */
#include "play/commands/execute.h"

#include "play/commands/game_table.h"

namespace hv::play {

const engine::CommandSet& CommandHooks::commands() const { return game_commands(); }

std::optional<engine::GameAnswer> CommandHooks::run_game_command(engine::Engine& engine, engine::MainExchange& exchange,
                                                                 std::string_view name, const json::Value& args) {
  if (!game) return std::nullopt;
  const GameHandler run = find_game_handler(name);
  if (!run) return std::nullopt;
  GameCall call{*game, engine, exchange, *this};
  return run(call, args);
}

}  // namespace hv::play
