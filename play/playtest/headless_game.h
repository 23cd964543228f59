#pragma once
// The real game under a play-test: the project opened fresh from disk into a
// game of its own, beside an engine and a simulation state of its own, run
// without a window or a simulation thread on a simulated 60 Hz clock. Its
// start pass and ticks are the simulation thread's own (engine/sim), so a
// test ticks exactly what a running game ticks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/result.h"
#include "play/playtest/headless_sim.h"
#include "play/playtest/playtest_result.h"
#include "play/playtest/test_file.h"

namespace hv::engine {
class Engine;
struct SimState;
struct MainExchange;
}  // namespace hv::engine

namespace hv::play {

class Game;

class HeadlessGame final : public HeadlessSim {
 public:
  // Opens the project in `folder` as players get it, its saves in
  // `save_folder`, runs the start pass and waits for the terrain. The error
  // is the project's opening error.
  static Result<std::unique_ptr<HeadlessGame>> open(const std::filesystem::path& folder,
                                                    const std::filesystem::path& save_folder);
  ~HeadlessGame() override;

  std::optional<json::Value> run_command(std::string_view name, const json::Value& command) override;
  void tick(std::uint64_t tick) override;
  bool quit() const override;
  std::uint64_t script_error_count() const override;
  std::vector<std::string> game_errors() const override;
  std::vector<std::string> engine_errors() const override;

  Game& game();
  engine::Engine& engine();
  engine::MainExchange& exchange();

 private:
  HeadlessGame();
  // Answers what the simulation handed to a window (there is none) and drops
  // the rest.
  void drain_messages();

  std::unique_ptr<engine::SimState> sim_;
  Game* game_ = nullptr;
};

// One play-test of the game in `folder` over a HeadlessGame, its save
// folder in the system's temporary folder.
PlaytestResult run_headless_playtest(const std::filesystem::path& folder, const std::string& name);

}  // namespace hv::play
