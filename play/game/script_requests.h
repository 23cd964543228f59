#pragma once
// What scripts asked of the game during a tick (a scene load, a save or
// load, a screenshot, a model, quitting, a setting or the bindings, a
// purchase prompt, a sequence to play, skip or stop), served after the
// scripts ran and the world came back, in the order it was asked; a failure
// is reported and the next request served.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>

#include <string_view>

#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {
class Engine;
struct MainExchange;
}  // namespace hv::engine

namespace hv::play {

class Game;

inline constexpr uint32_t kScreenshotsPerRun = 200;
// The settings file is written at most once in this time.
inline constexpr std::chrono::milliseconds kSettingsSaveGap{250};
// A purchase prompt opens only this long after the last one closed.
inline constexpr std::chrono::seconds kPromptGap{3};

// The screenshots scripts took this run: at most 200, one a second.
struct ScreenshotQuota {
  uint32_t taken = 0;
  std::optional<std::chrono::steady_clock::time_point> last;
  // Takes a slot at `now`, or says why not.
  Status take(std::chrono::steady_clock::time_point now);
};

// Empties the script state's queue and serves it; requests queued while
// these are served wait for the next call.
void serve_script_requests(Game& game, engine::Engine& engine, engine::MainExchange& exchange);

// Writes the player's settings when a script changed them and the last
// write is at least kSettingsSaveGap before `now`; "settings: <error>" on failure.
void save_changed_settings(Game& game, std::chrono::steady_clock::time_point now);

// Makes or replaces a model in the game (make_model) with the game's models
// and folder, keeping the watch snapshot current for what it saves.
Result<json::Value> make_game_model(Game& game, engine::Engine& engine, const json::Value& request);

// Script code run on the live game as a command runs it: the sequences
// published to the scripts first, then `run` (which lends itself the world),
// then the requests the code queued served, also when it failed.
Result<json::Value> run_code_in_running_game(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                             const std::function<Result<json::Value>()>& run);

// The `eval` command's work: the code run on the lent world (eval_with_world),
// then the requests it queued served before the reply, also when it failed.
Result<json::Value> eval_in_running_game(Game& game, engine::Engine& engine, engine::MainExchange& exchange,
                                         std::string_view code);

}  // namespace hv::play
