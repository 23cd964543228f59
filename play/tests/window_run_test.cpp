// Running a project: the failure texts, when the dialog shows, the code
// editor's flag before it exists, and a run without a display.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/os/process.h"
#include "play/entry/window_run.h"

namespace hv::play {
namespace {

namespace fs = std::filesystem;

TEST(WindowRun, FailureTextsAndTheDialogRule) {
  using render::AppErrorKind;
  const std::string paragraph =
      "\n\nHalvern Engine needs a graphics card with Vulkan 1.3. Update the graphics driver from the card maker's "
      "site, then start again.";
  for (AppErrorKind kind : {AppErrorKind::LoaderMissing, AppErrorKind::InstanceCreation, AppErrorKind::ListGpus,
                            AppErrorKind::NoUsableGpu})
    EXPECT_EQ(start_failure_message("E", kind), "The game could not start.\n\nE" + paragraph);
  for (AppErrorKind kind : {AppErrorKind::Swapchain, AppErrorKind::Window, AppErrorKind::Resource})
    EXPECT_EQ(start_failure_message("E", kind), "The game could not start.\n\nE");
  EXPECT_EQ(start_failure_message("no display", std::nullopt), "The game could not start.\n\nno display");

  EXPECT_TRUE(error_dialog_wanted(true, nullptr));
  EXPECT_TRUE(error_dialog_wanted(false, "1"));
  EXPECT_FALSE(error_dialog_wanted(false, "true"));
  EXPECT_FALSE(error_dialog_wanted(false, "1 "));
  EXPECT_FALSE(error_dialog_wanted(false, nullptr));
}

struct WindowRunProgram : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-window-run-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "game");
    std::ofstream(dir / "game" / "game.json") << R"({"title": "Window Run"})";
  }
  void TearDown() override { fs::remove_all(dir); }
  // A display that cannot be reached, whatever this machine has.
  ProcessSpec without_display(std::vector<std::string> args) {
    ProcessSpec spec{HV_PLAY_PROGRAM, std::move(args)};
    spec.env = {{"DISPLAY", ":65000"}, {"SDL_VIDEODRIVER", "x11"}, {"HALVERN_MUTE", "1"}};
    return spec;
  }
};

TEST_F(WindowRunProgram, TheCodeAndEditFlagsOpenTheEditorSoTheyWantAWindow) {
  // --code opens the editor on its Workshop, so it wants a window like any run.
  Result<CapturedRun> code = run_captured(without_display({(dir / "game").string(), "--code"}));
  ASSERT_TRUE(code);
  EXPECT_EQ(code->status, 1);
  EXPECT_EQ(code->err.rfind("The game could not start.\n\n", 0), 0u) << code->err;
  // --edit opens the editor, so it wants a window like any run.
  Result<CapturedRun> edit = run_captured(without_display({(dir / "game").string(), "--edit"}));
  ASSERT_TRUE(edit);
  EXPECT_EQ(edit->status, 1);
  EXPECT_EQ(edit->err.rfind("The game could not start.\n\n", 0), 0u) << edit->err;
}

TEST_F(WindowRunProgram, WithoutADisplayOnlyAnAgentRunGoesOn) {
  Result<CapturedRun> run = run_captured(without_display({(dir / "game").string()}));
  ASSERT_TRUE(run);
  EXPECT_EQ(run->status, 1);
  EXPECT_EQ(run->err.rfind("The game could not start.\n\n", 0), 0u) << run->err;
  EXPECT_TRUE(run->err.ends_with("\n")) << run->err;
}

TEST_F(WindowRunProgram, TheOldDataFolderMovesBeforeTheWindowIsTried) {
  const fs::path old = dir / "config" / "Halvern Engine" / "game" / "data";
  fs::create_directories(old / "saves");
  std::ofstream(old / "settings.json") << R"({"vsync": false})";
  ProcessSpec spec = without_display({(dir / "game").string()});
  spec.env.push_back({"XDG_CONFIG_HOME", (dir / "config").string()});
  spec.env.push_back({"XDG_DATA_HOME", (dir / "data").string()});

  Result<CapturedRun> first = run_captured(spec);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 1);
  EXPECT_EQ(first->err.rfind("moved saves and settings from " + old.string() + " to this game's own data folder\n"
                             "The game could not start.\n\n",
                             0),
            0u)
      << first->err;
  EXPECT_FALSE(fs::exists(old.parent_path()));
  std::size_t moved = 0;
  for (const fs::directory_entry& e : fs::directory_iterator(dir / "config" / "Halvern Engine")) {
    EXPECT_TRUE(e.path().filename().string().starts_with("game-")) << e.path();
    moved += fs::exists(e.path() / "data" / "settings.json") && fs::is_directory(e.path() / "data" / "saves");
  }
  EXPECT_EQ(moved, 1u);

  Result<CapturedRun> second = run_captured(spec);
  ASSERT_TRUE(second);
  EXPECT_EQ(second->err.rfind("The game could not start.\n\n", 0), 0u) << second->err;
}

}  // namespace
}  // namespace hv::play
