// Starting the editor with real child processes: a stand-in engine
// program records its folder and arguments, makes a project for `new`
// (slowly, so that a start that did not wait for it shows), and fails when
// told to; the real engine program writes the project it is asked for.

#include <gtest/gtest.h>

#include "platform/fs/files.h"
#include "player/app/account_flow.h"
#include "player/app/editor_start.h"
#include "player/tests/launcher_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::LauncherFolders;
using testing::read_test_file;
using testing::write_program;
using testing::write_test_file;

// One line a run: its working folder, then each argument after "|". An
// editor run stays for EDITOR_STAYS seconds when that is set.
constexpr std::string_view kStandIn =
    R"(log() { printf '%s' "$PWD" >> "$ENGINE_LOG"; for a in "$@"; do printf '|%s' "$a" >> "$ENGINE_LOG"; done; printf '\n' >> "$ENGINE_LOG"; }
if [ "$1" = new ]; then
  mkdir -p "$2" && printf 'name = "made"\n' > "$2/Halvern.toml" && printf '{}' > "$2/game.json"
  sleep 0.3
  log "$@"
  if [ -n "$NEW_SAYS" ]; then printf 'making the project\n%s\n\n' "$NEW_SAYS" >&2; fi
  exit "${NEW_EXIT:-0}"
fi
log "$@"
if [ -n "$EDITOR_STAYS" ]; then sleep "$EDITOR_STAYS"; fi)";

class EditorStart : public ::testing::Test {
 protected:
  LauncherFolders f;
  fs::path log = f.root / "engine.log";
  LauncherPrefs prefs{.projects_dir = f.projects};

  void SetUp() override { f.user.set("ENGINE_LOG", log.string()); }
  EngineLookup beside(const char* name) {
    write_program(f.launcher_dir / name, kStandIn);
    return {f.launcher, {}};
  }
  // The log once it holds `lines` lines (the editor is not waited for).
  std::vector<std::string> runs(std::size_t lines) {
    std::vector<std::string> out;
    for (int i = 0; i < 400; ++i) {
      out.clear();
      const std::string text = read_test_file(log);
      for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        out.push_back(text.substr(at, end - at));
      if (out.size() >= lines) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return out;
  }
  std::string cwd() const { return fs::current_path().string(); }
};

TEST_F(EditorStart, WithoutAFolderTheNextUntitledIsMadeThenOpened) {
  fs::create_directories(f.projects / "Untitled");
  fs::create_directories(f.projects / "Untitled 2");
  write_test_file(f.projects / "Untitled 3", "a file takes the name too");
  ASSERT_TRUE(launch_editor(std::nullopt, prefs, std::nullopt, beside("halvern-play")));
  const std::string made = (f.projects / "Untitled 4").string();
  EXPECT_EQ(runs(2), (std::vector<std::string>{cwd() + "|new|" + made + "|--template|blank",
                                               made + "|" + made + "|--edit|--fullscreen"}));
}

TEST_F(EditorStart, AFolderIsOpenedOrMadeFirst) {
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> prepare;
    std::optional<std::string> template_id;
    bool made;
  } cases[] = {
      {"a project with only game.json", [](const fs::path& p) { write_test_file(p / "game.json", "{}"); }, std::nullopt,
       false},
      {"a project with Halvern.toml",
       [](const fs::path& p) {
         write_test_file(p / "Halvern.toml", "");
         write_test_file(p / "game.json", "{}");
       },
       std::nullopt, false},
      {"an empty folder", [](const fs::path& p) { fs::create_directories(p); }, "vr", true},
      {"a folder whose parents are missing", [](const fs::path&) {}, "3d", true},
  };
  const EngineLookup engine = beside("halvern-play.exe");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(log);
    const fs::path folder = f.projects / "deep" / "er" / "Game";
    fs::remove_all(f.projects / "deep");
    c.prepare(folder);
    ASSERT_TRUE(launch_editor(folder, prefs, c.template_id, engine));
    std::vector<std::string> expected;
    if (c.made) expected.push_back(cwd() + "|new|" + folder.string() + "|--template|" + *c.template_id);
    expected.push_back(folder.string() + "|" + folder.string() + "|--edit|--fullscreen");
    EXPECT_EQ(runs(expected.size()), expected);
  }
}

// A folder the list shows by its Halvern.toml though it holds no game: the
// editor would end at once, its reason only on its console.
TEST_F(EditorStart, AProjectWithoutItsGameSaysSoAndOpensNothing) {
  const fs::path folder = f.projects / "Game";
  write_test_file(folder / "Halvern.toml", "name = \"Game\"\n");
  const Status started = launch_editor(folder, prefs, std::nullopt, beside("halvern-play"));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message, "Could not open the editor: " + (folder / "game.json").string() + " is missing.");
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  EXPECT_TRUE(runs(0).empty());
}

// A failed new opens nothing, and says why: the engine's last line on its
// error stream, or how it ended when it said nothing.
TEST_F(EditorStart, AFailedNewOpensNothing) {
  struct Case {
    const char* exit;
    std::optional<std::string> says;
    std::string message;
  };
  const Case cases[] = {
      {"1", std::nullopt, "Could not create a new project. The engine ended with exit code: 1"},
      {"3", "/projects/Game: Operation not permitted",
       "Could not create a new project. /projects/Game: Operation not permitted"},
  };
  for (const Case& c : cases) {
    f.user.set("NEW_EXIT", c.exit);
    f.user.set("NEW_SAYS", c.says);
    fs::remove(log);
    fs::remove_all(f.projects / "Game");
    const Status started = launch_editor(f.projects / "Game", prefs, std::nullopt, beside("halvern-play"));
    ASSERT_FALSE(started) << c.exit;
    EXPECT_EQ(started.error().message, c.message);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(runs(1).size(), 1u) << c.exit;
  }
}

// The New project window stays open with its name and the reason while a
// create fails, and closes once one succeeds.
TEST_F(EditorStart, TheNewProjectWindowStaysUntilTheCreateSucceeds) {
  LauncherApp app = f.app();
  app.services.engine = beside("halvern-play");
  app.session = project::AccountSession{"token", {}};
  app.new_project.reset(prefs);
  app.new_project.name = "My world";
  f.user.set("NEW_EXIT", "1");
  f.user.set("NEW_SAYS", "no room here");
  account_flow(app, launcher_action::CreateProject{(f.projects / "My-world").string(), "3d"});
  const std::string why = "Could not create a new project. no room here";
  EXPECT_TRUE(app.new_project.open);
  EXPECT_EQ(app.new_project.name, "My world");
  EXPECT_EQ(app.new_project.template_id, "blank");
  EXPECT_EQ(app.new_project.message, why);
  ASSERT_EQ(app.notices.queue.size(), 1u);
  EXPECT_EQ(app.notices.queue[0].text, why);
  EXPECT_TRUE(app.notices.queue[0].error);

  f.user.set("NEW_EXIT", std::nullopt);
  f.user.set("NEW_SAYS", std::nullopt);
  account_flow(app, launcher_action::CreateProject{(f.projects / "My-world-2").string(), "3d"});
  EXPECT_FALSE(app.new_project.open);
  EXPECT_EQ(app.new_project.message, "");
  EXPECT_EQ(app.notices.queue.back().text, "Opened the editor.");
}

TEST_F(EditorStart, ABareHalvernIsOnlyStarted) {
  ASSERT_TRUE(launch_editor(f.projects / "Game", prefs, "vr", beside("halvern")));
  EXPECT_EQ(runs(1), std::vector<std::string>{cwd()});
  EXPECT_FALSE(fs::exists(f.projects / "Game"));
  fs::remove(f.launcher_dir / "halvern");
  fs::remove(log);
  ASSERT_TRUE(launch_editor(std::nullopt, prefs, std::nullopt, beside("halvern.exe")));
  EXPECT_EQ(runs(1), std::vector<std::string>{cwd()});
  EXPECT_FALSE(fs::exists(f.projects / "Untitled"));
}

TEST_F(EditorStart, WhereTheEngineProgramIsLookedFor) {
  const fs::path data = f.root / "data";
  EngineLookup lookup{f.launcher, data};
  EXPECT_FALSE(find_engine_program(lookup));
  EXPECT_EQ(launch_editor(std::nullopt, prefs, std::nullopt, lookup).error().message,
            "The editor is not installed beside Halvern Rire. Reinstall Halvern Rire.");
  write_program(data / "Programs" / "Halvern Engine" / "halvern.exe", kStandIn);
  EXPECT_EQ(find_engine_program(lookup), data / "Programs" / "Halvern Engine" / "halvern.exe");
  write_program(data / "Programs" / "Halvern Rire" / "halvern-play.exe", kStandIn);
  EXPECT_EQ(find_engine_program(lookup), data / "Programs" / "Halvern Rire" / "halvern-play.exe");
  // A folder of the name does not count; beside the launcher comes first.
  fs::create_directories(f.launcher_dir / "halvern-play.exe");
  EXPECT_EQ(find_engine_program(lookup), data / "Programs" / "Halvern Rire" / "halvern-play.exe");
  write_program(f.launcher_dir / "halvern", kStandIn);
  EXPECT_EQ(find_engine_program(lookup), f.launcher_dir / "halvern");
  write_program(f.launcher_dir / "halvern-play", kStandIn);
  EXPECT_EQ(find_engine_program(lookup), f.launcher_dir / "halvern-play");
  EXPECT_FALSE(find_engine_program({std::nullopt, {}}));
}

TEST_F(EditorStart, AProjectsFolderThatCannotBeMade) {
  write_test_file(f.root / "blocked", "a file");
  const LauncherPrefs blocked{.projects_dir = f.root / "blocked" / "projects"};
  const Status started = launch_editor(std::nullopt, blocked, std::nullopt, beside("halvern-play"));
  ASSERT_FALSE(started);
  EXPECT_EQ(started.error().message.rfind("Could not create projects folder: ", 0), 0u) << started.error().message;
  const Status parent = launch_editor(f.root / "blocked" / "x" / "Game", prefs, std::nullopt, beside("halvern-play"));
  ASSERT_FALSE(parent);
  EXPECT_EQ(parent.error().message.rfind("Could not create projects folder: ", 0), 0u);
}

TEST_F(EditorStart, TheAccountFlowStartsItForASignedInPlayer) {
  LauncherApp app = f.app();
  app.services.engine = beside("halvern-play");
  app.session = project::AccountSession{"token", {}};
  account_flow(app, launcher_action::OpenEditor{});
  account_flow(app, launcher_action::CreateProject{(f.projects / "Named").string(), "3d"});
  app.services.engine = {f.root / "nowhere" / "halvernplay", {}};
  account_flow(app, launcher_action::OpenEditor{});
  ASSERT_EQ(app.notices.queue.size(), 3u);
  EXPECT_EQ(app.notices.queue[0].text, "Opened the editor.");
  EXPECT_FALSE(app.notices.queue[0].error);
  EXPECT_EQ(app.notices.queue[1].text, "Opened the editor.");
  EXPECT_EQ(app.notices.queue[2].text, "The editor is not installed beside Halvern Rire. Reinstall Halvern Rire.");
  EXPECT_TRUE(app.notices.queue[2].error);
  const std::vector<std::string> seen = runs(4);
  ASSERT_EQ(seen.size(), 4u);
  const std::string named = cwd() + "|new|" + (f.projects / "Named").string() + "|--template|3d";
  EXPECT_NE(std::find(seen.begin(), seen.end(), named), seen.end());
}

// A project opened again while its editor runs (a double click on its card
// opens it on each click) is not opened a second time, however its folder
// is named; once that editor ended, it opens again.
TEST_F(EditorStart, AProjectIsOpenedOnceWhileItsEditorRuns) {
  f.user.set("EDITOR_STAYS", "0.6");
  LauncherApp app = f.app();
  app.services.engine = beside("halvern-play");
  app.session = project::AccountSession{"token", {}};
  const fs::path game = f.projects / "Game";
  write_test_file(game / "Halvern.toml", "");
  write_test_file(game / "game.json", "{}");
  for (const fs::path& named : {game, game, game / ".", game / "sub" / ".."})
    account_flow(app, launcher_action::OpenEditor{named});
  ASSERT_EQ(app.notices.queue.size(), 4u);
  EXPECT_EQ(app.notices.queue[0].text, "Opened the editor.");
  for (std::size_t i = 1; i < 4; ++i) EXPECT_EQ(app.notices.queue[i].text, "The editor is already open on this project.");
  EXPECT_EQ(runs(1).size(), 1u);
  // Another project opens beside it.
  write_test_file(f.projects / "Other" / "Halvern.toml", "");
  write_test_file(f.projects / "Other" / "game.json", "{}");
  account_flow(app, launcher_action::OpenEditor{f.projects / "Other"});
  EXPECT_EQ(runs(2).size(), 2u);
  for (int i = 0; i < 300 && app.editors.running(game); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(app.editors.running(game)) << "the editor ended";
  account_flow(app, launcher_action::OpenEditor{game});
  EXPECT_EQ(app.notices.queue.back().text, "Opened the editor.");
  const std::vector<std::string> seen = runs(3);
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[2], game.string() + "|" + game.string() + "|--edit|--fullscreen");
}

// The real engine program makes the project it is asked for; without a
// display its editor run ends at once.
TEST_F(EditorStart, TheRealEngineProgramWritesTheProject) {
  fs::create_symlink(HV_PLAY_PROGRAM, f.launcher_dir / "halvern-play");
  f.user.set("DISPLAY", std::nullopt);
  f.user.set("WAYLAND_DISPLAY", std::nullopt);
  const fs::path folder = f.projects / "Real";
  ASSERT_TRUE(launch_editor(folder, prefs, "3d", {f.launcher, {}}));
  EXPECT_TRUE(fs::is_regular_file(folder / "game.json"));
  const std::string toml = read_test_file(folder / "Halvern.toml");
  EXPECT_NE(toml.find("template = \"3d\""), std::string::npos) << toml;
  EXPECT_EQ(read_project_title(folder).name, "Real");
}

}  // namespace
}  // namespace hv::player
