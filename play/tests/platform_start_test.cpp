// The game's start step against the fake platform: who joins, the token,
// the worker's first answers before the first tick, the join's failure, the
// room session and the relay hand-off.

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/net/net_session.h"
#include "play/cloud/session_start.h"
#include "project/session/session_file.h"
#include "play/game/opening.h"
#include "play/tests/cloud_fixture.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::FakeHttpServer;
using testing::FakeReply;
using testing::reply;
using testing::ScopedEnv;
using testing::SeenRequest;

class PlatformStart : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
  }
  // A player's game of the folder `name` beside the project, joining.
  Game& player_game(std::string name = "My-Game") {
    const fs::path folder = project.parent_path() / name;
    fs::create_directories(folder / "scenes");
    EXPECT_TRUE(write_file_atomic(folder / "game.json", "{}"));
    EXPECT_TRUE(write_file_atomic(folder / "scenes/main.json", "{}"));
    game.emplace(std::move(*open_project(folder)));
    game->player_mode = true;
    game->join_allowed = true;
    game->saves_folder = project.parent_path() / "saves";
    game->script_host.state->write()->saves = SaveStore(game_saves_dir(*game));
    game->platform_times = testing::short_times();
    return *game;
  }
  std::vector<std::string> targets() {
    std::vector<std::string> out;
    for (const SeenRequest& r : server.requests()) out.push_back(r.method + " " + r.target);
    return out;
  }
  std::optional<SeenRequest> request_to(std::string_view target) {
    for (const SeenRequest& r : server.requests())
      if (r.target == target) return r;
    return std::nullopt;
  }
  // The platform as a signed-in player's start meets it.
  void serve_platform(FakeReply join) {
    server.respond_with([join](const SeenRequest& r) {
      if (r.target == "/v1/join") return join;
      if (r.target == "/v1/games/my-game/saves")
        return reply(200, R"({"saves":[{"slot":"s1","version":3,"updated_at":"2024-05-01T10:00:00Z"}]})");
      if (r.target == "/v1/games/my-game/saves/s1") return reply(200, R"({"data":{"level":2},"version":3})");
      if (r.target == "/v1/me") return reply(200, R"({"avatar":{"preset":"p","body":"b","accent":"a"}})");
      if (r.target == "/v1/games/my-game/items")
        return reply(200, R"({"items":[{"id":"hat","kind":"k","name":"Hat","price":5}]})");
      if (r.target == "/v1/me/davedi") return reply(200, R"({"spendable":-2})");
      if (r.target == "/v1/chat/server") return reply(200, R"({"messages":[]})");
      if (r.target == "/v1/events") {
        FakeReply stream = reply(200, ": open\n\n", "text/event-stream");
        stream.hang = true;
        stream.missing = 100;
        return stream;
      }
      return reply(200, "{}");
    });
  }

  FakeHttpServer server;
  ScopedEnv platform_env{"HALVERN_PLAY_PLATFORM", server.url() + "/"};
  testing::World world;
  std::optional<Game> game;
};

const char* kTicket = R"({"server_id":"room-1","addr":"relay.example.invalid:7777","ticket":"tk"})";

TEST(PlatformStartParts, GameIdsAndTheTokenVariable) {
  EXPECT_EQ(room_game_id("/x/My-Game", std::nullopt), "my-game");
  EXPECT_EQ(room_game_id("/x/Été", std::nullopt), "Été");
  EXPECT_EQ(room_game_id("/x/My-Game/", std::nullopt), "my-game");
  EXPECT_EQ(room_game_id("/", std::nullopt), "game");
  EXPECT_EQ(room_game_id("/x/My-Game", std::string("Given_ID")), "Given_ID");
  {
    ScopedEnv token("HALVERN_PLAY_TOKEN", "  tok \t");
    EXPECT_EQ(token_from_environment(), std::optional<std::string>("tok"));
  }
  for (std::optional<std::string> blank : {std::optional<std::string>("   "), std::optional<std::string>(""),
                                           std::optional<std::string>("\xff"), std::optional<std::string>()}) {
    ScopedEnv token("HALVERN_PLAY_TOKEN", blank);
    EXPECT_FALSE(token_from_environment());
  }
}

TEST_F(PlatformStart, WithoutJoinNothingIsAsked) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", "tok");
  Game& g = player_game();
  g.join_allowed = false;
  g.pump_platform(world.engine, world.exchange);
  EXPECT_EQ(world.engine.screenshots_dir, (g.folder / "screenshots").string());
  EXPECT_FALSE(g.platform);
  EXPECT_FALSE(g.presence);
  game.reset();
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(PlatformStart, AGuestJoinsWithoutWorkerChatOrPresence) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", "   ");
  serve_platform(reply(200, kTicket));
  Game& g = player_game();
  g.pump_platform(world.engine, world.exchange);
  EXPECT_EQ(targets(), std::vector<std::string>{"POST /v1/join"});
  const SeenRequest join = *request_to("/v1/join");
  EXPECT_FALSE(join.has_header("Authorization"));
  EXPECT_EQ(join.body, R"({"game":"my-game"})");
  EXPECT_FALSE(g.platform);
  EXPECT_FALSE(g.presence);
  EXPECT_FALSE(world.exchange.ui.room_chat_available);
  // The ticket's address is allowed in both policies and the relay opens.
  EXPECT_EQ(world.engine.net.policy.servers, std::vector<std::string>{"relay.example.invalid:7777"});
  EXPECT_EQ(g.script_host.state->read()->net_policy.servers, std::vector<std::string>{"relay.example.invalid:7777"});
  EXPECT_TRUE(world.engine.net.client);
  EXPECT_TRUE(g.script_host.error_log.empty());
  game.reset();
  EXPECT_EQ(server.requests().size(), 1u);  // a guest's end posts no presence
}

TEST_F(PlatformStart, ASignedInPlayerGetsSavesBeforeTheFirstTickChatAndPresence) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", " tok ");
  serve_platform(reply(200, kTicket));
  Game& g = player_game();
  g.pump_platform(world.engine, world.exchange);
  // The newer cloud copy is in place, and said, before any tick.
  EXPECT_EQ(*read_file(project.parent_path() / "saves/s1.json"), "{\n  \"level\": 2\n}");
  EXPECT_EQ(g.script_host.state->read()->printed_lines.back(), "cloud save s1: newer copy downloaded");
  ASSERT_TRUE(g.platform);
  ASSERT_TRUE(g.presence);
  EXPECT_TRUE(world.exchange.ui.room_chat_available);
  EXPECT_TRUE(world.engine.net.client);
  const SeenRequest join = *request_to("/v1/join");
  EXPECT_EQ(join.header("Authorization"), "Bearer tok");
  // The rest of the Sync arrives through the ticks.
  for (int i = 0; i < 200 && !g.balance; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    g.tick(world.engine, world.exchange);
  }
  EXPECT_EQ(g.balance, -2);
  EXPECT_EQ(g.script_host.state->read()->avatar, (Avatar{"p", "b", "a"}));
  ASSERT_TRUE(g.script_host.state->read()->shop_items);
  EXPECT_EQ(g.script_host.state->read()->shop_items->size(), 1u);
  // Quitting tells the platform once that the player left.
  game.reset();
  std::size_t presence = 0;
  for (const SeenRequest& r : server.requests()) {
    if (r.target != "/v1/presence") continue;
    ++presence;
    EXPECT_EQ(r.body, R"({"in_game":false})");
    EXPECT_EQ(r.header("Authorization"), "Bearer tok");
  }
  EXPECT_EQ(presence, 1u);
}

TEST_F(PlatformStart, AFailedJoinLeavesNoChatRelayOrPresence) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", "tok");
  serve_platform(reply(404, R"({"error":"no_server","message":"This game has no server"})"));
  Game& g = player_game();
  g.pump_platform(world.engine, world.exchange);
  ASSERT_FALSE(g.script_host.error_log.empty());
  EXPECT_EQ(g.script_host.error_log.back(),
            "Halvern Rire host unavailable for my-game: no_server: This game has no server. Published games play "
            "only through the platform.");
  EXPECT_TRUE(g.platform);  // the worker started before the join
  EXPECT_FALSE(g.presence);
  EXPECT_FALSE(world.exchange.ui.room_chat_available);
  EXPECT_FALSE(world.engine.net.client);
  game.reset();
  EXPECT_FALSE(request_to("/v1/presence"));
}

TEST_F(PlatformStart, TheSessionFileIsRefreshedAndSealedAgain) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", std::nullopt);
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  const fs::path file = project::session_file_path();
  const std::string before = *read_file(file);
  server.push(reply(200, R"({"refresh_token":"r2","access_token":"a2","user":null})"));
  server.push(reply(200, kTicket));
  server.respond_with([](const SeenRequest& r) {
    if (r.target == "/v1/events") {
      FakeReply stream = reply(200, ": open\n\n", "text/event-stream");
      stream.hang = true;
      stream.missing = 100;
      return stream;
    }
    return reply(200, "{}");
  });
  Game& g = player_game();
  g.player_mode = false;  // no worker: the join follows the refresh at once
  g.pump_platform(world.engine, world.exchange);
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_GE(seen.size(), 2u);
  EXPECT_EQ(seen[0].target, "/v1/auth/token/refresh");
  EXPECT_EQ(seen[0].body, R"({"refresh_token":"r1"})");
  EXPECT_FALSE(seen[0].has_header("Authorization"));
  EXPECT_EQ(seen[1].target, "/v1/join");
  EXPECT_EQ(seen[1].header("Authorization"), "Bearer a2");
  EXPECT_TRUE(g.presence);
  const std::string after = *read_file(file);
  EXPECT_NE(after, before);
  const std::string hex = after.substr(after.find(":\"") + 2, after.rfind('"') - after.find(":\"") - 2);
  EXPECT_EQ(hex.find_first_not_of("0123456789abcdef"), std::string::npos) << after;
  EXPECT_EQ(project::read_session(file), (project::Tokens{"a2", "r2"}));
}

TEST_F(PlatformStart, ARefusedRefreshLeavesTheFileAndPlaysAsAGuest) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", std::nullopt);
  ASSERT_TRUE(project::write_sealed_session("a1", "r1"));
  const fs::path file = project::session_file_path();
  const std::string before = *read_file(file);
  server.push(reply(401, R"({"error":"invalid_token"})"));
  server.push(reply(200, kTicket));
  Game& g = player_game();
  g.pump_platform(world.engine, world.exchange);
  const std::vector<SeenRequest> seen = server.requests();
  ASSERT_EQ(seen.size(), 2u);
  EXPECT_EQ(seen[1].target, "/v1/join");
  EXPECT_FALSE(seen[1].has_header("Authorization"));
  EXPECT_EQ(*read_file(file), before);
  EXPECT_FALSE(g.platform);
  EXPECT_FALSE(g.presence);
  // A reply that is not a token pair counts the same.
  server.push(reply(200, R"({"access_token":"a9"})"));
  server.push(reply(200, kTicket));
  Game& again = player_game();
  again.pump_platform(world.engine, world.exchange);
  EXPECT_EQ(*read_file(file), before);
  EXPECT_FALSE(again.platform);
}

TEST_F(PlatformStart, ARefusedTicketAddressOpensNoRelay) {
  ScopedEnv token("HALVERN_PLAY_TOKEN", std::nullopt);
  serve_platform(reply(200, R"({"server_id":"room-1","addr":"relay.example.invalid:80","ticket":"tk"})"));
  Game& g = player_game("Given");
  g.game_id = "my-game";
  g.pump_platform(world.engine, world.exchange);
  EXPECT_EQ(request_to("/v1/join")->body, R"({"game":"my-game"})");
  ASSERT_FALSE(g.script_host.error_log.empty());
  EXPECT_TRUE(g.script_host.error_log.back().starts_with("join my-game: ")) << g.script_host.error_log.back();
  EXPECT_FALSE(world.engine.net.client);
}

}  // namespace
}  // namespace hv::play
