// Opening a project and loading it: the steps of the load, the main
// script, the extensions' libraries and the player's settings.

#include <gtest/gtest.h>

#include <algorithm>

#include "engine/sim/debug_gate.h"
#include "engine/sim/frame_mailbox.h"
#include "engine/sim/sim_start.h"
#include "platform/os/system_info.h"
#include "play/game/game.h"
#include "play/game/game_hooks.h"
#include "play/game/opening.h"
#include "play/game/project_load.h"
#include "play/script/host_records.h"
#include "play/settings/settings_folder.h"
#include "play/tests/game_fixture.h"
#include "render/gpu/quality.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

// Takes a game from a project folder to a loaded world and checks what each step leaves behind. A
// Game comes from open_project, open_folder or GameHooks, and load_project then fills the engine,
// the script host and the player's settings. Failing to open is returned as a Result, but problems
// met while loading are collected in script_host.error_log and the load carries on, so many tests
// compare that log. The world belongs to the fixture, so several loads within one test act on the
// same engine.
class GameLoad : public ProjectTest {
 protected:
  // Tests write game.json first: the Game is moved out of the Result, and a failed Result has none
  // to give.
  Game open() {
    Result<Game> game = open_project(project);
    EXPECT_TRUE(game) << (game ? "" : game.error().message);
    return std::move(*game);
  }
  static std::vector<std::string> errors(const Game& game) { return game.script_host.error_log; }
  // Matches a whole log line, not a part of one, so callers pass the full message.
  static bool has_error(const Game& game, std::string_view text) {
    const auto& log = game.script_host.error_log;
    return std::find(log.begin(), log.end(), text) != log.end();
  }
  testing::World world;
};

TEST_F(GameLoad, OpeningTakesTheManifestAndASnapshot) {
  write("game.json", R"({"title": "Race", "scene": "scenes/track.json"})");
  write("scenes/track.json", "{}");
  Game game = open();
  EXPECT_EQ(game.folder, project);
  EXPECT_EQ(game.scene_path, "scenes/track.json");
  EXPECT_EQ(*game.manifest.title, "Race");
  EXPECT_TRUE(game.watch.snapshot.contains("game.json"));
  EXPECT_TRUE(game.watch.snapshot.contains("scenes/track.json"));
  EXPECT_EQ(game.next_poll, 0.0f);
  EXPECT_FALSE(game.no_manifest || game.player_mode);
  // An empty game never takes the manifest's values.
  Game empty(project);
  // This is the scene path a Game starts with, and the one used when a manifest names no scene.
  EXPECT_EQ(empty.scene_path, "scenes/main.json");
  EXPECT_FALSE(empty.manifest.title);
}

TEST_F(GameLoad, OpenFolderServesCodeEditing) {
  fs::create_directories(project / "game.json");  // a folder named game.json is no manifest
  Result<Game> game = open_folder(project);
  ASSERT_TRUE(game);
  EXPECT_TRUE(game->no_manifest);
  write("plain.txt", "x");
  EXPECT_EQ(open_folder(project / "plain.txt").error().message, (project / "plain.txt").string() + " is not a folder");
  // A game without a manifest resets its scripts and loads nothing else.
  game->load_project(world.engine, world.exchange);
  // The folder has no scenes/main.json either, so trying to load the default scene would have
  // logged an error.
  EXPECT_TRUE(errors(*game).empty());
}

TEST_F(GameLoad, TheOldManifestStaysWhenGameJsonVanishes) {
  write("game.json", R"({"title": "Race", "scene": "scenes/track.json"})");
  write("scenes/track.json", R"({"entities": [{"name": "car"}]})");
  Game game = open();
  game.load_project(world.engine, world.exchange);
  // The streamed message is evaluated only when the check fails, so indexing the log is fine
  // although it is expected to be empty.
  EXPECT_TRUE(errors(game).empty()) << errors(game)[0];
  EXPECT_TRUE(world.engine.entities.first_named("car"));
  EXPECT_EQ(world.engine.project_root, project.string());

  fs::remove(project / "game.json");
  // The scene changes from car to bus so that the second load can be told from what the first one
  // left in the world.
  write("scenes/track.json", R"({"entities": [{"name": "bus"}]})");
  game.load_project(world.engine, world.exchange);
  EXPECT_TRUE(has_error(game, (project / "game.json").string() + ": No such file or directory"));
  EXPECT_EQ(*game.manifest.title, "Race");
  EXPECT_EQ(game.scene_path, "scenes/track.json");
  EXPECT_TRUE(world.engine.entities.first_named("bus"));  // the load went on to its end
}

TEST_F(GameLoad, AMissingSceneIsReportedByItsPath) {
  write("game.json", "{}");
  Game game = open();
  game.load_project(world.engine, world.exchange);
  // A scene is reported by its path within the project, while a missing game.json is reported by
  // its full path.
  EXPECT_EQ(errors(game), std::vector<std::string>{"scenes/main.json: No such file or directory"});
}

TEST_F(GameLoad, MainScriptIsFoundOnlyWhenNamedScriptsAreMissing) {
  write("scenes/main.json", "{}");
  write("game.json", "{}");
  {
    Game game = open();
    game.load_project(world.engine, world.exchange);
    EXPECT_TRUE(errors(game).empty());
    // With no script named in the manifest, having none is no error and game_script stays empty.
    EXPECT_FALSE(game.script_host.game_script);
  }
  write("game.json", R"({"script": "missing.luau"})");
  {
    Game game = open();
    game.load_project(world.engine, world.exchange);
    // The manifest gives a bare file name, which is looked up under scripts/.
    EXPECT_EQ(errors(game), std::vector<std::string>{"game.json: script \"scripts/missing.luau\" not found"});
  }
  write("game.json", R"({"script": "main.luau"})");
  // The doubled equals sign is a syntax error, so the file exists but does not compile.
  write("scripts/main.luau", "local x = = 1");
  write("scripts/lib/util.luau", "function helper() return 1 end");
  {
    Game game = open();
    game.load_project(world.engine, world.exchange);
    ASSERT_EQ(errors(game).size(), 1u);
    EXPECT_TRUE(errors(game)[0].starts_with("scripts/main.luau: ")) << errors(game)[0];
    EXPECT_FALSE(game.script_host.game_script);
    // A broken main script does not keep the other files under scripts/ from being registered.
    EXPECT_TRUE(game.script_host.find_script("scripts/lib/util.luau"));
  }
  write("scripts/main.luau", "function start() end");
  Game game = open();
  game.load_project(world.engine, world.exchange);
  EXPECT_EQ(game.script_host.game_script, "scripts/main.luau");
}

TEST_F(GameLoad, AtMost64LibraryScriptsEachWithAFullBudget) {
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  for (const char* ext : {"a", "b"}) {
    std::string scripts;
    // Two extensions with 40 scripts each make 80, which is 16 over the limit of 64.
    for (int i = 0; i < 40; ++i) {
      const std::string name = "s" + std::to_string(i) + ".luau";
      // Together the libraries spend more than one call's budget; alone each fits.
      write(std::string("extensions/") + ext + "/" + name,
            std::string("local n = 0 for i = 1, 1500 do n += i end\nfunction ") + ext + std::to_string(i) +
                "() return n end");
      // Builds the inside of a JSON list, such as "s0.luau", "s1.luau", with a comma before each
      // name but the first.
      scripts += (i ? ", \"" : "\"") + name + "\"";
    }
    write(std::string("extensions/") + ext + "/extension.json",
          std::string(R"({"id": ")") + ext + R"(", "name": "x", "version": "1", "scripts": [)" + scripts + "]}");
  }
  Game game = open();
  game.load_project(world.engine, world.exchange);
  std::vector<std::string> expected;
  // Extension a uses 40 of the 64 places, leaving 24 for b. Its scripts 0 to 23 load, and 24 to 39
  // are each reported by name.
  for (int i = 24; i < 40; ++i) expected.push_back("extensions/b/s" + std::to_string(i) + ".luau: more than 64 library scripts");
  EXPECT_EQ(errors(game), expected);
  std::optional<luau::Value> base = *host_record(game.script_host.vm).env_base.read();
  ASSERT_TRUE(base);
  luau::Vm& vm = game.script_host.vm;
  // b23 is the last script within the limit and b24 the first beyond it. The global functions that
  // libraries define are found in env_base.
  EXPECT_EQ(vm.raw_get(*base, luau::Value::string("b23")).kind(), luau::Kind::Function);
  EXPECT_EQ(vm.raw_get(*base, luau::Value::string("b24")).kind(), luau::Kind::Nil);
}

TEST_F(GameLoad, ALibraryDefiningAHookIsRefusedWhole) {
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  write("extensions/x/extension.json", R"({"id": "x", "name": "x", "version": "1", "scripts": ["a.luau", "b.luau"]})");
  // helper comes before update, so it would already be defined if the library were taken piece by
  // piece.
  write("extensions/x/a.luau", "function helper() end\nfunction update(dt) end");
  // This loop has no end, so the load has to cut it off for the test to finish. It also shows that
  // the refusal of a.luau does not keep b.luau from being tried.
  write("extensions/x/b.luau", "local n = 0 while true do n += 1 end");
  Game game = open();
  game.load_project(world.engine, world.exchange);
  ASSERT_EQ(errors(game).size(), 2u);
  EXPECT_EQ(errors(game)[0], "extensions/x/a.luau: a library cannot define update, which is a script hook name");
  EXPECT_TRUE(errors(game)[1].starts_with("extensions/x/b.luau: ")) << errors(game)[1];
  luau::Vm& vm = game.script_host.vm;
  std::optional<luau::Value> base = *host_record(vm).env_base.read();
  ASSERT_TRUE(base);
  // The harmless function went with the rest of the refused library.
  EXPECT_EQ(vm.raw_get(*base, luau::Value::string("helper")).kind(), luau::Kind::Nil);
}

TEST_F(GameLoad, PlayerSettingsLoadAndAFailedSaveIsReported) {
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  const fs::path file = settings_folder(project) / "settings.json";
  fs::create_directories(file.parent_path());
  // One good value and one bad: vsync must survive although quality is dropped from the same file.
  ASSERT_TRUE(write_file_atomic(file, R"({"vsync": false, "quality": "extreme"})"));
  Game game = open();
  // Set before the load, which is when the settings file is read.
  game.read_player_settings = true;
  ::testing::internal::CaptureStdout();
  game.load_project(world.engine, world.exchange);
  const std::string out = ::testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(file.string() + ": ignored setting \"quality\""), std::string::npos) << out;
  {
    auto state = game.script_host.state->read();
    ASSERT_TRUE(state->settings.find("vsync"));
    EXPECT_FALSE(state->settings.find("quality"));
    // The ignored setting is a printed line as well as standard output, and the test log of errors
    // is not where it is looked for.
    ASSERT_EQ(state->printed_lines.size(), 1u);
  }
  // The store of the last load has a change it cannot write: the next load
  // says so instead of losing it quietly.
  write("blocker", "a file where a folder should be");
  {
    auto state = game.script_host.state->write();
    // The path runs through a regular file, so no folder can be made there and the save must fail.
    // Setting vsync from false to true leaves the store with a change to write.
    state->settings.path = project / "blocker" / "settings.json";
    ASSERT_TRUE(state->settings.set("vsync", json::Value(true)));
  }
  game.load_project(world.engine, world.exchange);
  ASSERT_EQ(errors(game).size(), 1u);
  // Only the start is compared, since the rest of the message is the reason for the failure.
  EXPECT_TRUE(errors(game)[0].starts_with((project / "blocker" / "settings.json").string() + ": "));
}

TEST_F(GameLoad, SettingsBesideTheSavesFolder) {
  EXPECT_EQ(player_settings_path(project, std::nullopt), settings_folder(project) / "settings.json");
  // The settings file goes into the folder that contains the saves folder.
  EXPECT_EQ(player_settings_path(project, fs::path("/tmp/run/saves")), fs::path("/tmp/run/settings.json"));
  // A bare "saves" has no parent folder in its path, so here the settings go inside it instead.
  EXPECT_EQ(player_settings_path(project, fs::path("saves")), fs::path("saves/settings.json"));
  Game game(project);
  EXPECT_EQ(game_saves_dir(game), settings_folder(project) / "saves");
  game.saves_folder = "/tmp/run/saves";
  EXPECT_EQ(game_saves_dir(game), fs::path("/tmp/run/saves"));
}

TEST(TextureLimit, AQuarterOfMemoryWithinTheGpuAndTheBounds) {
  constexpr uint64_t GiB = uint64_t{1} << 30, MiB = uint64_t{1} << 20;
  struct Case {
    std::optional<uint64_t> memory, gpu;
    uint64_t limit;
  };
  // The limit is a quarter of memory, at most three quarters of a known GPU size, held between 512
  // MiB and 16 GiB. For 64 GiB and a 2 GiB GPU, 16 GiB is cut to 1536 MiB. A GPU size of 0 counts
  // as unknown, so 256 GiB gives 64 GiB, cut to 16. With 100 MiB of GPU memory the lower bound
  // wins over the 75 MiB share. Unknown memory gives 2 GiB.
  for (const Case& c : {Case{8 * GiB, 4 * GiB, 2 * GiB}, Case{1 * GiB, std::nullopt, 512 * MiB},
                        Case{std::nullopt, std::nullopt, 2 * GiB}, Case{64 * GiB, 2 * GiB, 1536 * MiB},
                        Case{256 * GiB, 0, 16 * GiB}, Case{16 * GiB, 100 * MiB, 512 * MiB}})
    EXPECT_EQ(texture_memory_limit(c.memory, c.gpu), c.limit);
}

TEST_F(GameLoad, APlayersRunLimitsTexturesAndTheNetwork) {
  write("game.json", R"({"net": {"servers": ["localhost", "play.example.org"], "lan": true}})");
  write("scenes/main.json", "{}");
  Game game = open();
  game.player_mode = true;
  game.load_project(world.engine, world.exchange);
  ASSERT_TRUE(world.engine.assets.texture_limit);
  // No GPU is published in this program: the machine's memory decides.
  ASSERT_FALSE(render::gpu_info());
  EXPECT_EQ(*world.engine.assets.texture_limit, texture_memory_limit(system_memory()->total, std::nullopt));
  // localhost is dropped from the servers the manifest asked for, and the other name is kept.
  EXPECT_EQ(game.net_policy, (engine::NetPolicy{{"play.example.org"}, false, true}));
  // The script state holds the policy too, and the two must agree.
  EXPECT_EQ(game.script_host.state->read()->net_policy, game.net_policy);
  EXPECT_EQ(errors(game).size(), 2u);
}

TEST_F(GameLoad, APlayersTextureLimitComesFromThePublishedHardware) {
  constexpr uint64_t GiB = uint64_t{1} << 30, MiB = uint64_t{1} << 20;
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  // The slot is the process's: empty it again whatever happens here.
  struct Unpublish {
    ~Unpublish() { render::reset_gpu_info_for_tests(); }
  } unpublish;
  // Guards the starting point: a summary left by an earlier test would stay published across tests
  // in this process.
  ASSERT_FALSE(render::gpu_info());
  struct Case {
    const char* what;
    std::optional<SystemMemory> memory;
    // Empty means no GPU at all, while 0 means a GPU whose size is not known; both leave the
    // quarter of memory uncapped.
    std::optional<uint64_t> vram;
    uint64_t limit;
  };
  // This machine's own memory gives none of these limits.
  const Case cases[] = {
      {"64 GiB, a 2 GiB GPU: three quarters of the GPU", SystemMemory{64 * GiB, 32 * GiB}, 2 * GiB, 1536 * MiB},
      {"32 GiB, a GPU of unknown size: a quarter of the memory", SystemMemory{32 * GiB, 16 * GiB}, 0, 8 * GiB},
      {"40 GiB and no GPU", SystemMemory{40 * GiB, 20 * GiB}, std::nullopt, 10 * GiB},
      {"memory unknown: 2 GiB", std::nullopt, std::nullopt, 2 * GiB},
  };
  for (const Case& c : cases) {
    std::optional<render::GpuSummary> gpu;
    if (c.vram) gpu = render::GpuSummary{"Test GPU", render::GpuKind::Discrete, {1, 3, 0}, *c.vram};
    // Published before load_project, which works out the limit from it. Each case expects a
    // different limit, so a value left in the shared engine by the previous case would fail the
    // check.
    render::set_gpu_info(
        render::pick_quality(render::hardware_info_from(c.memory, 8, gpu), std::nullopt, std::nullopt));
    Game game = open();
    game.player_mode = true;
    game.load_project(world.engine, world.exchange);
    ASSERT_TRUE(world.engine.assets.texture_limit) << c.what;
    EXPECT_EQ(*world.engine.assets.texture_limit, c.limit) << c.what;
  }
}

TEST_F(GameLoad, TheSimulationThreadsHooksOpenTheGame) {
  engine::SimStart start;
  start.project_folder = project.string();
  {
    // No manifest: an empty game runs and says why.
    GameHooks hooks;
    // Opening fails here, but the hooks still hold a Game, and the reason goes into its error log
    // instead of being returned.
    hooks.open_game(start);
    ASSERT_TRUE(hooks.game);
    EXPECT_EQ(errors(*hooks.game), std::vector<std::string>{(project / "game.json").string() + ": No such file or directory"});
    EXPECT_TRUE(hooks.watches_files());
  }
  write("game.json", "{}");
  write("scenes/main.json", "{}");
  start.player_mode = true;
  start.join = {};  // --no-join
  // Lies outside the project folder, so the later check can tell it from the default place for
  // saves.
  start.saves_folder = (root_ / "saves").string();
  start.debug_gate = std::make_shared<engine::DebugGate>();
  GameHooks hooks;
  hooks.open_game(start);
  EXPECT_TRUE(errors(*hooks.game).empty());
  EXPECT_TRUE(hooks.game->player_mode);
  EXPECT_FALSE(hooks.game->join_allowed);
  EXPECT_FALSE(hooks.watches_files());
  EXPECT_FALSE(hooks.game->watch.watcher);  // no watcher for a player
  // The script host must hold the very gate that was passed in, not another one; comparing shared
  // pointers compares the object they point to.
  EXPECT_EQ(hooks.game->script_host.debugger, start.debug_gate);
  // The saves folder is already in the script state after open_game, before load_game runs.
  EXPECT_EQ(hooks.game->script_host.state->read()->saves.folder(), root_ / "saves");
  hooks.load_game(world.engine, world.exchange);
  // Screenshots stay under the project folder even when the saves are sent elsewhere.
  EXPECT_EQ(world.engine.screenshots_dir, (project / "screenshots").string());
  // Code editing opens a folder without a manifest as an empty game.
  start.code_mode = true;
  start.player_mode = false;
  // The fixture creates this folder and puts no game.json in it.
  start.project_folder = (root_ / "config").string();
  GameHooks code;
  code.open_game(start);
  EXPECT_TRUE(code.game->no_manifest);
  // Player mode is off again, so it is code mode that turns file watching off here.
  EXPECT_FALSE(code.watches_files());
}

}  // namespace
}  // namespace hv::play
