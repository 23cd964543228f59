#pragma once
// The game's hooks with every game command, playtest included: what the
// simulation thread of a real run is given, and what a play-test's own
// headless game builds on.

#include <memory>
#include <optional>

#include "play/commands/execute.h"

namespace hv::play {

class PlayCommandHooks : public CommandHooks {
 public:
  // Runs the game's play-tests on their own thread; the reply comes later.
  std::optional<engine::GameAnswer> start_playtest(const Game& game, const json::Value& args) override;
};

std::unique_ptr<engine::SimHooks> make_play_command_hooks();

}  // namespace hv::play
