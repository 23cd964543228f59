// The scripts' requests, served once a tick after the scripts in the order
// they were asked; a failure is reported and the next request still runs.

#include <gtest/gtest.h>

#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/script_requests.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using testing::ProjectTest;

class ScriptRequests : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
    game->script_host.recent_errors.clear();
  }
  void queue(std::vector<ScriptRequest> requests) { game->script_host.state->write()->requests = std::move(requests); }
  testing::World world;
  std::optional<Game> game;
};

TEST_F(ScriptRequests, ServedInOrderAFailureDoesNotStopTheNext) {
  using K = ScriptRequest::Kind;
  queue({{K::Screenshot, "../outside.png"}, {K::Quit, std::nullopt}, {K::Screenshot, "shots/a.png"}});
  serve_script_requests(*game, world.engine, world.exchange);
  EXPECT_TRUE(world.engine.quit_requested) << "quit after the refused screenshot";
  ASSERT_EQ(game->script_host.recent_errors.size(), 2u);
  EXPECT_EQ(game->script_host.recent_errors[0].substr(0, 12), "screenshot: ");
  EXPECT_NE(game->script_host.recent_errors[0].find("must be a path inside the project folder"), std::string::npos)
      << game->script_host.recent_errors[0];
  EXPECT_EQ(game->script_host.recent_errors[1], "screenshot: at most one screenshot a second")
      << "the refused path used its slot";
  EXPECT_TRUE(world.exchange.screenshot_requests.empty());
  EXPECT_TRUE(game->script_host.state->read()->requests.empty());

  game->screenshot_quota.last.reset();
  world.engine.tick = 42;
  queue({{K::Screenshot, std::nullopt}});
  serve_script_requests(*game, world.engine, world.exchange);
  ASSERT_EQ(world.exchange.screenshot_requests.size(), 1u);
  EXPECT_TRUE(world.exchange.screenshot_requests[0].path.ends_with("shot-42.png"));
}

TEST_F(ScriptRequests, EvalServesWhatItQueuedBeforeTheReplyEvenWhenItFails) {
  auto r = eval_in_running_game(*game, world.engine, world.exchange, "quit() error('after quit')");
  ASSERT_FALSE(r);
  EXPECT_TRUE(world.engine.quit_requested);
  EXPECT_TRUE(game->script_host.state->read()->requests.empty());
  auto ok = eval_in_running_game(*game, world.engine, world.exchange, "2 * 21");
  ASSERT_TRUE(ok) << ok.error().message;
  EXPECT_EQ(ok->as_double(), 42);
}

}  // namespace
}  // namespace hv::play
