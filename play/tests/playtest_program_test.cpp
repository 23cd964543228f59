// `halvern-play test` as a user runs it: a starter project from `new`, play-
// tests written into it, the text and JSON reports and the exit codes.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "json/text/reader.h"
#include "json/text/writer.h"
#include "platform/os/process.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

// These tests start the built program as a child process and judge it by its exit status and what
// it prints on each output stream. The projects are made under root_, either by the program's own
// `new` command or file by file with put. The first test keeps one starter project through several
// runs, so its order matters: the run without tests must come before the test files are written.
class PlaytestProgram : public testing::ProjectTest {
 protected:
  // A program that could not be run at all throws, while one that ran and exited with an error is
  // returned like any other for the test to check. An ASSERT is not possible here, since it needs
  // a function that returns void.
  static CapturedRun play(std::vector<std::string> args) {
    Result<CapturedRun> run = run_captured({HV_PLAY_PROGRAM, std::move(args)});
    if (!run) throw std::runtime_error(run.error().message);
    return *run;
  }
  // Makes the parent folders too, so a whole project can be written into a folder that does not
  // exist yet. A failed ASSERT leaves only this helper, and the calling test goes on.
  void put(const fs::path& file, std::string_view text) {
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(write_file_atomic(file, text)) << file;
  }
};

// A spawn-and-check test, a test whose third step fails, a key held down
// read back as the move action, and an until step that never holds.
// None allows errors: the starter loads cleanly, or every test fails loading.
constexpr std::string_view kLook = R"({
  "about": "the starter's ground is where the scene puts it, and a crate falls onto it",
  "steps": [
    {"expect": {"cmd": "get", "name": "ground"}, "check": {"position": [0, 0, 0]}},
    {"do": {"cmd": "spawn", "name": "crate", "mesh": "cube", "position": [0, 5, 0], "body": "dynamic"},
     "as": {"crate": "id"}},
    {"until": {"cmd": "get", "id": "$crate"}, "check": {"position.1": {"lt": 1}}, "within": 240}
  ]
})";
// The spawn gives the crate a cube mesh, so the third step fails after exactly 10 ticks, whatever
// the physics does.
constexpr std::string_view kBroken = R"({"steps": [
  {"ticks": 10},
  {"do": {"cmd": "spawn", "name": "crate", "mesh": "cube"}},
  {"expect": {"cmd": "get", "name": "crate"}, "check": {"mesh": "sphere"}}
]})";
// Takes 6 ticks in all, one before the input is read and 5 for the hold, over 5 steps. The PASS
// line is checked against these numbers.
constexpr std::string_view kWalk = R"({"steps": [
  {"do": {"cmd": "key", "key": "w", "down": true}},
  {"ticks": 1},
  {"expect": {"cmd": "input"}, "check": {"axes.move_y.value": 1}},
  {"do": {"cmd": "key", "key": "w", "down": false}},
  {"hold": "d", "ticks": 5}
]})";
// The starter's ground is at height 0, so the wait always runs its full 5 ticks.
constexpr std::string_view kWaits = R"({"steps": [
  {"until": {"cmd": "get", "name": "ground"}, "check": {"position.1": {"gt": 1}}, "within": 5}
]})";

TEST_F(PlaytestProgram, AStarterProjectsTestsRunThroughTheProgram) {
  const fs::path demo = root_ / "demo";
  CapturedRun made = play({"new", demo.string()});
  ASSERT_EQ(made.status, 0) << made.err;

  // A new project has no play-tests, and that counts as an error: status 1, nothing on standard
  // output and the hint on standard error.
  CapturedRun none = play({"test", demo.string()});
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.err, demo.string() + " has no tests: add tests/<name>.json (see Playtests in docs/agents.md)\n");

  put(demo / "tests" / "look.json", kLook);
  put(demo / "tests" / "broken.json", kBroken);
  put(demo / "tests" / "walk.json", kWalk);
  put(demo / "tests" / "waits.json", kWaits);
  // The extension in capitals must not match. If this file were taken for a test, the runs below
  // would count five tests and fail on its text.
  put(demo / "tests" / "notes.JSON", "not a test");

  // The names are given out of order and one of them twice. Each test still runs once, in sorted
  // order: look first, then walk, 2 in all.
  CapturedRun passing = play({"test", demo.string(), "walk", "look", "walk"});
  EXPECT_EQ(passing.status, 0) << passing.out << passing.err;
  EXPECT_NE(passing.out.find("\nPASS walk (6 ticks, 5 steps)\n"), std::string::npos) << passing.out;
  // Only the start of the line is checked, because the tick count depends on how long the crate
  // falls.
  EXPECT_TRUE(passing.out.starts_with("PASS look (")) << passing.out;
  EXPECT_TRUE(passing.out.ends_with("2 of 2 passed\n")) << passing.out;

  // Without names the four tests run in sorted order: broken, look, waits, walk. One failure is
  // enough for status 1.
  CapturedRun all = play({"test", demo.string()});
  EXPECT_EQ(all.status, 1);
  // The text report counts steps from 1, so the step that the JSON report gives as 2 is "step 3"
  // here.
  const std::string broken_line =
      R"(FAIL broken: step 3 {"check":{"mesh":"sphere"},"expect":{"cmd":"get","name":"crate"}}: mesh is "cube", wanted "sphere" (after 10 ticks))";
  EXPECT_TRUE(all.out.starts_with(broken_line + "\n")) << all.out;
  EXPECT_NE(all.out.find(
                "\nFAIL waits: step 1 {\"check\":{\"position.1\":{\"gt\":1}},\"until\":{\"cmd\":\"get\",\"name\":\"ground\"},"
                "\"within\":5}: not true within 5 ticks: position.1 is 0.0, wanted gt 1 (after 5 ticks)\n"),
            std::string::npos)
      << all.out;
  EXPECT_TRUE(all.out.ends_with("\n2 of 4 passed\n")) << all.out;

  CapturedRun json_run = play({"test", demo.string(), "--json", "broken"});
  EXPECT_EQ(json_run.status, 1);
  Result<json::Value> report = json::parse(json_run.out);
  ASSERT_TRUE(report) << json_run.out;
  // Parsing and writing the output again must give the same bytes, which also shows that nothing
  // but the report went to standard output.
  EXPECT_EQ(json::to_text(*report, json::Style::Pretty) + "\n", json_run.out) << "pretty, keys sorted";
  // Only "broken" was asked for, so it is the first and sole entry.
  const json::Value& failure = *(*report->find("tests"))[0].find("failure");
  EXPECT_EQ(json::to_text(*failure.find("step")), "2");
  EXPECT_EQ(json::to_text(*report->find("failed")), "1");

  // A misspelt name stops the command before any test runs, hence the empty standard output. The
  // closest name is suggested and the known ones are listed in sorted order.
  CapturedRun unknown = play({"test", demo.string(), "lok"});
  EXPECT_EQ(unknown.status, 1);
  EXPECT_EQ(unknown.out, "");
  EXPECT_EQ(unknown.err, "no test named \"lok\" (did you mean \"look\"?); tests: broken, look, waits, walk\n");
}

TEST_F(PlaytestProgram, AHeldKeyIsTheActionAScriptReadsOnEveryTickItIsDown) {
  // The game script counts the ticks on which the jump action (space) is
  // down and shows the count as the marker's x.
  const fs::path game = root_ / "held";
  // This project is written by hand, so nothing from the starter can touch the marker or the jump
  // action.
  put(game / "game.json", R"({"title": "Held", "script": "scripts/game.luau"})");
  put(game / "scenes" / "main.json", R"({"entities": [{"name": "marker", "mesh": "cube"}]})");
  put(game / "scripts" / "game.luau",
      "local held = 0\nfunction update(dt)\n  if action(\"jump\") then held += 1 end\n"
      "  find(\"marker\").position = vec3(held, 0, 0)\nend\n");
  // The marker must read 0 after 3 ticks without the key, and exactly 10 at the end. A press seen
  // one tick late would give 9, and a key not released after the hold would give 15 through the 5
  // ticks that follow.
  put(game / "tests" / "jump.json", R"({"steps": [
    {"ticks": 3},
    {"expect": {"cmd": "get", "name": "marker"}, "check": {"position.0": 0}},
    {"hold": "space", "ticks": 10},
    {"ticks": 5},
    {"expect": {"cmd": "get", "name": "marker"}, "check": {"position.0": 10}}
  ]})");
  CapturedRun run = play({"test", game.string()});
  EXPECT_EQ(run.status, 0) << run.out << run.err;
  // 3, 10 and 5 ticks make 18; the two expect steps add to the step count only.
  EXPECT_EQ(run.out, "PASS jump (18 ticks, 5 steps)\n1 of 1 passed\n");
}

TEST_F(PlaytestProgram, WithoutAFolderTheUsageIsPrinted) {
  // The folder is missing from the arguments, so the usage goes to standard error and the status
  // is 1.
  CapturedRun run = play({"test"});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_NE(run.err.find("  halvern-play test <folder> [name ...] [--json]\n"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace hv::play
