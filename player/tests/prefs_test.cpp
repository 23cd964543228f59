// prefs.json as the launcher reads and writes it, the start theme it gives,
// the projects folder it names, and the engine program beside the
// launcher.

#include <gtest/gtest.h>

#include "player/app/launcher_creation.h"
#include "player/app/prefs.h"
#include "player/tests/launcher_fixture.h"

namespace hv::player {
namespace {

namespace fs = std::filesystem;
using testing::LauncherFolders;
using testing::read_test_file;
using testing::write_test_file;

// Each text is paired with the value parse_prefs must give, and nullopt means the text is refused
// as a whole. In an object a missing key takes its default, an unknown key is skipped and a theme
// is kept as spelled, so "Light" stays capitalised. An array gives the same four values by
// position: [false] sets only the first and leaves the rest at their defaults, while a fifth
// element refuses the text.
TEST(Prefs, ReadAsObjectOrArray) {
  const LauncherPrefs defaults;
  struct Case {
    const char* text;
    // The projects folder inside is optional too: null in the text leaves it unset, but "" sets it
    // to an empty path, and the two compare as different.
    std::optional<LauncherPrefs> prefs;
  } cases[] = {
      {"{}", defaults},
      {" \n{ \"theme\" : \"light\" }\n\t", LauncherPrefs{.theme = "light"}},
      {R"({"theme":"Light"})", LauncherPrefs{.theme = "Light"}},
      {R"({"show_engine_tab":false,"projects_dir":"/w","theme":"light","content_max":"18+"})",
       LauncherPrefs{false, fs::path("/w"), "light", "18+"}},
      {R"({"projects_dir":null})", defaults},
      {R"({"projects_dir":""})", LauncherPrefs{.projects_dir = fs::path("")}},
      {R"({"other":{"nested":[1,{"x":null}]},"theme":"light"})", LauncherPrefs{.theme = "light"}},
      {R"([false, null, "light", "18+"])", LauncherPrefs{false, std::nullopt, "light", "18+"}},
      {R"([false])", LauncherPrefs{.show_engine_tab = false}},
      {"[]", defaults},
      // Everything below makes the whole file unreadable.
      {R"([true, null, "dark", "16+", 5])", std::nullopt},
      {R"({"theme":"dark","theme":"light"})", std::nullopt},
      {R"({"show_engine_tab":1})", std::nullopt},
      {R"({"theme":null})", std::nullopt},
      {R"({"content_max":["18+"]})", std::nullopt},
      {R"({"theme":"light"} x)", std::nullopt},
      {R"({"theme":"light"}{})", std::nullopt},
      {"", std::nullopt},
      {"\"light\"", std::nullopt},
      {"{\"theme\":", std::nullopt},
      {R"({"other":nope})", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_prefs(c.text), c.prefs) << c.text;
}

// The default of show_engine_tab is true, but without a readable prefs file load_prefs sets it by
// whether an engine program lies beside the launcher. Each step changes one of the two, the
// program or the file.
TEST(Prefs, WithoutAFileTheEngineTabFollowsTheEngineProgram) {
  LauncherFolders f;
  EXPECT_FALSE(load_prefs(f.launcher).show_engine_tab);
  EXPECT_FALSE(load_prefs(std::nullopt).show_engine_tab);
  // An empty file is enough, since the name and kind of file count here, not the content.
  write_test_file(f.launcher_dir / "halvern-play", "");
  EXPECT_EQ(load_prefs(f.launcher), LauncherPrefs{});
  // An unreadable file counts as none; a readable one without the key
  // shows the tab whatever lies beside the launcher.
  std::filesystem::remove(f.launcher_dir / "halvern-play");
  // The repeated key makes the text unreadable. The engine program was removed just before, so
  // false can only come from the fallback; a readable file without the key would give true.
  write_test_file(f.prefs(), R"({"theme":"light","theme":"light"})");
  EXPECT_FALSE(load_prefs(f.launcher).show_engine_tab);
  write_test_file(f.prefs(), R"({"theme":"light"})");
  EXPECT_EQ(load_prefs(f.launcher), LauncherPrefs{.theme = "light"});
  fs::remove(f.prefs());
  // A folder at the place of prefs.json exists but holds no text, so it too counts as no file.
  fs::create_directories(f.prefs());
  EXPECT_EQ(load_prefs(f.launcher), default_prefs(false));
}

// Each name is removed before the next is written, so each has to be found by itself.
TEST(Prefs, TheEngineProgramIsARegularFileOfOneOfFourNames) {
  LauncherFolders f;
  for (const char* name : {"halvern-play.exe", "halvern-play", "halvern.exe", "halvern"}) {
    write_test_file(f.launcher_dir / name, "");
    EXPECT_TRUE(find_editor_exe(f.launcher)) << name;
    fs::remove(f.launcher_dir / name);
  }
  // A folder with a matching name is not taken for the program. It stays in place for the next
  // step, where it must not hide the match on "halvern".
  fs::create_directories(f.launcher_dir / "halvern-play");
  EXPECT_FALSE(find_editor_exe(f.launcher));
  write_test_file(f.root / "real", "");
  // A link counts when it leads to a regular file.
  fs::create_symlink(f.root / "real", f.launcher_dir / "halvern");
  EXPECT_TRUE(find_editor_exe(f.launcher));
  // A bare file name has an empty parent path, so it names no folder to look in.
  EXPECT_FALSE(find_editor_exe(fs::path("halvernplay")));
}

// The option wins over the file in both directions. Without it only the exact text "light" starts
// light; no file, another spelling or an unreadable file starts dark.
TEST(Prefs, TheStartThemeAndTheThemeOption) {
  LauncherFolders f;
  struct Case {
    const char* file;
    // True asks for dark and false for light; nullopt leaves the choice to the file.
    std::optional<bool> option;
    bool dark;
  } cases[] = {
      {nullptr, std::nullopt, true},
      {R"({"theme":"light"})", std::nullopt, false},
      {R"({"theme":"Light"})", std::nullopt, true},
      {R"({"theme":"light"})", true, true},
      {R"({"theme":"dark"})", false, false},
      {R"({"theme":"light","theme":"light"})", std::nullopt, true},
  };
  // The cases share one folder, so each first writes its own file or removes the one left by the
  // case before.
  for (const Case& c : cases) {
    if (c.file)
      write_test_file(f.prefs(), c.file);
    else
      fs::remove(f.prefs());
    const std::string before = read_test_file(f.prefs());
    LauncherApp app = create_launcher_state(c.option, StartState::Quiet, f.services());
    EXPECT_EQ(app.dark, c.dark) << (c.file ? c.file : "no file");
    EXPECT_EQ(app.start_state, StartState::Quiet);
    EXPECT_EQ(app.page, LauncherPage::Home);
    EXPECT_FALSE(app.session);
    // Nothing is written back at start, whatever the option.
    EXPECT_EQ(read_test_file(f.prefs()), before);
    // Checked apart from the text, so that a file newly created by the start is noticed as well.
    EXPECT_EQ(fs::exists(f.prefs()), c.file != nullptr);
  }
}

// The exact bytes matter here: key order, two spaces of indent, and no projects_dir line at all
// when the folder is unset.
TEST(Prefs, SavedTextOneKeyALineWithoutAFinalLineFeed) {
  LauncherFolders f;
  ASSERT_TRUE(save_prefs({true, std::nullopt, "dark", "16+"}));
  EXPECT_EQ(read_test_file(f.prefs()),
            "{\n  \"show_engine_tab\": true,\n  \"theme\": \"dark\",\n  \"content_max\": \"16+\"\n}");
  // JSON escaping doubles each backslash of the path in the file, and load_prefs has to undo that
  // to give the same path back.
  ASSERT_TRUE(save_prefs({false, fs::path(R"(C:\Games\Worlds)"), "light", "18+"}));
  EXPECT_EQ(read_test_file(f.prefs()),
            "{\n  \"show_engine_tab\": false,\n  \"projects_dir\": \"C:\\\\Games\\\\Worlds\",\n"
            "  \"theme\": \"light\",\n  \"content_max\": \"18+\"\n}");
  EXPECT_EQ(load_prefs(f.launcher), (LauncherPrefs{false, fs::path(R"(C:\Games\Worlds)"), "light", "18+"}));
  // Written beside and renamed over: nothing is left half written, and a
  // link in its place is replaced, never written through.
  EXPECT_FALSE(fs::exists(f.prefs().string() + ".tmp"));
  write_test_file(f.root / "victim", "keep");
  fs::remove(f.prefs());
  fs::create_symlink(f.root / "victim", f.prefs());
  ASSERT_TRUE(save_prefs({}));
  EXPECT_EQ(read_test_file(f.root / "victim"), "keep");
  EXPECT_FALSE(fs::is_symlink(f.prefs()));
}

// Each part blocks one step of the save and checks the start of the message, which names that
// step: encode, write or dir.
TEST(Prefs, SaveFailuresSayWhichStepFailed) {
  LauncherFolders f;
  // The byte 0xff cannot occur in UTF-8, so the path cannot become JSON text.
  EXPECT_EQ(save_prefs({.projects_dir = fs::path("bad\xff")}).error().message,
            "prefs encode: path contains invalid UTF-8 characters");
  // A folder now stands where the file goes, and a file cannot be renamed over a folder. Only the
  // prefix is compared, through rfind at position 0, because the rest may differ by system.
  fs::create_directories(f.prefs());
  EXPECT_EQ(save_prefs({}).error().message.rfind("prefs write: ", 0), 0u);
  // The folder left by the step before has to go first; then a plain file takes its name, so the
  // prefs folder cannot be made.
  fs::remove_all(f.root / "data" / "Halvern Rire");
  write_test_file(f.root / "data" / "Halvern Rire", "a file where the folder goes");
  const Status blocked = save_prefs({});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(blocked.error().message.rfind("prefs dir: ", 0), 0u) << blocked.error().message;
}

// An unset folder and an empty path both give the fallback. A named folder is returned as it
// stands, even when it does not exist.
TEST(Prefs, TheProjectsFolder) {
  LauncherFolders f;
  const fs::path fallback = f.root / "data" / "Halvern Projects";
  EXPECT_EQ(default_projects_dir({}), fallback);
  EXPECT_EQ(default_projects_dir({.projects_dir = fs::path("")}), fallback);
  EXPECT_EQ(default_projects_dir({.projects_dir = fs::path("/not/there")}), fs::path("/not/there"));
}

}  // namespace
}  // namespace hv::player
