// Play-tests over the real game: a fresh load per test in a folder of the
// test's own, the simulation's own tick, and the run's private save folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <set>
#include <string>

#include "audio/engine/audio_engine.h"
#include "engine/core/engine.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/playtest/headless_game.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

// Each test here writes a project and a play-test as JSON and runs it through
// run_headless_playtest, then judges the PlaytestResult: verdict, failing step, counts and errors.
// The steps drive the game by commands and ticks, so most of the expected behaviour stands in the
// JSON itself. Tests that need to see the game's own state open a HeadlessGame directly with a
// save folder under root_. SetUp gives them a small scene with one static floor, which some tests
// replace before they run.
class HeadlessPlaytest : public testing::ProjectTest {
 protected:
  // The manifest names no scene, yet scenes/main.json is the one that loads: later tests find the
  // floor in it without asking for a scene.
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", R"({"title": "Headless"})");
    // Two tests lean on these values: one reads the floor's y of -1 back in a failure message,
    // another counts exactly one entity after loading.
    write("scenes/main.json", R"({"entities": [{"name": "floor", "mesh": "cube", "position": [0, -1, 0],
                                                 "scale": [20, 1, 20], "body": "static"}]})");
  }
  // The name serves twice, as the file's stem under tests/ and as the test to run. Running two
  // texts under one name would overwrite the first, so tests with two runs use two names, such as
  // "strict" and "lenient".
  PlaytestResult run(const std::string& name, std::string_view text) {
    write("tests/" + name + ".json", text);
    return run_headless_playtest(project, name);
  }
  // Gives a text for either outcome, so it can be streamed or compared without first checking that
  // there is a failure. If a run that should fail passes, the comparison shows "passed" instead of
  // reading an empty failure.
  static std::string message(const PlaytestResult& r) { return r.failure ? r.failure->message : "passed"; }
};

TEST_F(HeadlessPlaytest, ASpawnedEntityIsFoundByAKeptIdAndFallsAsTheWorldTicks) {
  // The spawn's answer is kept under "id" and read back as "$id" by the later steps. The first get
  // comes before any tick, so the crate must still be at its spawn height of 10; only the ticks
  // after it may let it fall.
  PlaytestResult r = run("spawn", R"({"steps": [
    {"do": {"cmd": "spawn", "name": "crate", "mesh": "cube", "position": [0, 10, 0], "body": "dynamic"},
     "as": {"id": "id"}},
    {"expect": {"cmd": "get", "id": "$id"}, "check": {"name": "crate", "position": {"near": [0, 10, 0]}}},
    {"ticks": 30},
    {"expect": {"cmd": "get", "id": "$id"}, "check": {"position.1": {"lt": 9}}},
    {"seconds": 0.5}
  ]})");
  EXPECT_TRUE(r.passed) << message(r);
  // 30 ticks as written, and 0.5 seconds at 60 ticks a second gives the other 30. The do and
  // expect steps take no ticks.
  EXPECT_EQ(r.ticks, 60u);
  EXPECT_EQ(r.steps, 5u);
  EXPECT_EQ(r.total_steps, 5u);
  EXPECT_TRUE(r.errors.empty());
}

TEST_F(HeadlessPlaytest, AFailingThirdStepIsReportedAsWrittenAfterTheTicksBeforeIt) {
  PlaytestResult r = run("third", R"({"steps": [
    {"ticks": 4},
    {"do": {"cmd": "spawn", "name": "crate", "mesh": "cube"}},
    {"expect": {"cmd": "get", "name": "crate"}, "check": {"name": "barrel"}},
    {"ticks": 100}
  ]})");
  // An assertion that stops the test, since the lines below read through the failure.
  ASSERT_FALSE(r.passed);
  ASSERT_TRUE(r.failure->step);
  // Step indices start at 0, so the third step is 2. The count of steps also gives 2, but for
  // another reason: it is the number of steps that passed before the failure.
  EXPECT_EQ(*r.failure->step, 2u);
  EXPECT_EQ(r.steps, 2u);
  // Only the first step's 4 ticks ran. The 100 after the failing step would show here if the run
  // went on.
  EXPECT_EQ(r.ticks, 4u);
  // The text has its keys sorted, so "check" comes before "expect" although the test file has them
  // the other way round.
  EXPECT_EQ(json::to_text(r.failure->what), R"({"check":{"name":"barrel"},"expect":{"cmd":"get","name":"crate"}})");
  EXPECT_EQ(r.failure->message, R"(name is "crate", wanted "barrel")");
}

TEST_F(HeadlessPlaytest, AnUntilThatNeverHoldsTicksWithinTimesAndSaysWhy) {
  // The floor is static at y -1, so the condition cannot come true. All 3 ticks are used up, and
  // the message carries the value that was read as well as the one wanted.
  PlaytestResult r = run("never", R"({"steps": [
    {"until": {"cmd": "get", "name": "floor"}, "check": {"position.1": {"gt": 0}}, "within": 3}
  ]})");
  ASSERT_FALSE(r.passed);
  EXPECT_EQ(r.ticks, 3u);
  EXPECT_EQ(r.failure->message, "not true within 3 ticks: position.1 is -1.0, wanted gt 0");
}

TEST_F(HeadlessPlaytest, AHeldKeyIsTheMoveActionWhileItIsDownAndMovesTheFreeCamera) {
  // Pressing the key shows in the input at once, with no tick between; the release is checked
  // after one tick. At yaw 0 the held key moves the camera towards negative z, while x must stay
  // near 0, so a wrong axis or heading fails the last check too.
  PlaytestResult r = run("hold", R"({"steps": [
    {"do": {"cmd": "camera", "position": [0, 2, 0], "yaw": 0, "pitch": 0, "fly": true, "walk": false}},
    {"do": {"cmd": "key", "key": "w", "down": true}},
    {"expect": {"cmd": "input"}, "check": {"axes.move_y.value": 1}},
    {"do": {"cmd": "key", "key": "w", "down": false}},
    {"ticks": 1},
    {"expect": {"cmd": "input"}, "check": {"axes.move_y.value": 0}},
    {"hold": "w", "seconds": 0.5},
    {"expect": {"cmd": "camera"}, "check": {"position.2": {"lt": -0.5}, "position.0": {"near": 0}}}
  ]})");
  EXPECT_TRUE(r.passed) << message(r);
  // One tick after the release and 30 for holding the key half a second; nothing else in the list
  // takes time.
  EXPECT_EQ(r.ticks, 31u);
}

// The land's tiles and scattered copies are all built on the tick that
// wants them, as a run without a time budget builds them: the world after
// three ticks is the same on a busy machine as on an idle one. Building
// these 232 tiles takes longer than the share of a tick that a windowed run
// gives the terrain, on any machine, so a run held to that share would have
// built a fraction of them, and of the copies only the nearest cell or two.
TEST_F(HeadlessPlaytest, TerrainTilesAndScatteredCopiesDoNotWaitForTheClock) {
  // Replaces the scene from SetUp, so this world has the terrain and its copies but no floor.
  write("scenes/main.json", R"({"terrain": {"size": 512, "tile": 8, "erosion": 0,
    "scatter": [{"entity": {"mesh": "cube"}, "density": 0.149, "radius": 200}]}})");
  // The counts are checked after the first tick and again two ticks later. The first check fails
  // if anything is still waiting to be built, the second if more arrives or something is dropped
  // afterwards.
  PlaytestResult r = run("land", R"({"steps": [
    {"ticks": 1},
    {"expect": {"cmd": "terrain"}, "check": {"ready": true, "tiles": 232, "scattered": 192}},
    {"ticks": 2},
    {"expect": {"cmd": "terrain"}, "check": {"tiles": 232, "scattered": 192}}
  ]})");
  EXPECT_TRUE(r.passed) << message(r);
  EXPECT_EQ(r.ticks, 3u);
}

TEST_F(HeadlessPlaytest, CommandsThatAWindowServesAreRefusedInsteadOfWaitedFor) {
  PlaytestResult r = run("shot", R"({"steps": [{"do": {"cmd": "screenshot"}}]})");
  EXPECT_EQ(message(r), "screenshot needs a window; a headless run has none");

  // What the simulation forwards to a window is answered by the run itself.
  fs::path saves = root_ / "saves";
  // Opened directly, because the answer to a single command is wanted here and a PlaytestResult
  // holds only the run's outcome.
  Result<std::unique_ptr<HeadlessGame>> game = HeadlessGame::open(project, saves);
  ASSERT_TRUE(game) << game.error().message;
  // The answer must be there as soon as the call returns: no tick is run between the command and
  // the check.
  std::optional<json::Value> answer = (*game)->run_command("editor", *json::parse(R"({"cmd": "editor"})"));
  ASSERT_TRUE(answer);
  EXPECT_EQ(json::to_text(*answer), R"({"error":"editor needs a window; a headless run has none","ok":false})");
}

TEST_F(HeadlessPlaytest, ABreakpointIsRefusedSinceNothingCouldResumeTheStop) {
  write("scripts/game.luau", "function update(dt)\n  local x = 1\nend\n");
  PlaytestResult r = run("debug", R"({"steps": [
    {"do": {"cmd": "debug", "break": [{"file": "scripts/game.luau", "line": 2}]}},
    {"ticks": 2}
  ]})");
  // Searching backwards from position 0 can only match at the very start, so this checks the
  // beginning of the message and leaves its ending free.
  EXPECT_EQ(message(r).rfind("breakpoints cannot be set in a run that nothing can resume", 0), 0u) << message(r);
  // The refusal fails the first step, so the two ticks after it never run.
  EXPECT_EQ(r.ticks, 0u);
}

TEST_F(HeadlessPlaytest, AfterQuitTheNextTickFails) {
  // The quit command itself passes; the tick after it is what fails. That tick is not counted, so
  // the total stays at the 2 that ran before.
  PlaytestResult r = run("quit", R"({"steps": [{"ticks": 2}, {"do": {"cmd": "quit"}}, {"ticks": 1}]})");
  EXPECT_EQ(message(r), "the game quit");
  EXPECT_EQ(r.ticks, 2u);
}

TEST_F(HeadlessPlaytest, AScriptThatFailsToLoadFailsLoadingUnlessErrorsAreAllowed) {
  write("game.json", R"({"title": "Headless", "script": "scripts/game.luau"})");
  // The unfinished parameter list is a syntax error, so the script fails while loading and no tick
  // is needed to bring the error out.
  write("scripts/game.luau", "function start(\n");
  PlaytestResult strict = run("strict", R"({"steps": [{"ticks": 1}]})");
  ASSERT_FALSE(strict.passed);
  // A failure without a step is a loading failure, and with no part of the test to blame, its
  // "what" is null.
  EXPECT_FALSE(strict.failure->step);
  EXPECT_TRUE(strict.failure->what.is_null());
  EXPECT_TRUE(strict.failure->message.starts_with("the game loaded with errors: ")) << strict.failure->message;
  EXPECT_NE(strict.failure->message.find("scripts/game.luau"), std::string::npos) << strict.failure->message;
  EXPECT_EQ(strict.ticks, 0u);

  PlaytestResult lenient = run("lenient", R"({"allow_errors": true, "steps": [{"ticks": 1}]})");
  EXPECT_TRUE(lenient.passed) << message(lenient);
  ASSERT_FALSE(lenient.errors.empty()) << "a passing test still lists its errors";
  // Allowing errors changes the verdict only: both runs load the same script and must list the
  // same errors.
  EXPECT_EQ(lenient.errors, strict.errors);
}

TEST_F(HeadlessPlaytest, AScriptErrorInATickFailsTheStepThatRanItOnce) {
  write("game.json", R"({"title": "Headless", "script": "scripts/game.luau"})");
  // The count goes up before the error is raised, so only the tick that sees n equal to 3 fails
  // and the fourth goes on with 4.
  write("scripts/game.luau", "local n = 0\nfunction update(dt)\n  n += 1\n  if n == 3 then error(\"third tick\") end\nend\n");
  PlaytestResult strict = run("strict", R"({"steps": [{"ticks": 2}, {"ticks": 5}, {"ticks": 5}]})");
  ASSERT_FALSE(strict.passed);
  // The first step uses ticks 1 and 2, so the third tick is the first one of the step with index
  // 1.
  EXPECT_EQ(*strict.failure->step, 1u);
  EXPECT_EQ(strict.ticks, 3u) << "the failing tick is the step's last";
  EXPECT_TRUE(strict.failure->message.starts_with("script error: scripts/game.luau: ")) << strict.failure->message;
  EXPECT_NE(strict.failure->message.find("third tick"), std::string::npos) << strict.failure->message;

  // The game is loaded afresh, so n starts at 0 again. Had it kept the 3 from the strict run, the
  // error would not come up and the list below would be empty.
  PlaytestResult lenient = run("lenient", R"({"allow_errors": true, "steps": [{"ticks": 2}, {"ticks": 5}]})");
  EXPECT_TRUE(lenient.passed) << message(lenient);
  EXPECT_EQ(lenient.ticks, 7u);
  ASSERT_EQ(lenient.errors.size(), 1u);
  EXPECT_NE(lenient.errors[0].find("third tick"), std::string::npos);
}

TEST_F(HeadlessPlaytest, ATestSceneThatDoesNotLoadIsALoadingFailureNamingIt) {
  PlaytestResult r = run("scene", R"({"scene": "scenes/missing.json", "steps": [{"ticks": 1}]})");
  ASSERT_FALSE(r.passed);
  EXPECT_FALSE(r.failure->step);
  // Here the failure does name its cause: the scene entry of the test, given as an object in place
  // of a step.
  EXPECT_EQ(json::to_text(r.failure->what), R"({"scene":"scenes/missing.json"})");
  EXPECT_EQ(r.ticks, 0u);
}

TEST_F(HeadlessPlaytest, AProjectThatCannotOpenIsALoadingFailure) {
  // With the manifest gone and no steps to run, opening the project is the one thing left that can
  // fail.
  fs::remove(project / "game.json");
  PlaytestResult r = run("open", R"({"steps": []})");
  ASSERT_FALSE(r.passed);
  EXPECT_FALSE(r.failure->step);
  EXPECT_TRUE(r.failure->what.is_null());
  EXPECT_NE(r.failure->message.find("game.json"), std::string::npos) << r.failure->message;
}

TEST_F(HeadlessPlaytest, TheGameRunsAsPlayersGetItWithItsSavesInTheRunsFolder) {
  const fs::path saves = root_ / "run-saves";
  Result<std::unique_ptr<HeadlessGame>> game = HeadlessGame::open(project, saves);
  ASSERT_TRUE(game) << game.error().message;
  Game& g = (*game)->game();
  EXPECT_TRUE(g.player_mode);
  EXPECT_FALSE(g.join_allowed);
  // The game and its script host each hold a save folder of their own accord. Both are checked,
  // since a difference would send part of the saves outside the run's folder.
  EXPECT_EQ(game_saves_dir(g), saves);
  EXPECT_EQ(g.script_host.state->read()->saves.folder(), saves);
  EXPECT_EQ((*game)->engine().audio.status, "headless");
  EXPECT_EQ((*game)->engine().entities.size(), 1u) << "the manifest's scene is loaded";
  // This tick length is what turns seconds into ticks in the play-tests above, such as 0.5 seconds
  // into 30.
  EXPECT_FLOAT_EQ((*game)->engine().seconds_per_tick, 1.0f / 60.0f);
  // There is no window to take a size from, so the view has a fixed one.
  EXPECT_EQ((*game)->engine().view_width, 1600u);
  EXPECT_EQ((*game)->engine().view_height, 900u);
}

// A run has no mixer: voices are numbered as ever, none of them plays, and
// nothing ends by itself as the ticks go by.
TEST_F(HeadlessPlaytest, SoundsGetTheirVoicesButNothingPlays) {
  // The sound lasts 0.12 seconds and the 30 ticks below half a second, so the later play command
  // comes well after its normal end.
  write("sounds/click.json", R"({"wave": "triangle", "freq": 660, "duration": 0.12, "volume": 0.5})");
  // The empty path in a check stands for the whole answer, here a list. After the voices 1 to 3
  // from the script, the play command must get 4, so both ways of starting a sound share one
  // numbering.
  PlaytestResult r = run("sound", R"({"steps": [
    {"expect": {"cmd": "eval", "code": "{play_sound('click'), play_sound('click'), play_sound('click')}"},
     "check": {"": [1, 2, 3]}},
    {"expect": {"cmd": "eval", "code": "{playing(1), playing(2), playing(3)}"}, "check": {"": [false, false, false]}},
    {"expect": {"cmd": "sounds"}, "check": {"output": "headless", "playing": false, "voices": 0}},
    {"ticks": 30},
    {"expect": {"cmd": "play", "name": "click"}, "check": {"voice": 4}},
    {"expect": {"cmd": "sounds"}, "check": {"output": "headless", "playing": false, "voices": 0}}
  ]})");
  EXPECT_TRUE(r.passed) << message(r);
  // The streamed text is evaluated only when the check fails, that is when there is a first error
  // to read.
  EXPECT_TRUE(r.errors.empty()) << r.errors.front();
}

TEST_F(HeadlessPlaytest, NoSaveFolderOfTheProcessOutlivesItsRun) {
  // Folders of this name left by an earlier process of the same number
  // (one that was killed) are not this run's.
  const std::string prefix = "halvern-playtest-" + std::to_string(::getpid()) + "-";
  // Lists the temp folder anew on each call. The prefix ends in a dash after the process number,
  // so process 12 does not pick up the folders of process 123.
  const auto folders = [&] {
    std::set<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(fs::temp_directory_path()))
      if (entry.path().filename().string().starts_with(prefix)) found.insert(entry.path());
    return found;
  };
  // Taken before the run, so that older folders can be told from one this run leaves behind.
  const std::set<fs::path> before = folders();
  PlaytestResult r = run("empty", R"({"steps": []})");
  EXPECT_TRUE(r.passed) << message(r);
  EXPECT_EQ(r.ticks, 0u);
  // Compares by path and not by count: a leftover fails even if an older folder went away in the
  // meantime, and the message names it.
  for (const fs::path& left : folders()) EXPECT_TRUE(before.contains(left)) << left;
}

}  // namespace
}  // namespace hv::play
