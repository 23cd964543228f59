// The game check: its frames, its own findings, the report's lines and the
// error list, and the check mode of the real program.

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "engine/physics/heightfield.h"
#include "engine/terrain/terrain.h"
#include "platform/os/process.h"
#include "play/game/check_game.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/tests/game_fixture.h"
#include "play/tests/loaded_game_fixture.h"

// Its own namespace: the fixture gives the suite its name, GameCheck, which
// export_game.h also declares in hv::play.
namespace hv::play::game_check_tests {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// Holds a loaded game whose tests mostly write straight into the world and the script host, then
// compare the findings or the report text word for word. Only the frame test runs the simulation;
// the others hand a made-up tally to the check, so nothing moves between the setup and the
// question.
class GameCheck : public testing::LoadedGameTest {
 protected:
  // The returned id is needed because findings quote it. An empty name is allowed and makes a
  // finding say "entity 7" instead of "\"crate\" (entity 7)".
  engine::EntityId add(std::string name, engine::Vec3 at, engine::BodyKind body = engine::BodyKind::None) {
    engine::EntityRecord record;
    record.position = at;
    record.body = body;
    return world.engine.entities.insert(std::move(name), record);
  }
  // Flat land at height 0 (plus `base`), 101 samples 1 m apart: x and z
  // from -50 to 50.
  void flat_terrain(float base) {
    // The grid is square, so heights must hold samples times samples values, here 10,201.
    auto grid = std::make_shared<engine::HeightGrid>();
    grid->samples = 101;
    grid->heights.assign(101 * 101, 0.0f);
    world.engine.terrain.heights = grid;
    world.engine.terrain.desc.emplace();
    // The base is added to the stored heights: zeros with a base of -200 put the ground at -200.
    world.engine.terrain.desc->base = base;
  }
  // The default tally is 120 frames without an error, so tests about entities get no finding about
  // frames mixed into their list.
  std::vector<std::string> findings(CheckTally tally = {.frames = 120}) {
    return check_findings(*game, world.engine, tally);
  }
};

TEST_F(GameCheck, FramesAreExactlyOneSixtiethOfASecond) {
  // 90 frames of 1/60 s make 1.5 s of game time.
  const CheckTally tally = run_check_frames(*game, world.engine, world.exchange, 90);
  EXPECT_EQ(world.engine.tick, 90u);
  // The step is compared exactly, as the float nearest to 1/60. The total below has a tolerance,
  // which leaves room for rounding.
  EXPECT_EQ(world.engine.seconds_per_tick, 0.016666668f);
  EXPECT_NEAR(world.engine.time, 1.5f, 1e-4f);
  EXPECT_EQ(tally.frames, 90u);
  EXPECT_EQ(tally.error_frames, 0u);
  EXPECT_EQ(tally.first_error, "");
}

TEST_F(GameCheck, TheGameScriptAndTheErrorFrames) {
  // The script is named but never run; the two flags set in the loop stand for its fate.
  game->script_host.game_script = "scripts/game.luau";
  struct Case {
    uint32_t frames, error_frames;
    bool started, failed;
    std::vector<std::string> expected;
  };
  // One text serves both ways of not running, so the cases "not started" and "started, then
  // failed" expect the same line.
  const std::string not_running = "scripts/game.luau is not running after 120 frames (it never started or an error "
                                  "stopped it)";
  // Error frames become a finding from a quarter of all frames on, and from three frames on. 30 of
  // 120 is exactly a quarter and counts, 29 does not; 3 of 12 meets both limits at once.
  const Case cases[] = {
      {120, 0, true, false, {}},
      {120, 0, false, false, {not_running}},
      {120, 0, true, true, {not_running}},
      {0, 0, false, false, {}},  // no frame ran: nothing could start
      {120, 2, true, false, {}},
      {120, 29, true, false, {}},
      {120, 30, true, false, {"errors on 30 of 120 frames, first: boom"}},
      {12, 3, true, false, {"errors on 3 of 12 frames, first: boom"}},
      {4, 2, true, false, {}},  // a quarter, but fewer than three
  };
  for (const Case& c : cases) {
    // The cases share one game, so both flags are set anew each time.
    game->script_host.game_started = c.started;
    game->script_host.game_failed = c.failed;
    const std::string first = c.error_frames ? "boom" : "";
    EXPECT_EQ(findings({c.frames, c.error_frames, first}), c.expected) << c.frames << " " << c.error_frames;
  }
}

TEST_F(GameCheck, EntitiesThatFellOrAreNotANumber) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Exactly -500 has not fallen yet: "edge" must stay out of the list below.
  add("edge", {0, -500, 0}, engine::BodyKind::Dynamic);
  // The height is rounded in the text, so -600.4 reads -600.
  const engine::EntityId fell = add("crate", {1, -600.4f, 2}, engine::BodyKind::Dynamic);
  const engine::EntityId lost = add("", {nan, 1, 2});
  // Infinity counts as not a number too. The -600 is z, which has no lower limit, and the quote in
  // the name must come out escaped.
  const engine::EntityId far = add("quote\"d", {0, std::numeric_limits<float>::infinity(), -600});
  EXPECT_EQ(findings(), (std::vector<std::string>{
                            "\"crate\" (entity " + std::to_string(fell) + ") fell out of the world (y = -600)",
                            "entity " + std::to_string(lost) + " has a position that is not a number: [NaN, 1, 2]",
                            "\"quote\\\"d\" (entity " + std::to_string(far) +
                                ") has a position that is not a number: [0, inf, -600]",
                        }));
}

TEST_F(GameCheck, MovingBodiesUnderTheTerrain) {
  flat_terrain(10);
  add("rock", {0, 5, 0}, engine::BodyKind::Static);  // 5 m under, but it does not move
  // The ground is at 10, so y = 7 is 3.0 m under it. The position is rounded to whole metres: 3.4
  // and -2.6 read (3, -3).
  const engine::EntityId deep = add("ball", {3.4f, 7, -2.6f}, engine::BodyKind::Dynamic);
  add("shallow", {0, 8.1f, 0}, engine::BodyKind::Dynamic);  // 1.9 m under
  // A character counts as a moving body, and a position exactly on the border still has ground
  // beneath it.
  const engine::EntityId walker = add("", {50, 0, -50}, engine::BodyKind::Character);  // on the square's edge
  // Half a metre past the border there is no ground, so being below height 10 means nothing here.
  add("outside", {50.5f, 0, 0}, engine::BodyKind::Dynamic);
  // An entity without a body may be 10 m under the ground, as scenery often is.
  add("plain", {0, 0, 0});
  EXPECT_EQ(findings(), (std::vector<std::string>{
                            "\"ball\" (entity " + std::to_string(deep) + ") is 3.0 m under the ground at (3, -3)",
                            "entity " + std::to_string(walker) + " is 10.0 m under the ground at (50, -50)",
                        }));

  world.engine.camera.walk = true;
  // The walking player is judged by the camera's own height: 10 - 4.5 = 5.5 m under.
  world.engine.camera.position = {1, 4.5f, 1};
  // Without the entities the player's finding stands alone.
  world.engine.entities.clear();
  EXPECT_EQ(findings(), (std::vector<std::string>{"the walking player is 5.5 m under the ground at (1, 1)"}));
  // The camera has not moved; once it no longer walks, being under the ground is no finding.
  world.engine.camera.walk = false;
  EXPECT_TRUE(findings().empty());
}

TEST_F(GameCheck, NoGroundWithoutABuiltHeightGrid) {
  // Without terrain there is nothing to be under, and -100 is still above the limit for falling
  // out of the world.
  add("ball", {0, -100, 0}, engine::BodyKind::Dynamic);
  EXPECT_TRUE(findings().empty());
  EXPECT_FALSE(terrain_ground_height(world.engine, 0, 0));
  flat_terrain(-200);
  EXPECT_EQ(terrain_ground_height(world.engine, 0, 0), -200.0f);
  // One centimetre past the border the answer is empty, although sample_height itself would go on
  // with the edge's height.
  EXPECT_FALSE(terrain_ground_height(world.engine, 0, 50.01f));

  // Between samples the height is bilinear; beyond the grid the edge goes on.
  const engine::HeightGrid slope{3, {0, 2, 4, 0, 2, 4, 10, 12, 14}, 2};
  // The samples lie at -2, 0 and 2 on both axes, with x running fastest. At x = -1, z = -2 the
  // point is halfway between 0 and 2, which gives 1.
  EXPECT_FLOAT_EQ(engine::sample_height(slope, -1, -2), 1);
  // At x = 0 the rows for z = 0 and z = 2 hold 2 and 12; z = 1 is halfway, so 7.
  EXPECT_FLOAT_EQ(engine::sample_height(slope, 0, 1), 7);
  EXPECT_FLOAT_EQ(engine::sample_height(slope, 9, -9), 4);
  EXPECT_FLOAT_EQ(engine::sample_height(slope, -9, 9), 10);
}

TEST_F(GameCheck, TheReportCountsAndShowsTheMostCommonNames) {
  for (int i = 0; i < 8; ++i) add("barrel", {});
  for (int i = 0; i < 5; ++i) add("tree", {});
  for (int i = 0; i < 2; ++i) add("bush", {});
  // The unnamed entity is counted among the 16 but is left out of the common names.
  add("", {});
  EXPECT_EQ(check_report_text(*game, world.engine, 120),
            "0 models, 0 textures, 0 materials, 0 sounds, 1 screens, 0 tables, 0 rows, 0 scripts, 16 entities after "
            "120 frames\n"
            "most common: barrel 8, tree 5, bush 2\n"
            "no game script");

  // Equal counts in byte order, a shorter name first; six at most.
  world.engine.entities.clear();
  // Eight entities with seven names: "a" leads with 2, capital "B" sorts before the small letters,
  // and "e" is the seventh name and is cut.
  for (std::string name : {"b", "a", "ab", "B", "c", "d", "e", "a"}) add(name, {});
  game->script_host.game_script = "scripts/game.luau";
  EXPECT_EQ(check_report_text(*game, world.engine, 3),
            "0 models, 0 textures, 0 materials, 0 sounds, 1 screens, 0 tables, 0 rows, 0 scripts, 8 entities after "
            "3 frames\n"
            "most common: a 2, B 1, ab 1, b 1, c 1, d 1\n"
            "game script not running");
  game->script_host.game_started = true;
  // The write handle is a temporary and is gone at the end of this statement, before the report
  // looks at the title.
  game->script_host.state->write()->title = "Round \"1\"";
  EXPECT_TRUE(check_report_text(*game, world.engine, 3).ends_with("\ngame script running, title: \"Round \\\"1\\\"\""));
}

TEST_F(GameCheck, LanguagesAndTheKeysTheyLack) {
  // German lacks "menu.quit" and is reported. French has the key with an empty text, which does
  // not count as missing.
  auto texts = std::make_shared<engine::LanguageTexts>();
  (*texts)["en"] = {{"menu.quit", "Quit"}, {"title", "Orchard"}};
  (*texts)["de"] = {{"title", "Obstgarten"}};
  (*texts)["fr"] = {{"menu.quit", ""}, {"title", "Verger"}};
  world.engine.language.texts = texts;
  // Without entities the line of common names is dropped, and the line of languages appears only
  // now that there are texts.
  EXPECT_EQ(check_report_text(*game, world.engine, 0),
            "0 models, 0 textures, 0 materials, 0 sounds, 1 screens, 0 tables, 0 rows, 0 scripts, 0 entities after "
            "0 frames\n"
            "3 languages, 0 dialogues, 0 quests\n"
            "lang de: 1 keys missing from the default language: menu.quit\n"
            "no game script");
}

// These tests give check_game or the real program a project folder on disk; no game is loaded
// beforehand, and each run opens the folder afresh.
class CheckRun : public ProjectTest {};

TEST_F(CheckRun, AProjectThatDoesNotOpenIsTheError) {
  // Without a game.json there is no report at all: the result itself is the error.
  Result<CheckReport> report = check_game(project, 5);
  ASSERT_FALSE(report);
  EXPECT_EQ(report.error().message, (project / "game.json").string() + ": No such file or directory");
}

TEST_F(CheckRun, LoadErrorsComeFirstThenFindingsThenTheEnginesOwn) {
  write("game.json", R"({"script": "missing.luau"})");
  // The two messages below count differently. The loader gives the place in the list from 0, so
  // "box" is entity 1; the finding gives the entity's id, so "faller" is entity 1 as well.
  write("scenes/main.json", R"({"entities": [{"name": "faller", "position": [0, -900, 0]},
                                             {"name": "box", "mesh": "nothing"}]})");
  write("materials/wood.json", R"({"color": "#ffffff"})");
  Result<CheckReport> report = check_game(project, 10);
  ASSERT_TRUE(report) << report.error().message;
  // Only the first three errors are fixed here, since the engine may add its own after them. The
  // assertion also keeps the indexing below within the list.
  ASSERT_GE(report->errors.size(), 3u);
  EXPECT_EQ(report->errors[0], "game.json: script \"scripts/missing.luau\" not found");
  EXPECT_EQ(report->errors[1], "scenes/main.json: entity 1 (box): unknown mesh nothing; known: cube, sphere, plane, "
                               "cylinder, cone, torus, capsule, wedge, pyramid, frustum, dome, tube, arch, stairs");
  EXPECT_EQ(report->errors[2], "\"faller\" (entity 1) fell out of the world (y = -900)");
  // The entity with the unknown mesh was not made, so one entity is left.
  EXPECT_EQ(report->text,
            "0 models, 0 textures, 1 materials, 0 sounds, 1 screens, 0 tables, 0 rows, 0 scripts, 1 entities after "
            "10 frames\n"
            "most common: faller 1\n"
            "no game script");
}

TEST_F(CheckRun, TheGameScriptRunsForEveryFrame) {
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  // The script is found by its path; game.json does not name it.
  write("scripts/game.luau", "frames = 0\nfunction start() end\nfunction update(dt) frames += 1 end");
  Result<CheckReport> report = check_game(project, 7);
  ASSERT_TRUE(report) << report.error().message;
  // The message is built only when the expectation fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(report->errors.empty()) << report->errors.front();
  EXPECT_TRUE(report->text.ends_with("1 scripts, 0 entities after 7 frames\ngame script running")) << report->text;

  write("scripts/game.luau", "function start() error(\"no start\") end");
  report = check_game(project, 7);
  ASSERT_TRUE(report) << report.error().message;
  // A failing start gives two errors: the script's own message first, then the finding that it is
  // not running.
  ASSERT_EQ(report->errors.size(), 2u);
  EXPECT_NE(report->errors[0].find("no start"), std::string::npos) << report->errors[0];
  EXPECT_EQ(report->errors[1], "scripts/game.luau is not running after 7 frames (it never started or an error "
                               "stopped it)");
  EXPECT_TRUE(report->text.ends_with("\ngame script not running")) << report->text;
}

TEST_F(CheckRun, TheTerrainIsBuiltBeforeTheFirstFrameAndItsFailureIsAnError) {
  write("game.json", "{}");
  write("scenes/main.json", R"({"terrain": {"size": 64, "heightmap": "terrain/missing.png"}})");
  Result<CheckReport> report = check_game(project, 3);
  ASSERT_TRUE(report) << report.error().message;
  // Exactly one error after three frames: the failed build is not reported again per frame.
  ASSERT_EQ(report->errors.size(), 1u);
  EXPECT_EQ(report->errors[0],
            "terrain: " + (project / "terrain" / "missing.png").string() + ": No such file or directory");

  write("scenes/main.json", R"({"terrain": {"size": 64, "erosion": 0}})");
  report = check_game(project, 3);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_TRUE(report->errors.empty()) << report->errors.front();
}

// A check runs without a mixer: every sound a script plays gets the next
// voice, and none of them plays.
TEST_F(CheckRun, ScriptSoundsGetVoicesThatNeverPlay) {
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  write("sounds/click.json", R"({"wave": "triangle", "freq": 660, "duration": 0.12, "volume": 0.5})");
  // The script does the checking: the voice of the first frame must be 1, the next 2 and so on,
  // and neither a new nor an older voice may be playing. A mismatch calls error(), which would
  // show in the report.
  write("scripts/game.luau", R"(voices = {}
function start() end
function update(dt)
  local v = play_sound("click")
  table.insert(voices, v)
  if v ~= #voices then error("voice " .. v .. " on frame " .. #voices) end
  for _, old in voices do
    if playing(old) then error("voice " .. old .. " plays") end
  end
end)");
  Result<CheckReport> report = check_game(project, 20);
  ASSERT_TRUE(report) << report.error().message;
  EXPECT_TRUE(report->errors.empty()) << report->errors.front();
  EXPECT_TRUE(report->text.ends_with("game script running")) << report->text;
}

// The check mode of the program: the report on standard output, the errors
// on standard error, and the status.
TEST_F(CheckRun, TheCheckModePrintsTheReportAndItsErrors) {
  write("game.json", "{}");
  write("scenes/main.json", R"({"entities": [{"name": "floor", "mesh": "plane"}]})");
  // This starts the built program as a child process, so argument parsing, both output streams and
  // the exit status are covered too.
  Result<CapturedRun> run = run_captured({HV_PLAY_PROGRAM, {"check", project.string(), "--frames", "3"}});
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->status, 0) << run->err;
  // "No errors." follows the report only when the error list is empty; the failing run below ends
  // without it.
  EXPECT_EQ(run->out,
            "0 models, 0 textures, 0 materials, 0 sounds, 1 screens, 0 tables, 0 rows, 0 scripts, 1 entities after "
            "3 frames\nmost common: floor 1\nno game script\nNo errors.\n");
  EXPECT_EQ(run->err, "");

  write("scenes/main.json", R"({"entities": [{"name": "floor", "position": [0, -501, 0]}]})");
  // Without --frames the program runs 120 frames.
  run = run_captured({HV_PLAY_PROGRAM, {"check", project.string()}});
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->status, 1);
  EXPECT_TRUE(run->out.ends_with("1 entities after 120 frames\nmost common: floor 1\nno game script\n")) << run->out;
  EXPECT_EQ(run->err, "error: \"floor\" (entity 1) fell out of the world (y = -501)\n");

  // A folder that cannot be opened gives no report, and its message has no "error: " in front,
  // unlike the errors of a check.
  run = run_captured({HV_PLAY_PROGRAM, {"check", (project / "nothing").string()}});
  ASSERT_TRUE(run) << run.error().message;
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->out, "");
  EXPECT_TRUE(run->err.starts_with((project / "nothing" / "game.json").string() + ": ")) << run->err;
}

}  // namespace
}  // namespace hv::play::game_check_tests
