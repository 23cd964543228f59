// The scripts' requests, served once a tick after the scripts in the order
// they were asked; a failure is reported and the next request still runs.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/script_requests.h"
#include "play/tests/game_fixture.h"
#include "play/tests/loaded_game_fixture.h"
#include "json/text/reader.h"
#include "platform/fs/files.h"

namespace hv::play {
namespace {

class ScriptRequests : public testing::LoadedGameTest {
 protected:
  void SetUp() override {
    LoadedGameTest::SetUp();
    game->script_host.recent_errors.clear();
  }
  void queue(std::vector<ScriptRequest> requests) { game->script_host.state->write()->requests = std::move(requests); }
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

// A script's path with a zero byte in it would be read only up to that byte:
// refused as a path outside the project before any file is read or written.
TEST_F(ScriptRequests, AZeroByteInAScriptsPathIsRefused) {
  using namespace std::string_literals;
  write("scenes/boss.json", R"({"entities": [{"name": "boss", "mesh": "cube"}]})");
  const std::size_t entities = world.engine.entities.size();
  auto r = eval_in_running_game(*game, world.engine, world.exchange,
                                "load_scene('scenes/boss.json\\0.txt') screenshot('game.json\\0.png')");
  ASSERT_TRUE(r) << r.error().message;
  const std::vector<std::string> expected = {
      "scenes/boss.json\0.txt: \"scenes/boss.json\\0.txt\" must be a path inside the project folder"s,
      "screenshot: \"game.json\\0.png\" must be a path inside the project folder"};
  EXPECT_EQ(std::vector<std::string>(game->script_host.recent_errors.begin(), game->script_host.recent_errors.end()),
            expected);
  EXPECT_EQ(world.engine.entities.size(), entities) << "the boss scene was not loaded";
  EXPECT_TRUE(world.exchange.screenshot_requests.empty());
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

TEST_F(ScriptRequests, SavesModelsSettingsAndBindingsInQueueOrder) {
  using K = ScriptRequest::Kind;
  write("input.json", R"({"actions": {"fire": ["mouse:left"]}})");
  game->load_project(world.engine, world.exchange);
  game->script_host.recent_errors.clear();
  world.engine.input.action_map.actions.erase("fire");
  world.exchange.window_changes.clear();
  ASSERT_TRUE(game->script_host.state->write()->settings.set("vsync", json::Value(false)));
  queue({{K::SaveGame, "slot1", json::Value::object()},
         {K::LoadGame, "slot1"},
         {K::MakeModel, "Bad Name!", *json::parse(R"([{"shape": "sphere"}])")},
         {K::MakeModel, "crate", *json::parse(R"([{"shape": "sphere"}])")},
         {K::ApplySetting, "vsync"},
         {K::ResetBindings, std::nullopt}});
  serve_script_requests(*game, world.engine, world.exchange);
  const auto& errors = game->script_host.recent_errors;
  // The save is written before the load that reads it.
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0], "make_model: give \"name\": letters, digits, _ or -");
  EXPECT_TRUE(std::filesystem::exists(game->save_store().folder() / "slot1.json"));
  EXPECT_TRUE(game->model_maps.files.contains("crate")) << "the model after the failing one was made";
  EXPECT_TRUE(std::filesystem::exists(project / "models" / "crate.json")) << "saved outside a player build";
  ASSERT_EQ(world.exchange.window_changes.size(), 1u);
  EXPECT_EQ(world.exchange.window_changes[0].vsync, std::optional<bool>(false));
  EXPECT_TRUE(world.engine.input.action_map.actions.contains("fire")) << "input.json read again";
}

TEST_F(ScriptRequests, APlayerBuildMakesAModelButSavesNothing) {
  game->player_mode = true;
  queue({{ScriptRequest::Kind::MakeModel, "crate", *json::parse(R"([{"shape": "sphere"}])")}});
  serve_script_requests(*game, world.engine, world.exchange);
  EXPECT_TRUE(game->script_host.recent_errors.empty()) << game->script_host.recent_errors[0];
  EXPECT_TRUE(game->model_maps.files.contains("crate"));
  EXPECT_FALSE(std::filesystem::exists(project / "models" / "crate.json"));
}

TEST_F(ScriptRequests, PurchasePromptChecksInOrder) {
  using Clock = std::chrono::steady_clock;
  const auto item = [](std::string id, bool owned, bool on_sale) {
    ShopItem i;
    i.id = std::move(id);
    i.name = "Hat";
    i.price = 50;
    i.owned = owned;
    i.on_sale = on_sale;
    return i;
  };
  const auto signed_in = [](Game& g) {
    g.platform = PlatformClient{make_channel<PlatformRequest>().first, {}};
  };
  const auto shop = [&](Game& g) {
    signed_in(g);
    g.script_host.state->write()->shop_items =
        std::vector<ShopItem>{item("hat", false, true), item("cape", true, true), item("old", false, false)};
  };
  struct Case {
    std::string id;
    std::function<void(Game&)> setup;
    std::string result, message;
  };
  const std::vector<Case> cases = {
      {"hat", [](Game&) {}, "unavailable", "purchases need a signed-in player in Halvern Rire"},
      {"hat",
       [&](Game& g) {
         shop(g);
         g.purchase_prompt = PurchasePrompt{};
       },
       "failed", "another purchase prompt is open"},
      {"hat",
       [&](Game& g) {
         shop(g);
         g.last_prompt_closed = Clock::now() - std::chrono::seconds(1);
       },
       "failed", "too soon after the last prompt closed"},
      {"hat", signed_in, "unavailable", "the shop has not loaded yet"},
      {"sword", shop, "unavailable", "no such item in this game's shop"},
      {"cape", shop, "owned", "already owned"},
      {"old", shop, "unavailable", "not for sale"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    Game g(project);
    c.setup(g);
    const std::optional<PurchasePrompt> before = g.purchase_prompt;
    g.script_host.state->write()->requests = {{ScriptRequest::Kind::PurchasePrompt, c.id}};
    serve_script_requests(g, world.engine, world.exchange);
    const std::vector<json::Value> events = g.script_host.state->read()->purchase_events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].find("id")->as_string(), c.id);
    EXPECT_EQ(events[0].find("result")->as_string(), c.result);
    EXPECT_EQ(events[0].find("message")->as_string(), c.message);
    EXPECT_EQ(g.purchase_prompt, before) << "a refused prompt opens nothing";
  }

  // Every check passes: the prompt opens on the item, no event yet.
  Game g(project);
  shop(g);
  g.last_prompt_closed = Clock::now() - std::chrono::seconds(4);
  g.script_host.state->write()->requests = {{ScriptRequest::Kind::PurchasePrompt, "hat"}};
  serve_script_requests(g, world.engine, world.exchange);
  EXPECT_TRUE(g.script_host.state->read()->purchase_events.empty());
  ASSERT_TRUE(g.purchase_prompt);
  EXPECT_EQ(g.purchase_prompt->id, "hat");
  EXPECT_EQ(g.purchase_prompt->name, "Hat");
  EXPECT_EQ(g.purchase_prompt->price, 50);
}

TEST_F(ScriptRequests, SettingsAreWrittenAtMostFourTimesASecondAndTheLastChangeIsWritten) {
  using namespace std::chrono_literals;
  const std::filesystem::path file = root_ / "config" / "settings.json";
  const auto set_and_save = [&](int value, std::chrono::steady_clock::time_point at) {
    ASSERT_TRUE(game->script_host.state->write()->settings.set("score", json::Value(value)));
    save_changed_settings(*game, at);
  };
  const auto on_disk = [&] { return read_file(file).value_or(""); };
  game->script_host.state->write()->settings.path = file;
  const auto t0 = std::chrono::steady_clock::now();
  set_and_save(1, t0);
  EXPECT_NE(on_disk().find("\"score\": 1"), std::string::npos) << on_disk();
  set_and_save(2, t0 + 100ms);
  set_and_save(3, t0 + 200ms);
  EXPECT_NE(on_disk().find("\"score\": 1"), std::string::npos) << "no write within a quarter second";
  EXPECT_TRUE(game->script_host.state->read()->settings.dirty) << "the change waits, still marked";
  save_changed_settings(*game, t0 + 250ms);
  EXPECT_NE(on_disk().find("\"score\": 3"), std::string::npos) << on_disk();
  EXPECT_FALSE(game->script_host.state->read()->settings.dirty);
  EXPECT_TRUE(game->script_host.recent_errors.empty());

  // A file that cannot be written is reported with its prefix.
  game->script_host.state->write()->settings.path = project / "game.json" / "settings.json";
  set_and_save(4, t0 + 1s);
  ASSERT_EQ(game->script_host.recent_errors.size(), 1u);
  EXPECT_EQ(game->script_host.recent_errors[0].substr(0, 10), "settings: ") << game->script_host.recent_errors[0];
}

}  // namespace
}  // namespace hv::play
