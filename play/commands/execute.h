#pragma once
// The game command executor: asked before the engine for every command that
// reaches the simulation thread. It runs the game's handler of a name (its
// own rows and its side of some engine rows); every other name goes on to
// the engine's handlers.

#include <memory>
#include <optional>
#include <string_view>

#include "engine/sim/sim_hooks.h"
#include "json/value/value.h"
#include "play/game/game.h"
#include "play/game/game_hooks.h"

namespace hv::play {

// The game's hooks with its commands: what the simulation thread of a real
// run is given.
class CommandHooks : public GameHooks {
 public:
  const engine::CommandSet& commands() const override;
  std::optional<engine::GameAnswer> run_game_command(engine::Engine& engine, engine::MainExchange& exchange,
                                                     std::string_view name, const json::Value& args) override;
  // The playtest command: the play-test runner builds on these commands, so
  // it supplies this from above (play/playtest's hooks). Nothing here: the
  // command is not available.
  virtual std::optional<engine::GameAnswer> start_playtest(const Game& game, const json::Value& args) {
    (void)game, (void)args;
    return std::nullopt;
  }
};

}  // namespace hv::play
