// Hot reload of each change kind, the checks of changed cell files, the
// cells folder in the project check, and the reload after a command's own
// writes.

#include <gtest/gtest.h>

#include "json/text/writer.h"
#include "play/game/cell_check.h"
#include "play/game/check_game.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// Writes files into a project folder, has a Game reload or check them, and compares the captured
// standard output, the script host's error log and the engine's state with what is expected.
// HotReload owns the World and the Game, and the other two fixtures build on it: CellChecks opens
// a scene with a cells block, and ReloadAfterWrite goes through reload_after_write instead of
// hot_reload. Tests write first, reload next and read new_errors last; that call empties the log,
// so an error left unread turns up in the next comparison.
class HotReload : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    open();
  }
  void open() {
    // Calling open again replaces the Game, with its script host and file watch, while the World
    // stays the same. The result of open_project is dereferenced unchecked, so the manifest has to
    // be written before this runs.
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
  }
  // Captures just the reload itself, so output from opening the project is not in the result.
  // GoogleTest allows one stdout capture at a time, so this must not be called while another
  // capture is open.
  std::string reload(Change change) {
    ::testing::internal::CaptureStdout();
    game->hot_reload(world.engine, world.exchange, change);
    return ::testing::internal::GetCapturedStdout();
  }
  // The errors reported since the last call.
  std::vector<std::string> new_errors() {
    std::vector<std::string> out(game->script_host.error_log.begin(), game->script_host.error_log.end());
    game->script_host.error_log.clear();
    return out;
  }
  testing::World world;
  std::optional<Game> game;
};

TEST_F(HotReload, EachKindPrintsItsLine) {
  using K = ChangeKind;
  // The project holds just a manifest and an empty scene, so the loaders run here without content
  // to load. The line has to be printed all the same, and without an error.
  const std::pair<Change, const char*> cases[] = {
      {{K::Project}, "Reloading project\n"},
      {{K::Models}, "Reloading models\n"},
      {{K::Sounds}, "Reloading sounds\n"},
      {{K::TexturesAndMaterials}, "Reloading textures and materials\n"},
      {{K::Screens}, "Reloading screens\n"},
      {{K::DataTables}, "Reloading data tables\n"},
      {{K::StatsAndEffects}, "Reloading stats and effects\n"},
      {{K::Particles}, "Reloading particles\n"},
      {{K::Ai}, "Reloading AI\n"},
      {{K::AnimationGraphs}, "Reloading animation graphs\n"},
      {{K::Motions}, "Reloading motions\n"},
      {{K::Weather}, "Reloading weather\n"},
      {{K::Navigation}, "Reloading nav settings\n"},
      {{K::Cell, "cells/0_0.json"}, "Checking cells/0_0.json\n"},
      {{K::InputBindings}, "Reloading input bindings\n"},
      {{K::Translations}, "Reloading translations\n"},
      {{K::Dialogue}, "Reloading dialogue\n"},
      {{K::QuestDefinitions}, "Reloading quests\n"},
      {{K::Prefabs}, "Reloading prefabs\n"},
      {{K::Sequences}, "Reloading sequences\n"},
      {{K::AudioConfigFile}, "Reloading audio.json\n"},
      {{K::Ragdolls}, "Reloading ragdolls\n"},
      {{K::Script, "scripts/gone.luau"}, ""},  // a deleted script prints nothing
  };
  // The rows run in order on one Game. A mismatch does not stop the loop, so the kind's number is
  // added to tell which row failed.
  for (const auto& [change, line] : cases) EXPECT_EQ(reload(change), line) << static_cast<int>(change.kind);
  EXPECT_TRUE(new_errors().empty());  // without a cells block a cell file is not looked at
}

TEST_F(HotReload, TexturesBringTheirMaterialsAndScreensAndInputItsBindings) {
  write("textures/bark.png", testing::make_png(2, 2));
  write("materials/bark.json", R"({"texture": "bark"})");
  write("ui/hud.json", R"({"panels": [{"type": "panel", "children": []}]})");
  // One change has to cover all three files: no separate change is sent for the material or the
  // screen.
  reload({ChangeKind::TexturesAndMaterials});
  EXPECT_TRUE(world.engine.assets.textures.contains("bark"));
  EXPECT_TRUE(world.engine.asset_names.materials.find("bark"));
  EXPECT_TRUE(world.engine.ui.screens.contains("hud")) << "the screens come after the images they draw";

  write("input.json", R"({"actions": {"leap": ["space"]}})");
  reload({ChangeKind::InputBindings});
  EXPECT_TRUE(world.engine.input.action_map.actions.contains("leap"));
  // This is valid JSON of the wrong shape, so the file is refused for its content and not for its
  // syntax.
  write("input.json", R"({"actions": 5})");
  reload({ChangeKind::InputBindings});
  EXPECT_TRUE(world.engine.input.action_map.actions.contains("leap"));  // a broken file keeps the map
  EXPECT_EQ(new_errors().size(), 1u);
}

TEST_F(HotReload, AFixedMainScriptBecomesTheGameScriptAndStarts) {
  // The unclosed parenthesis keeps the script from compiling. SetUp opened the project while it
  // had no scripts, so it is opened again to meet the broken one.
  write("scripts/game.luau", "function start( started = true end");
  open();
  EXPECT_FALSE(game->script_host.game_script);
  write("scripts/game.luau", "function start() end");
  EXPECT_EQ(reload({ChangeKind::Script, "scripts/game.luau"}), "Reloading scripts/game.luau\n");
  EXPECT_EQ(game->script_host.game_script, "scripts/game.luau");
  // The flags are read after one update, so the test holds whether start runs during the reload or
  // in the frame after it.
  game->update(world.engine, world.exchange);
  EXPECT_TRUE(game->script_host.game_started);
  EXPECT_FALSE(game->script_host.game_failed);
}

class CellChecks : public HotReload {
 protected:
  void SetUp() override {
    // Skips HotReload::SetUp on purpose, since that would write a scene without cells and open the
    // project with it.
    ProjectTest::SetUp();
    write("game.json", "{}");
    // With size 10, cell x_z spans x*10 to x*10 + 10 along x, and the same along z: cell -1_0
    // covers x from -10 to 0 and z from 0 to 10.
    write("scenes/main.json", R"({"cells": {"dir": "world", "size": 10, "load": 20, "unload": 30}})");
    fs::create_directories(project / "world");
    open();
  }
};

TEST_F(CellChecks, AChangedCellFileIsNamedReadAndCheckedAgainstItsCell) {
  // The file is not written at all, yet the error is about its name: the name is judged before the
  // file is read.
  EXPECT_EQ(reload({ChangeKind::Cell, "world/1_x.json"}), "Checking world/1_x.json\n");
  EXPECT_EQ(new_errors(), std::vector<std::string>{"world/1_x.json: cell files are named <x>_<z>.json with whole "
                                                   "numbers"});
  reload({ChangeKind::Cell, "cells/0_0.json"});  // under cells/, but not the scene's folder
  EXPECT_EQ(new_errors(), std::vector<std::string>{"cells/0_0.json: cell files are named <x>_<z>.json with whole "
                                                   "numbers"});
  // 0_0.json is a well-formed name, but one folder too deep, so it is refused as well.
  reload({ChangeKind::Cell, "world/deep/0_0.json"});
  EXPECT_EQ(new_errors().size(), 1u);

  // Cell 1_2 covers x from 10 to 20 and z from 20 to 30, so both entities lie inside it and the
  // mesh is the one thing wrong. Entities are counted from 0, which makes "odd" entity 1.
  write("world/1_2.json", R"({"entities": [{"name": "in", "position": [15, 0, 25]},
                                           {"name": "odd", "mesh": "nothing", "position": [11, 0, 21]}]})");
  reload({ChangeKind::Cell, "world/1_2.json"});
  EXPECT_EQ(new_errors(), std::vector<std::string>{
                              "world/1_2.json: entity 1 (odd): unknown mesh nothing; known: cube, sphere, plane, "
                              "cylinder, cone, torus, capsule, wedge, pyramid, frustum, dome, tube, arch, stairs"});
  // A cell without state has nothing to reset, so a changed file leaves no mark here.
  EXPECT_TRUE(game->scene.cell_state.waiting_for_reset.empty());

  // Marks the cell as loaded by hand, without spawning its entities, so the count of 0 at the end
  // shows that the check spawned none either.
  game->scene.cell_state.loaded.insert({1, 2});
  reload({ChangeKind::Cell, "world/1_2.json"});
  EXPECT_EQ(new_errors().back(),
            "world/1_2.json: changed while cell 1_2 has state; the game keeps its state until you run the cells "
            "command with reset [1, 2]");
  EXPECT_TRUE(game->scene.cell_state.waiting_for_reset.contains(CellKey{1, 2}));
  EXPECT_EQ(world.engine.entities.size(), 0u);  // the live cell is left as it is
}

TEST_F(CellChecks, TheProjectCheckListsTheCellsFolder) {
  // Neither this file nor 0_0.JSON appears in the errors below: other extensions are passed over,
  // and the match on .json is case-sensitive.
  write("world/notes.txt", "x");
  write("world/0_0.JSON", "{}");
  write("world/1_x.json", "{}");
  write("world/0_0.json", R"({"entities": [{"position": [1, 0, 1]}]})");
  write("world/-1_0.json", R"({"entities": [{"mesh": "nothing", "position": [-5, 0, 5]}]})");
  check_cells_folder(*game, world.engine);
  // The comparison depends on order. The files are reported by name, and "-" sorts before "1". The
  // naming error here also gives two example names, which the hot reload's text does not.
  EXPECT_EQ(new_errors(), (std::vector<std::string>{
                              "world/-1_0.json: entity 0: unknown mesh nothing; known: cube, sphere, plane, cylinder, "
                              "cone, torus, capsule, wedge, pyramid, frustum, dome, tube, arch, stairs",
                              "world/1_x.json: cell files are named <x>_<z>.json with whole numbers, like 0_0.json or "
                              "-2_5.json",
                          }));
}

class ReloadAfterWrite : public HotReload {
 protected:
  // The reply starts with a key of its own, to show that the reload adds to it and does not
  // replace it. The output goes to printed, which holds the last call's text alone.
  json::Value after(std::vector<std::string> paths) {
    json::Value reply = json::Value::object();
    reply.set("wrote", true);
    ::testing::internal::CaptureStdout();
    game->reload_after_write(world.engine, world.exchange, paths, reply);
    printed = ::testing::internal::GetCapturedStdout();
    return reply;
  }
  std::string printed;
};

TEST_F(ReloadAfterWrite, OnlyPathsThatReloadAddToTheReply) {
  write("README.md", "hello");
  EXPECT_EQ(json::to_text(after({"README.md"})), R"({"wrote":true})");
  EXPECT_EQ(printed, "");

  write("scenes/main.json", R"({"entities": [{"name": "a", "mesh": "nothing"}]})");
  // "wrote" was set first but comes last, because the text lists the keys in name order.
  EXPECT_EQ(json::to_text(after({"scenes/main.json"})),
            R"({"errors":["scenes/main.json: entity 0 (a): unknown mesh nothing; known: cube, sphere, plane, )"
            R"(cylinder, cone, torus, capsule, wedge, pyramid, frustum, dome, tube, arch, stairs"],)"
            R"("reloaded":true,"wrote":true})");
  write("scenes/main.json", "{}");
  // An empty errors array means the path reloaded cleanly; for a path that does not reload, as
  // with README.md above, both keys are missing.
  EXPECT_EQ(json::to_text(after({"scenes/main.json"})), R"({"errors":[],"reloaded":true,"wrote":true})");
}

TEST_F(ReloadAfterWrite, TimesAreRecordedAtOnceAndEachPathReloads) {
  const uint64_t generation = game->watch.generation;
  write("textures/a.png", testing::make_png(1, 1));
  write("textures/b.png", testing::make_png(1, 1));
  after({"textures/a.png", "textures/b.png", "notes/x.txt"});
  EXPECT_EQ(printed, "Reloading textures and materials\nReloading textures and materials\n");
  // All three paths count, also notes/x.txt, which was not written and reloads nothing.
  EXPECT_EQ(game->watch.generation, generation + 3);
  EXPECT_TRUE(game->watch.snapshot.contains("textures/a.png"));
  EXPECT_FALSE(game->watch.snapshot.contains("notes/x.txt"));
  ::testing::internal::CaptureStdout();
  game->poll_file_changes(world.engine, world.exchange);
  EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");  // already seen

  fs::remove(project / "textures" / "a.png");
  // The deletion is recorded as well: the path leaves the snapshot.
  after({"textures/a.png"});
  EXPECT_FALSE(game->watch.snapshot.contains("textures/a.png"));
}

TEST_F(ReloadAfterWrite, ARepeatedErrorAddsNothingAndAProjectReloadGivesAtMostThirty) {
  write("textures/my tex.png", testing::make_png(1, 1));
  const std::string bad = R"(textures/my tex.png: "my tex" cannot be a texture name; use letters, digits, - and _)";
  EXPECT_EQ(after({"textures/my tex.png"})["errors"], json::Value::array({bad}));
  // The file is still refused, but a line that repeats the one before it is not logged again, and
  // the reply carries just the newly logged errors.
  EXPECT_EQ(after({"textures/my tex.png"})["errors"], json::Value::array());

  // Starting at 100 gives the names equal width, so s100 to s139 sort in number order. Of the 40
  // errors the reply keeps the last 30, s110 to s139, which puts s139 at index 29.
  for (int i = 0; i < 40; ++i) write("scripts/s" + std::to_string(100 + i) + ".luau", "this is not luau");
  const json::Value reply = after({"game.json"});
  ASSERT_EQ(reply.find("errors")->size(), 30u);
  EXPECT_TRUE((*reply.find("errors"))[29].as_string().starts_with("scripts/s139.luau"));
}

TEST_F(ReloadAfterWrite, AFolderWithoutManifestReloadsNothing) {
  fs::remove(project / "game.json");
  game.emplace(std::move(*open_folder(project)));
  const uint64_t generation = game->watch.generation;
  write("scenes/other.json", "{}");
  EXPECT_EQ(json::to_text(after({"scenes/other.json"})), R"({"wrote":true})");
  // Without a manifest the call ends before it records anything, whereas above even a path that
  // reloads nothing raised the generation.
  EXPECT_EQ(game->watch.generation, generation);
  EXPECT_FALSE(game->watch.snapshot.contains("scenes/other.json"));
}

}  // namespace
}  // namespace hv::play
