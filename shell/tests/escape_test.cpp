// Escape in a playing window, pressed on the X server's keyboard: a game
// whose input map reads Escape gets the key and keeps running (the 3d
// starter's pause screen opens and closes), a game that reads no Escape
// ends on it. Under xvfb-run with lavapipe; skips without a window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <string>
#include <thread>

#include "platform/fs/files.h"
#include "shell/tests/window_game.h"
#include "shell/tests/x_input.h"

namespace hv::shell {
namespace {

namespace fs = std::filesystem;
using testing::WindowGame;
using testing::XInput;

struct EscapeRun : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-shell-escape-" + std::to_string(::getpid()));
  fs::path game = dir / "game";
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir);
    Result<CapturedRun> made = run_captured({HV_PLAY_PROGRAM, {"new", game.string(), "Escape Test"}});
    ASSERT_TRUE(made) << made.error().message;
    ASSERT_EQ(made->status, 0) << made->err;
  }
  void TearDown() override { if (!HasFailure()) fs::remove_all(dir); }

  // The open screens as the `ui` command lists them.
  static std::string open_screens(WindowGame& run) {
    const std::string reply = run.send(R"({"cmd": "ui"})");
    std::smatch m;
    return std::regex_search(reply, m, std::regex(R"("open":\[([^\]]*)\])")) ? std::string(m[1]) : reply;
  }

  // Waits, up to 60 s of ticks, until the open screens read `want`.
  static bool screens_become(WindowGame& run, const std::string& want) {
    for (int i = 0; i < 600; ++i) {
      if (open_screens(run) == want) return true;
      run.send(R"({"cmd": "wait", "ticks": 6})");
    }
    return false;
  }

  // The middle of the Resume button: the centre of the pixels in the dark
  // theme's primary button fill.
  static std::optional<std::pair<int, int>> primary_button_centre(const asset::PngRgba& image) {
    long sum_x = 0, sum_y = 0, count = 0;
    for (int y = 0; y < int(image.height); ++y)
      for (int x = 0; x < int(image.width); ++x) {
        const testing::Rgba p = testing::pixel_of(image, x, y);
        if (std::abs(p[0] - 0x4a) > 3 || std::abs(p[1] - 0x4d) > 3 || std::abs(p[2] - 0x54) > 3) continue;
        sum_x += x, sum_y += y, ++count;
      }
    if (count < 100) return std::nullopt;
    return std::pair{int(sum_x / count), int(sum_y / count)};
  }

  static double game_time(WindowGame& run) {
    std::smatch m;
    const std::string reply = run.send(R"({"cmd": "info"})");
    return std::regex_search(reply, m, std::regex(R"("time":([0-9.eE+-]+))")) ? std::stod(m[1]) : -1;
  }
};

#define HV_FOCUS_GAME_WINDOW(keys, run)                                                \
  do {                                                                                 \
    if (!(keys).open() || !(keys).focus_window_of((run).pid())) {                      \
      if (std::getenv("CI")) FAIL() << "no X input for this test: " << (keys).error(); \
      GTEST_SKIP() << "no X input (run under xvfb-run): " << (keys).error();          \
    }                                                                                  \
  } while (false)

TEST_F(EscapeRun, TheStarterPausesOnEscapeAndGoesOnRunning) {
  WindowGame run;
  HV_START_WINDOW_GAME(run, game);
  XInput keys;
  HV_FOCUS_GAME_WINDOW(keys, run);
  ASSERT_TRUE(screens_become(run, R"("hud")"));
  // Each key goes to a window that has drawn since the last input: a
  // picture is served by a drawn frame, and the toolkit decides whether it
  // keeps the keys once a frame (for a frame after a click, and in the
  // start-up frame that focuses its own fallback area).
  std::string why;
  const auto escape = [&] {
    for (int i = 0; i < 2; ++i)
      if (why = run.send(R"({"cmd": "screenshot", "path": "settled.png"})"); !WindowGame::ok(why)) return false;
    why = keys.error();
    return keys.tap("Escape");
  };

  ASSERT_TRUE(escape()) << why;
  ASSERT_TRUE(screens_become(run, R"("hud","pause")")) << open_screens(run);
  const double paused_at = game_time(run);
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "wait", "ticks": 10})")));
  EXPECT_GT(game_time(run), paused_at) << "the game stopped";

  // Where the player clicks: the Resume button, and the pause panel beside
  // it, once the window shows them (the window draws a few frames behind
  // the game, and a new screen shows from its second frame).
  const auto shown_resume = [&]() -> std::optional<std::pair<int, int>> {
    for (int i = 0; i < 20; ++i) {
      if (!WindowGame::ok(run.send(R"({"cmd": "screenshot", "path": "paused.png", "editor": true})"))) break;
      auto picture = testing::read_picture(game / "paused.png");
      if (!picture) break;
      if (auto found = primary_button_centre(*picture)) return found;
    }
    return std::nullopt;
  };
  std::optional<std::pair<int, int>> resume = shown_resume();
  ASSERT_TRUE(resume) << "no Resume button in the picture";

  // A click on the pause panel leaves the keyboard with the game: the next
  // Escape closes the screen.
  keys.click(250, resume->second);
  ASSERT_TRUE(escape()) << why;
  EXPECT_TRUE(screens_become(run, R"("hud")")) << open_screens(run);

  // Resume closes it as well, and Escape still reaches the game afterwards.
  ASSERT_TRUE(escape()) << why;
  ASSERT_TRUE(screens_become(run, R"("hud","pause")")) << open_screens(run);
  resume = shown_resume();
  ASSERT_TRUE(resume) << "no Resume button in the picture";
  keys.click(resume->first, resume->second);
  EXPECT_TRUE(screens_become(run, R"("hud")")) << open_screens(run);
  ASSERT_TRUE(escape()) << why;
  EXPECT_TRUE(screens_become(run, R"("hud","pause")")) << open_screens(run);
  EXPECT_EQ(run.quit(), 0);
}

TEST_F(EscapeRun, AnEscapeBeforeTheFirstFrameReachesTheGame) {
  // Slow frames, so that the window shows well before the world's first
  // frame is drawn; the Escape is tapped as soon as it shows.
  WindowGame run;
  testing::WindowGameExtras extras;
  extras.env = {{"HALVERN_TEST_FRAME_MS", "1500"}};
  extras.early = true;
  HV_START_WINDOW_GAME(run, game, extras);
  XInput keys;
  HV_FOCUS_GAME_WINDOW(keys, run);
  ASSERT_TRUE(keys.tap("Escape")) << keys.error();
  EXPECT_TRUE(screens_become(run, R"("hud","pause")")) << open_screens(run);
  EXPECT_EQ(run.quit(), 0);
}

TEST_F(EscapeRun, AGameThatReadsNoEscapeEndsOnIt) {
  // The defaults bind pause and cancel to Escape; this game moves both.
  ASSERT_TRUE(write_file_atomic(game / "input.json", R"({"actions": {"pause": ["p"], "cancel": ["backspace"]}})"));
  WindowGame run;
  HV_START_WINDOW_GAME(run, game);
  XInput keys;
  HV_FOCUS_GAME_WINDOW(keys, run);
  ASSERT_TRUE(keys.tap("Escape")) << keys.error();
  EXPECT_EQ(run.ended(), 0) << "Escape did not end the game";
}

}  // namespace
}  // namespace hv::shell
