/*
 * Connects the `start_playtest` hook to the function that starts the suite, and builds the hooks
 * object carrying that override.
 */
#include "play/playtest/playtest_hooks.h"

#include "play/playtest/playtest_command.h"

namespace hv::play {

std::optional<engine::GameAnswer> PlayCommandHooks::start_playtest(const Game& game, const json::Value& args) {
  return run_playtest_command(game, args);
}

std::unique_ptr<engine::SimHooks> make_play_command_hooks() { return std::make_unique<PlayCommandHooks>(); }

}  // namespace hv::play
