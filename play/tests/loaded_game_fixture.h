#pragma once
// A game opened on an empty project of the test's own and loaded, as the
// simulation thread loads it before the first tick.

#include <optional>

#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/tests/game_fixture.h"

namespace hv::play::testing {

class LoadedGameTest : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
  }

  World world;
  std::optional<Game> game;
};

}  // namespace hv::play::testing
