// The program end to end in a window: --shot of the 3d starter saves the
// picture of its world 1.5 s after the first world frame, says "Saved
// <path>" and quits.
// Runs under xvfb-run with lavapipe; without a display or a Vulkan device
// it skips, saying why.

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <cstdlib>
#include <filesystem>

#include "shell/tests/window_game.h"

namespace hv::shell {
namespace {

namespace fs = std::filesystem;

struct ShotRun : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-shell-shot-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
};

// Why the run could not draw at all on this machine, when that is what it says.
std::optional<std::string> no_window_here(const CapturedRun& run) {
  for (const char* reason : {"The game could not start.", "Vulkan loader not found", "No usable GPU",
                             "Could not create a Vulkan instance"})
    if (run.err.find(reason) != std::string::npos && run.status != 0) return run.err;
  return std::nullopt;
}

using namespace testing;

TEST_F(ShotRun, TheThreeDStarterIsSavedAndTheProgramQuits) {
  const fs::path game = dir / "game";
  Result<CapturedRun> made = run_captured({HV_PLAY_PROGRAM, {"new", game.string(), "Shot Test"}});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->status, 0) << made->err;

  const fs::path picture = dir / "out" / "shot.png";
  ProcessSpec spec{HV_PLAY_PROGRAM, {game.string(), "--size", "320x240", "--shot", picture.string()}};
  spec.env = {{"HALVERN_MUTE", "1"}};
  Result<CapturedRun> run = run_captured(spec);
  ASSERT_TRUE(run) << run.error().message;
  if (auto why = no_window_here(*run)) {
    if (std::getenv("CI")) FAIL() << "no window for the shot test: " << *why;
    GTEST_SKIP() << "no display or Vulkan device (run under xvfb-run), skipping: " << *why;
  }
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_EQ(run->out, "Saved " + picture.string() + "\n") << run->err;

  auto image = read_picture(picture);
  ASSERT_TRUE(image) << image.error().message;
  EXPECT_EQ(image->width, 320u);
  EXPECT_EQ(image->height, 240u);
  // The starter's world by regions: sky above, the ground below, the tree's
  // green crown and its dark shadow on the left, the purple torus over the
  // middle (somewhere in its box, whichever way it has turned).
  const auto pixel = [&](int x, int y) { return pixel_of(*image, x, y); };
  const Rgba sky = pixel(160, 10), ground = pixel(160, 220), crown = pixel(107, 80), tree_shadow = pixel(92, 121),
             near_shadow = pixel(60, 121);
  EXPECT_EQ(sky[3], 255);
  EXPECT_GT(sky[2], sky[0]) << "sky";
  EXPECT_GT(ground[1], ground[2]) << "ground";
  EXPECT_GT(brightness(sky), brightness(ground)) << "sky over ground";
  EXPECT_GT(crown[1], crown[0] + 20) << "tree crown";
  EXPECT_GT(crown[1], crown[2] + 20) << "tree crown";
  EXPECT_LT(brightness(tree_shadow) + 100, brightness(near_shadow)) << "the tree's shadow";
  bool purple = false;
  for (int y = 96; y < 122 && !purple; ++y)
    for (int x = 140; x < 180 && !purple; ++x) {
      const Rgba p = pixel(x, y);
      purple = p[2] > p[1] + 30 && p[0] > p[1];
    }
  EXPECT_TRUE(purple) << "the torus";
}

// --bench runs the window for its seconds after a second's warm-up, prints
// the report and ends the program.
TEST_F(ShotRun, TheBenchmarkPrintsItsReportAndEnds) {
  const fs::path game = dir / "game";
  Result<CapturedRun> made = run_captured({HV_PLAY_PROGRAM, {"new", game.string(), "Bench Test"}});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->status, 0) << made->err;
  ProcessSpec spec{HV_PLAY_PROGRAM, {game.string(), "--size", "160x120", "--bench", "1"}};
  spec.env = {{"HALVERN_MUTE", "1"}};
  Result<CapturedRun> run = run_captured(spec);
  ASSERT_TRUE(run) << run.error().message;
  if (auto why = no_window_here(*run)) {
    if (std::getenv("CI")) FAIL() << "no window for the benchmark test: " << *why;
    GTEST_SKIP() << "no display or Vulkan device (run under xvfb-run), skipping: " << *why;
  }
  EXPECT_EQ(run->status, 0) << run->err;
  EXPECT_EQ(run->out.rfind("Halvern Engine benchmark: Bench Test\n", 0), 0u) << run->out;
  for (const char* line : {"\n  Display      160x120, MSAA ", "\n  Scene        3 entities, ", "\n  Frames       ",
                           "\n  Simulation   "})
    EXPECT_NE(run->out.find(line), std::string::npos) << line << " in\n" << run->out;
  EXPECT_NE(run->out.find(" in 1.0 s\n"), std::string::npos) << run->out;
}

// The frame-rate counter stands in the window's top-right corner: in a
// picture with the editor it shows, in a game-only one the sky is bare.
// The game-only picture shows the game's open screens (the starter's hint
// panel across the top) without the overlay. With the panel closed, the
// frame-rate counter stands in the window's top-right corner: a picture
// with the editor shows it, a game-only one has bare sky there.
TEST_F(ShotRun, GameOnlyPicturesShowTheGamesScreensAndOnlyEditorPicturesTheOverlay) {
  const fs::path game = dir / "game";
  Result<CapturedRun> made = run_captured({HV_PLAY_PROGRAM, {"new", game.string(), "Overlay Test"}});
  ASSERT_TRUE(made) << made.error().message;
  ASSERT_EQ(made->status, 0) << made->err;
  WindowGame run;
  HV_START_WINDOW_GAME(run, game);
  // The game-only pictures first: they are served by a drawn frame, after
  // which the overlay has its size (a new UI window stays hidden in its
  // first frame).
  for (const char* command :
       {R"({"cmd": "wait", "ticks": 30})", R"({"cmd": "screenshot", "path": "screens.png"})",
        R"({"cmd": "ui", "close": "hud"})", R"({"cmd": "wait", "ticks": 5})",
        R"({"cmd": "screenshot", "path": "without.png"})", R"({"cmd": "screenshot", "path": "with.png", "editor": true})"}) {
    const std::string reply = run.send(command);
    EXPECT_TRUE(WindowGame::ok(reply)) << command << ": " << reply;
  }
  EXPECT_EQ(run.quit(), 0);

  auto screens = read_picture(game / "screens.png");
  auto with = read_picture(game / "with.png");
  auto without = read_picture(game / "without.png");
  ASSERT_TRUE(screens) << screens.error().message;
  ASSERT_TRUE(with) << with.error().message;
  ASSERT_TRUE(without) << without.error().message;
  // The hint panel's dark fill where the bare picture has sky.
  const auto panel_dark = [](const asset::PngRgba& image) {
    int count = 0;
    for (int y = 20; y < 40; ++y)
      for (int x = 20; x < 300; ++x) count += brightness(pixel_of(image, x, y)) < 300 ? 1 : 0;
    return count;
  };
  EXPECT_GT(panel_dark(*screens), 2000) << "the game's hint panel";
  EXPECT_LT(panel_dark(*without), 100) << "the closed panel";
  // Pixels of the top-right corner far from the sky's colour at its left.
  const auto marked = [](const asset::PngRgba& image) {
    const Rgba sky = pixel_of(image, 200, 4);
    int count = 0;
    for (int y = 0; y < 24; ++y)
      for (int x = 220; x < 320; ++x) {
        const Rgba p = pixel_of(image, x, y);
        if (std::abs(brightness(p) - brightness(sky)) > 90) ++count;
      }
    return count;
  };
  EXPECT_GT(marked(*with), 20) << "the counter in the picture with the editor";
  EXPECT_EQ(marked(*without), 0) << "no counter in the game-only picture";
}

}  // namespace
}  // namespace hv::shell
