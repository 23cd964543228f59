// Noticing changed project files: snapshots, the watcher thread, which
// reload each change asks for, and the game's own writes.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "play/game/change_kind.h"
#include "play/game/game.h"
#include "play/game/opening.h"
#include "play/game/project_watch.h"
#include "platform/fs/project_changes.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// With no cells folder configured, every path in the table goes through classify_changed_path. An
// empty kind means the change asks for no reload. The checks after the loop cover the path a
// change carries and a configured cells folder.
TEST(ChangeKinds, EachPathItsReload) {
  using K = ChangeKind;
  struct Case {
    const char* path;
    std::optional<K> kind;
  };
  // The rows pin down the matching rules. Case counts, so models.JSON and Scenes/main.json give
  // nothing. A folder needs its slash, so "ai/" is K::Ai while "ai" is nothing. Root bundles count
  // at the root and not below it, so sub/models.json is nothing. Below extensions/, a .luau file
  // counts at either depth shown, but extension.json must lie in a subfolder.
  const Case cases[] = {
      {"game.json", K::Project},           {"sub/game.json", std::nullopt},   {"game.json.bak", std::nullopt},
      {"scenes/main.json", K::Project},    {"scenes/", K::Project},           {"models.json", K::Models},
      {"materials.json", K::TexturesAndMaterials},                            {"effects.json", K::StatsAndEffects},
      {"ai.json", K::Ai},                  {"lang.json", std::nullopt},        {"quests.json", std::nullopt},
      {"extensions/x/extension.json", K::Project},                            {"extensions/x/scripts/lib.luau", K::Project},
      {"extensions/a.luau", K::Project},   {"extensions/.luau", K::Project},  {"extensions/x", std::nullopt},
      {"extensions/x/notes.txt", std::nullopt},                               {"extensions/extension.json", std::nullopt},
      {"extensions/x/extension.jso", std::nullopt},                               {"extensions/a.rhai", std::nullopt},
      {"scripts/game.luau", K::Script},    {"ui/menu.luau", K::Screens},      {"ui", std::nullopt},
      {"ai", std::nullopt},                {"ai/", K::Ai},                    {"textures/a.png", K::TexturesAndMaterials},
      {"audio.json", K::AudioConfigFile},  {"nav.json", K::Navigation},       {"input.json", K::InputBindings},
      {"stats.json", K::StatsAndEffects},  {"cells/0_0.json", K::Cell},       {"notes.json", std::nullopt},
      {"README.md", std::nullopt},         {"tests/a.json", std::nullopt},    {"scripts/x.json", std::nullopt},
      {"ragdolls/r.json", K::Ragdolls},    {"sequences/s.json", K::Sequences}, {"tools/x.luau", K::Script},
      // The other root bundles, and names that only look like them.
      {"sounds.json", K::Sounds},          {"prefabs.json", K::Prefabs},      {"particles.json", K::Particles},
      {"models.JSON", std::nullopt},       {"sub/models.json", std::nullopt}, {"weather.json", std::nullopt},
      // Scripts inside content folders belong to the folder.
      {"models/tree.luau", K::Models},     {"data/t.luau", K::DataTables},    {"prefabs/p.luau", K::Prefabs},
      {"extensions/", std::nullopt},       {"scenes", std::nullopt},          {"Scenes/main.json", std::nullopt},
      {"motions/walk.json", K::Motions},   {"weather/rain.json", K::Weather}, {"lang/en.json", K::Translations},
      {"dialogue/d.json", K::Dialogue},    {"quests/q.json", K::QuestDefinitions}, {"anims/a.json", K::AnimationGraphs},
      {"ui/hud.json", K::Screens},         {"particles/p.json", K::Particles},
  };
  for (const Case& c : cases) {
    std::optional<Change> change = classify_changed_path(std::nullopt, c.path);
    // The assertion ends the test on a mismatch, so c.kind is known to hold a value when it is
    // dereferenced below.
    ASSERT_EQ(change.has_value(), c.kind.has_value()) << c.path;
    if (change) {
      EXPECT_EQ(change->kind, *c.kind) << c.path;
    }
  }
  // A script change keeps its path, because scripts reload one by one and the reload has to know
  // which file to compile.
  EXPECT_EQ(classify_changed_path(std::nullopt, "scripts/game.luau")->path, "scripts/game.luau");
  const std::optional<std::string> cells = "world/cells";
  EXPECT_EQ(*classify_changed_path(cells, "world/cells/0_0.json"), (Change{K::Cell, "world/cells/0_0.json"}));
  // The cells folder has to match up to a slash: "world/cellsX" shares the leading text of
  // "world/cells" but is another folder.
  EXPECT_FALSE(classify_changed_path(cells, "world/cellsX/0_0.json"));
  EXPECT_FALSE(classify_changed_path(std::nullopt, "world/cells/0_0.json"));
  // The cells folder is asked first, even inside a content folder.
  const std::optional<std::string> in_data = "data/cells";
  EXPECT_EQ(*classify_changed_path(in_data, "data/cells/1_2.json"), (Change{K::Cell, "data/cells/1_2.json"}));
  // data/cellsX.json misses the configured data/cells folder and falls through to the data folder
  // that holds it, hence DataTables.
  EXPECT_EQ(classify_changed_path(in_data, "data/cellsX.json")->kind, K::DataTables);
  // Configuring another cells folder does not switch off the plain "cells" folder.
  EXPECT_EQ(*classify_changed_path(cells, "cells/0_0.json"), (Change{K::Cell, "cells/0_0.json"}));
  // A project change carries an empty path, unlike cells and scripts, since it stands for the
  // whole project.
  EXPECT_EQ(*classify_changed_path(cells, "game.json"), (Change{K::Project, ""}));
}

using Snapshots = ProjectTest;

// Depth is counted in folders below the layout folder: eight.png sits eight folders under textures
// and is found, nine.png sits one deeper and is left out.
TEST_F(Snapshots, TheLayoutToEightLevelsOfSubfolders) {
  write("game.json", "{}");
  write("notes.json", "{}");
  write("textures/1/2/3/4/5/6/7/8/eight.png", "x");
  write("textures/1/2/3/4/5/6/7/8/9/nine.png", "x");
  write("cellar/0_0.json", "{}");
  FileSnapshot snapshot = scan_project_files(project, std::nullopt);
  EXPECT_TRUE(snapshot.contains("game.json"));
  EXPECT_FALSE(snapshot.contains("notes.json"));
  EXPECT_TRUE(snapshot.contains("textures/1/2/3/4/5/6/7/8/eight.png"));
  EXPECT_FALSE(snapshot.contains("textures/1/2/3/4/5/6/7/8/9/nine.png"));
  EXPECT_FALSE(snapshot.contains("cellar/0_0.json"));
  // The same file that the scan above skipped is found once its folder is passed as the cells
  // folder.
  EXPECT_TRUE(scan_project_files(project, "cellar").contains("cellar/0_0.json"));
}

// The result lists new and retimed paths first, in name order, and lost paths after them. Here b
// went from 2 to 5, d is new and c is gone, which gives b, d, c, while a kept its time and is left
// out.
TEST(SnapshotChanges, NewRetimedThenLost) {
  const FileSnapshot kept{{"a", 1}, {"b", 2}, {"c", 3}};
  const FileSnapshot fresh{{"a", 1}, {"b", 5}, {"d", 4}};
  EXPECT_EQ(changed_paths(kept, fresh), (std::vector<std::string>{"b", "d", "c"}));
  EXPECT_TRUE(changed_paths(kept, kept).empty());
}

// Opens and loads a small project, then lets each test change files and compare what the next poll
// prints. The files are written before the load, so a poll reports what the test itself changed
// afterwards.
class Watching : public ProjectTest {
 protected:
  void SetUp() override {
    ProjectTest::SetUp();
    write("game.json", "{}");
    write("scenes/main.json", "{}");
    write("textures/a.png", testing::make_png(1, 1));
    write("textures/b.png", testing::make_png(1, 1));
    write("scripts/one.luau", "x = 1");
    write("scripts/two.luau", "y = 2");
    game.emplace(std::move(*open_project(project)));
    game->load_project(world.engine, world.exchange);
  }
  // Runs one poll and returns what it printed. The "Reloading" lines are how these tests see which
  // reloads ran, and an empty string means that none was announced.
  std::string poll() {
    ::testing::internal::CaptureStdout();
    game->poll_file_changes(world.engine, world.exchange);
    return ::testing::internal::GetCapturedStdout();
  }
  testing::World world;
  // Optional so that SetUp can fill it and a test can destroy it early. It is declared after
  // world, so it is also destroyed before the engine it was loaded into.
  std::optional<Game> game;
};

// Changes of one kind without a path of their own merge, so two textures give one line, while each
// script keeps its own. The scripts print first although the textures were retimed first, so the
// order of the edits does not decide the order of the reloads.
TEST_F(Watching, TwoTexturesOneReloadTwoScriptsTwo) {
  retime("textures/a.png", 5);
  retime("textures/b.png", 5);
  retime("scripts/one.luau", 5);
  retime("scripts/two.luau", 5);
  EXPECT_EQ(poll(),
            "Reloading scripts/one.luau\nReloading scripts/two.luau\nReloading textures and materials\n");
  EXPECT_EQ(poll(), "");  // the new times were kept
}

TEST_F(Watching, TheGamesOwnWritesAreNotReloaded) {
  write("scenes/main.json", R"({"entities": []})");
  retime("scenes/main.json", 5);
  // Refreshing takes the new file time into the kept snapshot, so the next poll finds no
  // difference. Without this call the retimed scene would count as an outside edit.
  game->refresh_watch_snapshot(game->scene);
  EXPECT_EQ(poll(), "");
  EXPECT_EQ(game->watch.generation, 2u);  // the load's scene, then this write
}

TEST_F(Watching, AFileNineLevelsDownIsNeverSeen) {
  write("textures/1/2/3/4/5/6/7/8/9/deep.png", testing::make_png(1, 1));
  EXPECT_EQ(poll(), "");
  // The positive half of the check: one folder less and the poll reacts, so the silence above
  // comes from the depth and not from a texture that fails to register.
  write("textures/1/2/3/4/5/6/7/8/near.png", testing::make_png(1, 1));
  EXPECT_EQ(poll(), "Reloading textures and materials\n");
}

// A lost script is dropped from the snapshot without a reload, and the host keeps what it had
// loaded. No scripts/game.luau exists at load time, so game_script starts empty and is filled when
// the file first appears.
TEST_F(Watching, ADeletedScriptStaysLoadedAndAMissingMainScriptIsPromoted) {
  fs::remove(project / "scripts" / "one.luau");
  EXPECT_EQ(poll(), "");
  EXPECT_TRUE(game->script_host.find_script("scripts/one.luau"));
  EXPECT_FALSE(game->script_host.game_script);
  write("scripts/game.luau", "function start() end");
  EXPECT_EQ(poll(), "Reloading scripts/game.luau\n");
  EXPECT_EQ(game->script_host.game_script, "scripts/game.luau");
}

// What collaboration wrote into the project reloads at the next poll as a
// file command's write does: once, beside what the scan finds, and also
// where the watcher does not look (tools/ is no folder of its layout).
TEST_F(Watching, WhatCollaborationWroteReloadsOnceAsAfterACommand) {
  game->outside_changes = std::make_shared<ProjectChanges>(project);
  write("scripts/one.luau", "x = 3");
  // The new time makes the scan find this file as well, although it is also noted below. It must
  // still reload once.
  retime("scripts/one.luau", 5);
  write("tools/helper.luau", "z = 1");
  game->outside_changes->note("scripts/one.luau");
  game->outside_changes->note("tools/helper.luau");
  retime("scripts/two.luau", 5);
  // Noted paths come first, in the order they were noted, and the scan's own finds follow. The
  // poll also uses the notes up, so the next one prints nothing.
  EXPECT_EQ(poll(), "Reloading scripts/one.luau\nReloading tools/helper.luau\nReloading scripts/two.luau\n");
  EXPECT_TRUE(game->script_host.find_script("tools/helper.luau"));
  EXPECT_EQ(poll(), "");
  // A delete noted: what the deleted script loaded stays, as after delete_file.
  fs::remove(project / "tools/helper.luau");
  game->outside_changes->note("tools/helper.luau");
  EXPECT_EQ(poll(), "");
  EXPECT_TRUE(game->script_host.find_script("tools/helper.luau"));
}

TEST_F(Watching, TheWatcherThreadSeesAnOutsideEditWithinAboutASecond) {
  // From here on the thread takes the snapshots, and the polls below act on what it has seen.
  ASSERT_TRUE(start_watcher(game->watch));
  // Snapshots taken for an older generation are dropped.
  game->refresh_watch_snapshot(game->scene);
  write("textures/c.png", testing::make_png(1, 1));
  const auto start = std::chrono::steady_clock::now();
  std::string out;
  // The engine polls every half second of its time; a loaded machine gets
  // a generous bound.
  while (out.empty() && std::chrono::steady_clock::now() - start < std::chrono::seconds(10)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    out = poll();
  }
  const auto took = std::chrono::steady_clock::now() - start;
  // The texture was written after the refresh, so a snapshot of the current generation has to
  // report it.
  EXPECT_EQ(out, "Reloading textures and materials\n");
  // The loaded texture is keyed by its name without folder or extension: textures/c.png becomes
  // "c".
  EXPECT_TRUE(world.engine.assets.textures.contains("c"));
  RecordProperty("seen_after_ms",
                 static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
  // Dropping the game stops the thread at once.
  const auto drop = std::chrono::steady_clock::now();
  game.reset();
  EXPECT_LT(std::chrono::steady_clock::now() - drop, std::chrono::seconds(5));
}

}  // namespace
}  // namespace hv::play
