#pragma once
// The simulation thread's way to the game: it opens the project, loads it,
// runs the game's share of each tick and polls the files while paused.

#include <memory>
#include <optional>

#include "engine/sim/sim_hooks.h"
#include "play/game/game.h"

namespace hv::play {

class GameHooks : public engine::SimHooks {
 public:
  void open_game(const engine::SimStart& start) override;
  void load_game(engine::Engine& engine, engine::MainExchange& exchange) override;
  void game_tick(engine::Engine& engine, engine::MainExchange& exchange) override;
  bool watches_files() const override;
  void poll_file_changes(engine::Engine& engine, engine::MainExchange& exchange) override;
  void begin_play(engine::Engine& engine) override;
  void end_play(engine::Engine& engine, engine::MainExchange& exchange) override;
  void set_crash_report_folder(const std::string& folder) override;
  void note_recent_event(std::string_view kind, std::string_view text) override;

  // The game, once open_game ran.
  std::optional<Game> game;
};

}  // namespace hv::play
