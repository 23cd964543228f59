// What a run starts from: the old data folder moved into place, the saves
// folder and settings file, the settings' start values and the window icon.

#include "play/entry/run_start.h"

#include <gtest/gtest.h>

#include <functional>

#include "platform/fs/files.h"
#include "play/branding/png_codec.h"
#include "play/entry/engine_options.h"
#include "play/entry/windowless_run.h"
#include "play/settings/old_data_folder.h"
#include "play/settings/settings_folder.h"
#include "play/tests/game_fixture.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;
using testing::ProjectTest;

using RunStart = ProjectTest;

void put_start_file(const fs::path& file, std::string_view text) {
  fs::create_directories(file.parent_path());
  ASSERT_TRUE(write_file_atomic(file, text)) << file;
}

std::string start_file_text(const fs::path& file) {
  Result<std::string> bytes = read_file(file);
  return bytes ? *bytes : "<missing>";
}

TEST_F(RunStart, OldDataFolderIsNamedAfterTheProjectFolderOnly) {
  EXPECT_EQ(old_data_folder(project), root_ / "config" / "Halvern Engine" / "game" / "data");
  EXPECT_EQ(old_data_folder(project / ""), root_ / "config" / "Halvern Engine" / "game" / "data");
}

TEST_F(RunStart, OldDataMovesOnlyIntoAPlaceThatIsFree) {
  const fs::path old_root = root_ / "config" / "Halvern Engine" / "game";
  const fs::path from = old_root / "data";
  const fs::path to = root_ / "config" / "Halvern Engine" / "game-1234abcd" / "data";
  const struct Case {
    const char* name;
    std::function<void()> arrange;
    bool moves;
    bool old_parent_left;
  } cases[] = {
      {"only the old folder", [&] { put_start_file(from / "settings.json", "{}"); }, true, false},
      {"the old parent holds more",
       [&] {
         put_start_file(from / "settings.json", "{}");
         put_start_file(old_root / "other.txt", "x");
       },
       true, true},
      {"both folders exist",
       [&] {
         put_start_file(from / "settings.json", "{}");
         put_start_file(to / "settings.json", "{\"new\":true}");
       },
       false, true},
      {"the new place is a file",
       [&] {
         put_start_file(from / "settings.json", "{}");
         put_start_file(to, "x");
       },
       false, true},
      {"the new place is a dangling link",
       [&] {
         put_start_file(from / "settings.json", "{}");
         fs::create_directories(to.parent_path());
         fs::create_symlink(root_ / "nowhere", to);
       },
       false, true},
      {"the old folder is a file", [&] { put_start_file(from, "x"); }, false, true},
      {"the old folder is a link to a folder",
       [&] {
         put_start_file(root_ / "elsewhere" / "settings.json", "{}");
         fs::create_directories(old_root);
         fs::create_directory_symlink(root_ / "elsewhere", from);
       },
       false, true},
      {"there is no old folder", [] {}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(root_ / "config");
    fs::remove_all(root_ / "elsewhere");
    c.arrange();
    const fs::file_type to_before = fs::symlink_status(to).type();
    const bool moved = move_old_data_folder(from, to);
    EXPECT_EQ(moved, c.moves);
    if (c.moves) {
      EXPECT_EQ(start_file_text(to / "settings.json"), "{}");
      EXPECT_FALSE(fs::exists(fs::symlink_status(from)));
    } else {
      EXPECT_EQ(fs::symlink_status(to).type(), to_before);
    }
    EXPECT_EQ(fs::exists(fs::symlink_status(old_root)), c.old_parent_left);
  }
}

TEST_F(RunStart, AFailedMoveTakesAwayTheFoldersItMade) {
  const fs::path from = root_ / "config" / "Halvern Engine" / "game" / "data";
  put_start_file(from / "settings.json", "{}");
  // A folder cannot move into itself: the rename fails once the new
  // parents exist, whatever the rights of the one running the test.
  const fs::path to = from / "inner" / "deeper" / "data";
  EXPECT_FALSE(move_old_data_folder(from, to));
  EXPECT_FALSE(fs::exists(from / "inner"));
  EXPECT_EQ(start_file_text(from / "settings.json"), "{}");
}

TEST_F(RunStart, TheFirstRunMovesTheOldDataAndSaysSoAndTheSecondIsQuiet) {
  const fs::path old = *old_data_folder(project);
  put_start_file(old / "settings.json", "{\"vsync\": false}");
  put_start_file(old / "saves" / "slot1.json", "{}");

  ::testing::internal::CaptureStderr();
  const fs::path file = start_settings_file(project, std::nullopt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "moved saves and settings from " + old.string() + " to this game's own data folder\n");
  EXPECT_EQ(file, settings_folder(project) / "settings.json");
  EXPECT_EQ(start_file_text(file), "{\"vsync\": false}");
  EXPECT_EQ(start_file_text(settings_folder(project) / "saves" / "slot1.json"), "{}");
  EXPECT_FALSE(fs::exists(old.parent_path()));

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(start_settings_file(project, std::nullopt), file);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

TEST_F(RunStart, ASavesFolderMovesNothingAndKeepsTheSettingsBesideIt) {
  const fs::path old = *old_data_folder(project);
  put_start_file(old / "settings.json", "{}");
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(start_settings_file(project, root_ / "mine" / "saves"), root_ / "mine" / "settings.json");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_TRUE(fs::exists(old / "settings.json"));
  EXPECT_FALSE(fs::exists(settings_folder(project)));
  // A saves folder without a parent keeps the settings inside it.
  EXPECT_EQ(start_settings_file(project, fs::path("")), fs::path("settings.json"));
}

TEST(RunStartFlags, SavesFolderIsMadeAbsolute) {
  const fs::path here = fs::current_path();
  const struct {
    std::vector<std::string> flags;
    std::optional<fs::path> saves;
  } cases[] = {
      {{}, std::nullopt},
      {{"--saves"}, std::nullopt},
      {{"--saves", "mine"}, here / "mine"},
      {{"--saves", "/games/saves", "--saves", "second"}, fs::path("/games/saves")},
      {{"--vsync", "--saves", ""}, fs::path("")},
  };
  for (const auto& c : cases) EXPECT_EQ(saves_folder_flag(c.flags), c.saves) << c.flags.size();
}

TEST_F(RunStart, StartValuesComeFromTheSettingsFile) {
  const fs::path file = root_ / "settings.json";
  const struct {
    const char* text;
    std::optional<Size2> window;
    std::optional<bool> fullscreen;
    std::optional<bool> vsync;
    std::optional<render::QualityTier> quality;
  } cases[] = {
      {R"({"window": [1280, 720], "fullscreen": true, "vsync": false, "quality": "low"})", Size2{1280, 720}, true,
       false, render::QualityTier::Low},
      // A refused entry is left out; the others still count.
      {R"({"window": "big", "vsync": false})", std::nullopt, std::nullopt, false, std::nullopt},
      {R"([1, 2])", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {"not json", std::nullopt, std::nullopt, std::nullopt, std::nullopt},
      {nullptr, std::nullopt, std::nullopt, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "<no file>");
    fs::remove(file);
    if (c.text) put_start_file(file, c.text);
    const SettingsStart got = read_start_settings(file);
    EXPECT_EQ(got.window, c.window);
    EXPECT_EQ(got.fullscreen, c.fullscreen);
    EXPECT_EQ(got.vsync, c.vsync);
    EXPECT_EQ(got.quality, c.quality);
    // Reading for the start never rewrites the player's file.
    EXPECT_EQ(start_file_text(file), c.text ? c.text : "<missing>");
  }
}

TEST_F(RunStart, WindowIconIsAtMost256PixelsAndQuietWhenItDoesNotLoad) {
  const auto square_png = [](std::uint32_t side) {
    return *encode_png_rgba(std::string(side * side * 4, '\x80'), side, side);
  };
  write("icon512.png", square_png(512));
  write("icon64.png", square_png(64));
  write("icon.txt", "not a picture");
  const struct {
    const char* icon;
    std::optional<std::uint32_t> side;
  } cases[] = {
      {"icon512.png", 256u},
      {"icon64.png", 64u},
      {"icon.txt", std::nullopt},
      {"missing.png", std::nullopt},
      {"../outside.png", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    ::testing::internal::CaptureStderr();
    std::optional<SquareImage> image = window_icon_image(project, c.icon);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_EQ(image.has_value(), c.side.has_value());
    if (!image) continue;
    EXPECT_EQ(image->side, *c.side);
    EXPECT_EQ(image->pixels.size(), std::size_t{*c.side} * *c.side * 4);
  }
}

// A player's run is an exported game's: its debugger takes no breakpoints.
TEST(RunStartGate, APlayersRunTurnsBreakpointsOff) {
  for (bool player : {false, true}) {
    EngineOptions options;
    options.player = player;
    const engine::SimStart start = sim_start_for("/nonexistent", Args{}, options, false, windowless_game());
    const Status stored = start.debug_gate->store_breakpoints({engine::Breakpoint{"scripts/game.luau", 3}});
    EXPECT_EQ(bool(stored), !player);
    if (player) {
      EXPECT_EQ(stored.error().message, "breakpoints are off in an exported game");
    }
    EXPECT_TRUE(start.debug_gate->store_breakpoints({})) << "an empty list is stored in an exported game too";
  }
}

}  // namespace
}  // namespace hv::play
