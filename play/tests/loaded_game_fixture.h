#pragma once
// A game opened on an empty project of the test's own and loaded, as the
// simulation thread loads it before the first tick.

#include <optional>
#include <string>
#include <string_view>

#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/script_requests.h"
#include "play/tests/game_fixture.h"

namespace hv::play::testing {

// The value of `code` run in the game as its scripts run, as text (a
// string as it is, "nil", else JSON), or "error: <message>" without its
// place.
inline std::string eval_in_game(Game& game, World& world, std::string_view code) {
  Result<json::Value> r = eval_in_running_game(game, world.engine, world.exchange, code);
  if (!r) {
    std::string text = r.error().message;
    if (text.starts_with("[string ")) text = text.substr(text.find("]:") + 2), text = text.substr(text.find(": ") + 2);
    return "error: " + text.substr(0, text.find('\n'));
  }
  return r->is_string() ? std::string(r->as_string()) : r->is_null() ? "nil" : json::to_text(*r);
}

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
