// Steps on a stand-in game: commands run at once and refused when they would
// need a window or a later answer, script errors failing the step that
// raised them, the tick budget and quitting, and the do, ticks, hold, expect
// and until steps.

#include <gtest/gtest.h>

#include "play/playtest/playtest_run.h"
#include "play/tests/playtest_fake_sim.h"

namespace hv::play {
namespace {

using testing::FakeSim;
using testing::FakeWorld;
using testing::js;

// Drives playtest steps against a fake world and compares what comes back as text. A step text
// goes through parse_playtest_step and then run_playtest_step, which updates the PlaytestRun: its
// kept values, its tick count and the errors it has seen. The world is shared between the Fixture
// and the FakeSim owned by the run, so a test can prepare or inspect the game while the run drives
// it. Some tests go below whole steps and hand a command straight to run_command_step or
// run_step_command. State carries over between steps on one Fixture, so the order of calls within
// a test matters.
struct Fixture {
  std::shared_ptr<FakeWorld> world = std::make_shared<FakeWorld>();
  PlaytestRun run;
  Fixture() { run.sim = std::make_unique<FakeSim>(world); }

  Status step(std::string_view text) {
    // A text that does not parse fails with its own prefix, so a mistake in a test's JSON cannot
    // pass for a step that ran and failed.
    Result<PlaytestStep> s = parse_playtest_step(js(text));
    if (!s) return fail("does not parse: " + s.error().message);
    return run_playtest_step(run, *s);
  }
  std::string outcome(std::string_view text) {
    // Success becomes the empty string, so expecting "" means that the text parsed and the step
    // passed.
    Status s = step(text);
    return s ? std::string() : s.error().message;
  }
  // Commands and ticks share one log in the order they happened, which lets a test check that
  // ticks fell between two commands.
  std::string log() const {
    std::string out;
    for (const auto& l : world->log) out += l + "\n";
    return out;
  }
};

TEST(PlaytestCommands, RunAtOnceOrRefuseWithAReason) {
  struct Case {
    const char* command;
    std::string outcome;  // "= <json>" for a result, else the error
    bool reaches_game;
  } cases[] = {
      {R"({"cmd": "get"})", R"(= {"held":[],"tick":0,"x":0})", true},
      {R"({"cmd": "quit"})", "= null", true},
      {R"({"cmd": "raw", "reply": {"ok": true}})", "= null", true},
      {R"({"cmd": "raw", "reply": {"ok": true, "result": [1]}})", "= [1]", true},
      {R"({"cmd": "fail", "error": "no entity \"crate\""})", "no entity \"crate\"", true},
      {R"({"cmd": "fail"})", "failed", true},
      {R"({"cmd": "raw", "reply": {"ok": "true", "result": 1}})", "failed", true},
      {R"({"cmd": "raw", "reply": {"ok": 1, "error": "odd"}})", "odd", true},
      {R"({"cmd": "raw", "reply": {"ok": false, "error": 5}})", "failed", true},
      {R"({"cmd": "raw", "reply": 5})", "failed", true},
      {R"({"cmd": "later"})", "later answers later, which a headless run cannot wait for", true},
      {R"({"cmd": 5})", "a command needs a \"cmd\" string", false},
      {R"({"name": "get"})", "a command needs a \"cmd\" string", false},
      {R"("get")", "a command needs a \"cmd\" string", false},
      {R"({"cmd": "screenshot", "path": "a.png"})", "screenshot needs a window; a headless run has none", false},
      {R"({"cmd": "plan"})", "plan needs a window; a headless run has none", false},
      {R"({"cmd": "record"})", "record needs a window; a headless run has none", false},
      {R"({"cmd": "editor"})", "editor needs a window; a headless run has none", false},
      {R"({"cmd": "viewport"})", "viewport needs a window; a headless run has none", false},
  };
  for (const auto& c : cases) {
    // A new world for each case keeps the log at no more than the one command sent, so its size
    // tells whether the game was reached.
    Fixture f;
    Result<json::Value> r = run_command_step(f.run, js(c.command));
    // The replies sent through raw show what counts as success: only a boolean true. The text
    // "true" fails even with a result beside it, a missing result becomes null, and an error that
    // is absent or no string becomes "failed".
    EXPECT_EQ(r ? "= " + json::to_text(*r) : r.error().message, c.outcome) << c.command;
    // The later command is refused only after the game has received it, so it is logged; the
    // window commands are turned down beforehand and leave the log empty.
    EXPECT_EQ(f.world->log.size(), c.reaches_game ? 1u : 0u) << c.command;
  }
}

TEST(PlaytestCommands, StepCommandsSubstituteAndCheckScriptErrors) {
  Fixture f;
  f.run.kept["id"] = js("7");
  Result<json::Value> r = run_step_command(f.run, js(R"({"cmd": "echo", "id": "$id", "t": "id $id"})"));
  ASSERT_TRUE(r);
  // Only a string that is a reference as a whole is replaced, and it takes the kept value's type:
  // "$id" becomes the number 7, while "id $id" stays as written.
  EXPECT_EQ(*r, js(R"({"cmd": "echo", "id": 7, "t": "id $id"})"));

  // An unknown name stops before anything runs.
  EXPECT_EQ(run_step_command(f.run, js(R"({"cmd": "echo", "id": "$nope"})")).error().message,
            "$nope was not kept by an earlier step's as");
  // The single entry is the echo from above.
  EXPECT_EQ(f.world->log.size(), 1u);

  // A script error fails the command that raised it, even though it
  // answered ok, and only that one.
  EXPECT_EQ(run_step_command(f.run, js(R"({"cmd": "boom"})")).error().message,
            "script error: scripts/game.luau:3: boom");
  // errors_seen marks how many of the game's errors were already looked at. Moving it past this
  // one is what lets the following get succeed.
  EXPECT_EQ(f.run.errors_seen, 1u);
  EXPECT_TRUE(run_step_command(f.run, js(R"({"cmd": "get"})")));
  // The scene load of a run has no such check.
  EXPECT_TRUE(run_command_step(f.run, js(R"({"cmd": "boom"})")));
  // The second boom did not move the mark, since run_command_step neither checks script errors nor
  // counts them.
  EXPECT_EQ(f.run.errors_seen, 1u);
}

TEST(PlaytestDoStep, FailsMatchingAndKeptValues) {
  // The game's answer to set, also quoted in the messages below. The path entity.id leads to 7 in
  // it; entity.hp leads nowhere.
  const std::string answer = R"({"entity":{"id":7,"name":"crate"}})";
  struct Case {
    const char* step;
    std::string outcome;
    bool keeps;
  } cases[] = {
      {R"({"do": {"cmd": "set", "x": 3}, "as": {"id": "entity.id"}})", "", true},
      {R"({"do": {"cmd": "set", "x": 3}, "as": {"id": "entity.hp"}})",
       "as id: the answer has no \"entity.hp\": " + answer, false},
      {R"({"do": {"cmd": "set", "x": 3}, "fails": "nope"})",
       "it worked, wanted an error with \"nope\"; answer " + answer, false},
      {R"({"do": {"cmd": "fail", "error": "no entity \"crate\""}})", "no entity \"crate\"", false},
      {R"({"do": {"cmd": "fail", "error": "no entity \"crate\""}, "fails": "no entity", "as": {"id": "x"}})", "", false},
      {R"({"do": {"cmd": "fail", "error": "anything"}, "fails": ""})", "", false},
      {R"({"do": {"cmd": "fail", "error": "No entity"}, "fails": "no entity"})",
       "failed with \"No entity\", wanted an error with \"no entity\"", false},
      {R"({"do": {"cmd": "boom"}, "fails": "script error: "})", "", false},
  };
  for (const auto& c : cases) {
    Fixture f;
    // The fails text is looked for inside the error, with case mattering: "no entity" is found in
    // the crate error but not in "No entity", and "" accepts whatever error comes. A script error
    // counts as an error here too.
    EXPECT_EQ(f.outcome(c.step), c.outcome) << c.step;
    // An expected error satisfies the step but brings no answer to pick from, so its as is skipped
    // and nothing is kept.
    EXPECT_EQ(f.run.kept.contains("id"), c.keeps) << c.step;
  }
}

TEST(PlaytestDoStep, AllowedErrorsAreSeenButDoNotFail) {
  Fixture f;
  f.run.allow_errors = true;
  EXPECT_EQ(f.outcome(R"({"do": {"cmd": "boom"}})"), "");
  EXPECT_EQ(f.run.errors_seen, 1u);
  f.run.allow_errors = false;
  // Already seen: it does not fail a later step.
  EXPECT_EQ(f.outcome(R"({"ticks": 2})"), "");
}

TEST(PlaytestTicks, BudgetQuitAndErrorsInATick) {
  {
    Fixture f;
    f.run.max_ticks = 10;
    // The budget is inclusive: the tenth of ten ticks still runs.
    EXPECT_EQ(f.outcome(R"({"ticks": 10})"), "");
    EXPECT_EQ(f.run.ticks_run, 10u);
    EXPECT_EQ(f.world->tick, 10u);
    // With the budget used up, a step of zero ticks still passes because it asks for no tick.
    EXPECT_EQ(f.outcome(R"({"ticks": 0})"), "");
    // The check comes before the tick, so the refused eleventh leaves ticks_run at 10.
    EXPECT_EQ(f.outcome(R"({"ticks": 1})"), "ran 10 ticks, the most this test allows (max_ticks)");
    EXPECT_EQ(f.run.ticks_run, 10u);
  }
  {
    Fixture f;
    // Seconds are turned into ticks at 60 a second: 0.5 gives 30.
    EXPECT_EQ(f.outcome(R"({"seconds": 0.5})"), "");
    EXPECT_EQ(f.run.ticks_run, 30u);
    // The quit step itself passes; it is the next tick that fails, and it is not counted.
    EXPECT_EQ(f.outcome(R"({"do": {"cmd": "quit"}})"), "");
    EXPECT_EQ(f.outcome(R"({"ticks": 1})"), "the game quit");
    EXPECT_EQ(f.run.ticks_run, 30u);
  }
  {
    Fixture f;
    f.world->error_at_tick = 3;
    // The step stops at the tick that raised the error, and that tick counts: 3 of the 5 ran.
    EXPECT_EQ(f.outcome(R"({"ticks": 5})"), "script error: scripts/game.luau:9: tick 3");
    EXPECT_EQ(f.run.ticks_run, 3u);
    // The earlier error is already seen, so these five ticks pass.
    EXPECT_EQ(f.outcome(R"({"ticks": 5})"), "");
  }
}

TEST(PlaytestHoldStep, KeyDownTicksKeyUp) {
  Fixture f;
  EXPECT_EQ(f.outcome(R"({"hold": "w", "ticks": 3})"), "");
  EXPECT_EQ(f.log(),
            "{\"cmd\":\"key\",\"down\":true,\"key\":\"w\"}\n"
            "tick 1\ntick 2\ntick 3\n"
            "{\"cmd\":\"key\",\"down\":false,\"key\":\"w\"}\n");
  // The held key moves x by one each tick, so three ticks give 3.
  EXPECT_EQ(f.world->x, 3);
  EXPECT_TRUE(f.world->held.empty());

  f.world->log.clear();
  // A hold of no ticks still sends both key commands, with nothing between them.
  EXPECT_EQ(f.outcome(R"({"hold": "w", "ticks": 0})"), "");
  EXPECT_EQ(f.log(),
            "{\"cmd\":\"key\",\"down\":true,\"key\":\"w\"}\n"
            "{\"cmd\":\"key\",\"down\":false,\"key\":\"w\"}\n");

  // The key goes through the kept values like any step text.
  f.run.kept["k"] = js(R"("w")");
  // 0.05 seconds are 3 ticks, which takes x from 3 to 6.
  EXPECT_EQ(f.outcome(R"({"hold": "$k", "seconds": 0.05})"), "");
  EXPECT_EQ(f.world->x, 6);

  // A refused key press ends the step before its ticks, so the world stays at tick 6.
  EXPECT_EQ(f.outcome(R"({"hold": "nokey", "ticks": 2})"), "unknown key \"nokey\"");
  EXPECT_EQ(f.world->tick, 6u);

  // A tick that fails leaves the rest of the hold undone.
  f.run.max_ticks = 7;
  // Six ticks are already used, so the first tick of this hold fits the budget of 7 and the second
  // fails.
  EXPECT_EQ(f.outcome(R"({"hold": "w", "ticks": 2})"), "ran 7 ticks, the most this test allows (max_ticks)");
}

TEST(PlaytestExpectStep, ChecksThenKeeps) {
  Fixture f;
  EXPECT_EQ(f.outcome(R"({"do": {"cmd": "set", "x": 4}, "as": {"id": "entity.id"}})"), "");
  EXPECT_EQ(f.outcome(R"({"expect": {"cmd": "get"}, "check": {"x": 4, "held": {"len": 0}}, "as": {"was": "x"}})"),
            "");
  EXPECT_EQ(f.run.kept.at("was"), js("4"));
  // References are replaced in the check as well as in the command: id is 7 from the first step,
  // and $was is the 4 kept by the second.
  EXPECT_EQ(f.outcome(R"({"expect": {"cmd": "echo", "id": "$id"}, "check": {"id": "$was"}})"),
            "id is 7, wanted 4");
  // Values are kept only after the check holds, so y must not appear.
  EXPECT_EQ(f.outcome(R"({"expect": {"cmd": "get"}, "check": {"x": {"gt": 4}}, "as": {"y": "x"}})"),
            "x is 4, wanted gt 4");
  EXPECT_FALSE(f.run.kept.contains("y"));
  EXPECT_EQ(f.outcome(R"({"expect": {"cmd": "nothing"}, "check": {"x": 1}})"), "unknown command nothing");
  // Here the check holds, yet a path missing from the answer still fails the step.
  EXPECT_EQ(f.outcome(R"({"expect": {"cmd": "get"}, "check": {"x": 4}, "as": {"z": "zz"}})"),
            "as z: the answer has no \"zz\": {\"held\":[],\"tick\":0,\"x\":4}");
}

TEST(PlaytestUntilStep, EvaluatesAtMostWithinPlusOneTimes) {
  {
    // Never holds: 4 evaluations, 3 ticks, the last failure quoted.
    Fixture f;
    EXPECT_EQ(f.outcome(R"({"until": {"cmd": "get"}, "check": {"x": 5}, "within": 3})"),
              "not true within 3 ticks: x is 0, wanted 5");
    EXPECT_EQ(f.run.ticks_run, 3u);
    // The condition is tried before the first tick and again after each one, so 3 ticks make 3 + 1
    // evaluations.
    EXPECT_EQ(std::count(f.world->log.begin(), f.world->log.end(), "{\"cmd\":\"get\"}"), 4);
  }
  {
    // Holds after two ticks of a held key; kept from the answer that held.
    Fixture f;
    // Holding the key directly in the world makes x grow with no key command: the tries see 0, 1
    // and 2, and the third one holds.
    f.world->held = {"w"};
    EXPECT_EQ(f.outcome(R"({"until": {"cmd": "get"}, "check": {"x": {"ge": 2}}, "within": 10, "as": {"t": "tick"}})"),
              "");
    EXPECT_EQ(f.run.ticks_run, 2u);
    EXPECT_EQ(f.run.kept.at("t"), js("2"));
  }
  {
    Fixture f;
    // A limit of 0 still tries the condition once.
    EXPECT_EQ(f.outcome(R"({"until": {"cmd": "get"}, "check": {"x": 1}, "within": 0})"),
              "not true within 0 ticks: x is 0, wanted 1");
    EXPECT_EQ(f.run.ticks_run, 0u);
  }
  {
    // A command error ends it at once, without ticks.
    Fixture f;
    EXPECT_EQ(f.outcome(R"({"until": {"cmd": "fail", "error": "gone"}, "check": {"x": 1}, "within": 5})"), "gone");
    EXPECT_EQ(f.run.ticks_run, 0u);
  }
  {
    // The tick budget ends it with the tick's own text.
    Fixture f;
    f.run.max_ticks = 2;
    // Two ticks fit, and the third is refused. The message is not wrapped in "not true within",
    // which separates a spent budget from a condition that failed.
    EXPECT_EQ(f.outcome(R"({"until": {"cmd": "get"}, "check": {"x": 1}, "within": 5})"),
              "ran 2 ticks, the most this test allows (max_ticks)");
  }
  {
    Fixture f;
    // The condition holds on the first try. A bad as path then fails the step at once instead of
    // trying again, as tick 0 in the quoted answer shows.
    EXPECT_EQ(f.outcome(R"({"until": {"cmd": "get"}, "check": {"x": 0}, "within": 5, "as": {"a": "nope"}})"),
              "as a: the answer has no \"nope\": {\"held\":[],\"tick\":0,\"x\":0}");
  }
}

TEST(PlaytestRunErrors, GameLogThenNewEngineErrors) {
  Fixture f;
  f.world->game_errors = {"a", "b"};
  f.world->engine_errors = {"b", "Network: refused", "a", "Sound: no device", "Network: refused"};
  // Game errors come first in their own order. Engine errors follow only if their text is not
  // listed yet, so "b" and "a" are dropped and the repeated network error appears once.
  EXPECT_EQ(collect_run_errors(f.run),
            (std::vector<std::string>{"a", "b", "Network: refused", "Sound: no device"}));
}

}  // namespace
}  // namespace hv::play
