// The `playtest` game command: the suite on a thread of its own beside the
// running game, answered later with the report.

#include <gtest/gtest.h>

#include <chrono>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/game/opening.h"
#include "play/playtest/playtest_command.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

using namespace std::chrono_literals;

// Runs the playtest command against small projects written to disk and checks both halves of its
// reply: the result that comes back at once and the report that arrives later. Each test opens the
// game with open() and hands a JSON command to run_playtest_command; answer() then waits on the
// later channel. A refused command has no later channel, so only its immediate result can be
// checked.
class PlaytestCommand : public testing::ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", R"({"title": "Command"})");
    write("scenes/main.json", R"({"entities": []})");
  }
  Game open() {
    Result<Game> game = open_project(project);
    if (!game) throw std::runtime_error(game.error().message);
    return std::move(*game);
  }
  static json::Value args(std::string_view text) { return *json::parse(text); }
  // The answer that comes later, waited for at most a minute.
  static Result<json::Value> answer(engine::GameAnswer& started) {
    if (!started.later) return fail("no later answer");
    // An empty value means the wait ended with no report. A value can itself be an error from the
    // run, and it is passed on as it is.
    std::optional<Result<json::Value>> value = started.later->recv_until(std::chrono::steady_clock::now() + 60s);
    if (!value) return fail("no answer within a minute");
    return *value;
  }
};

TEST_F(PlaytestCommand, RefusalsAnswerAtOnce) {
  Game game = open();
  struct Case {
    const char* args;
    const char* error;
  };
  const Case cases[] = {
      {R"({"cmd": "playtest", "tests": "a"})", "tests must be a list of test names"},
      {R"({"cmd": "playtest", "tests": ["a", 1]})", "tests must be a list of test names"},
      {R"({"cmd": "playtest"})", "this game has no tests: add tests/<name>.json (see Playtests in docs/agents.md)"},
  };
  for (const Case& c : cases) {
    engine::GameAnswer a = run_playtest_command(game, args(c.args));
    EXPECT_EQ(a.result.kind, engine::EngineCommandResult::Kind::Failed) << c.args;
    EXPECT_EQ(a.result.text, c.error) << c.args;
    EXPECT_FALSE(a.later) << c.args;
  }
  // With a test file on disk the "no tests" refusal from the loop above no longer applies, so this
  // checks the player_mode refusal alone.
  write("tests/t.json", R"({"steps": []})");
  game.player_mode = true;
  engine::GameAnswer a = run_playtest_command(game, args(R"({"cmd": "playtest"})"));
  EXPECT_EQ(a.result.text, "playtest does not run in a player build or inside a playtest");
}

TEST_F(PlaytestCommand, TwoAtOnceEachGetTheirOwnReport) {
  write("tests/fine.json", R"({"steps": [{"ticks": 3}]})");
  write("tests/broken.json", R"({"steps": [{"do": {"cmd": "get", "name": "nobody"}}]})");
  Game game = open();
  // An empty list picks the whole suite, as the two tests in its report show. Both commands start
  // before either answer is awaited, so the runs can overlap and a mixed-up report would show.
  engine::GameAnswer all = run_playtest_command(game, args(R"({"cmd": "playtest", "tests": []})"));
  engine::GameAnswer one = run_playtest_command(game, args(R"({"cmd": "playtest", "tests": ["fine"]})"));
  ASSERT_EQ(all.result.kind, engine::EngineCommandResult::Kind::Reply);
  ASSERT_EQ(one.result.kind, engine::EngineCommandResult::Kind::Reply);

  Result<json::Value> all_report = answer(all);
  Result<json::Value> one_report = answer(one);
  ASSERT_TRUE(all_report) << all_report.error().message;
  ASSERT_TRUE(one_report) << one_report.error().message;
  EXPECT_EQ(json::to_text(all_report->find("passed") ? *all_report->find("passed") : json::Value()), "1");
  EXPECT_EQ(json::to_text(*all_report->find("failed")), "1");
  const json::Value& tests = *all_report->find("tests");
  // broken was written after fine but is listed first: the report is in name order.
  ASSERT_EQ(tests.size(), 2u);
  EXPECT_EQ(tests[0].find("name")->as_string(), "broken");
  EXPECT_EQ(tests[1].find("name")->as_string(), "fine");
  EXPECT_EQ(json::to_text(*one_report),
            R"({"failed":0,"passed":1,"tests":[{"errors":[],"file":"tests/fine.json","name":"fine","passed":true,"steps":1,"ticks":3,"total_steps":1}]})");
}

TEST_F(PlaytestCommand, AnUnknownNameIsTheThreadsErrorAnswer) {
  write("tests/jumps.json", R"({"steps": []})");
  Game game = open();
  engine::GameAnswer started = run_playtest_command(game, args(R"({"cmd": "playtest", "tests": ["jump"]})"));
  // The misspelled name is not refused at once: answer() needs a later channel, so the error with
  // its suggestion has to arrive through it.
  Result<json::Value> report = answer(started);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message, R"(no test named "jump" (did you mean "jumps"?); tests: jumps)");
}

}  // namespace
}  // namespace hv::play
