// The game's own texts and screens in the real window and its pictures: a
// title set once stays, the script panel shows this tick's lines, a bar of
// the view's size covers all of it, and an anchored panel sits at its
// anchor from the first picture it is in, game-only pictures included.
// Under xvfb-run with lavapipe; skips without a window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "asset/load/png_write.h"
#include "platform/fs/files.h"
#include "shell/tests/window_game.h"

namespace hv::shell {
namespace {

namespace fs = std::filesystem;
using testing::brightness;
using testing::pixel_of;
using testing::read_picture;
using testing::Rgba;
using testing::WindowGame;

struct GameScreensRun : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-shell-screens-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    const auto write = [&](const char* file, std::string_view text) {
      ASSERT_TRUE(write_file_atomic(dir / file, text)) << file;
    };
    write("game.json", R"({"scene": "scenes/main.json", "script": "scripts/game.luau"})");
    write("scenes/main.json", R"({"camera": {"position": [0, 2, 10], "look_at": [0, 2, 0]}, "entities": []})");
    write("scripts/game.luau", "function start()\n  title(\"Ready\")\nend\n"
                               "function update(dt)\n  ui(\"Lives 3\")\nend\n");
    // The window is 320 x 240 points.
    write("ui/full.json", R"({"panels": [{"type": "panel", "style": "none", "padding": 0, "children": [
        {"type": "bar", "value": 1, "width": 320, "height": 240, "color": "#00ff00"}]}]})");
    write("ui/corner.json", R"({"panels": [{"type": "panel", "anchor": "bottom_right", "offset": [-10, -10],
        "style": "none", "padding": 0, "children": [
        {"type": "bar", "value": 1, "width": 60, "height": 40, "color": "#ff0000"}]}]})");
    // Lower than the toolkit's least area: a 20-point bar at the bottom
    // right and a 16-point picture at the bottom left, 12 points in.
    write("ui/low.json", R"({"panels": [
        {"type": "panel", "anchor": "bottom_right", "offset": [-12, -12], "style": "none", "padding": 0,
         "children": [{"type": "bar", "value": 1, "width": 120, "height": 20, "color": "#ff0000"}]},
        {"type": "panel", "anchor": "bottom_left", "offset": [12, -12], "style": "none", "padding": 0,
         "children": [{"type": "image", "src": "images/blue.png"}]}]})");
    std::string blue;
    for (int i = 0; i < 16 * 16; ++i) blue += std::string("\x00\x00\xff\xff", 4);
    Result<std::string> png = asset::encode_png(blue, 16, 16);
    ASSERT_TRUE(png);
    write("images/blue.png", *png);
  }
  void TearDown() override {
    if (!HasFailure()) fs::remove_all(dir);
  }

  // The share of the rectangle's pixels for which `test` holds.
  template <typename Test>
  static double share(const asset::PngRgba& image, int x0, int y0, int x1, int y1, Test test) {
    int hits = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) hits += test(pixel_of(image, x, y)) ? 1 : 0;
    return double(hits) / double((x1 - x0) * (y1 - y0));
  }
  static bool dark(Rgba p) { return brightness(p) < 400; }  // the sky here is above 600
  static bool near(Rgba p, Rgba want) {
    return std::abs(p[0] - want[0]) <= 8 && std::abs(p[1] - want[1]) <= 8 && std::abs(p[2] - want[2]) <= 8;
  }
  // The low screen: the bar takes exactly 188..308 x 208..228 and the
  // picture 12..28 x 212..228, nothing of either beside them.
  static void expect_low_screen(const asset::PngRgba& low) {
    const Rgba red{255, 0, 0, 255}, blue{0, 0, 255, 255};
    const auto is_red = [&](Rgba p) { return near(p, red); };
    const auto is_blue = [&](Rgba p) { return near(p, blue); };
    EXPECT_EQ(share(low, 189, 209, 307, 227, is_red), 1) << "the bar";
    EXPECT_EQ(share(low, 189, 200, 307, 208, is_red), 0) << "above the bar";
    EXPECT_EQ(share(low, 189, 228, 307, 240, is_red), 0) << "below the bar";
    EXPECT_EQ(share(low, 188, 208, 308, 228, [](Rgba p) { return brightness(p) > 600 && p[2] > 200; }), 0)
        << "sky inside the bar's outline";
    EXPECT_EQ(share(low, 12, 212, 28, 228, is_blue), 1) << "the picture";
    EXPECT_EQ(share(low, 0, 196, 40, 212, is_blue), 0) << "above the picture";
    EXPECT_EQ(share(low, 0, 228, 40, 240, is_blue), 0) << "below the picture";
    EXPECT_EQ(share(low, 28, 212, 40, 228, is_blue), 0) << "right of the picture";
  }
};

TEST_F(GameScreensRun, TextsAndScreensAsTheWindowAndItsPicturesShowThem) {
  WindowGame run;
  HV_START_WINDOW_GAME(run, dir);
  // Each step's game-only picture, then the window's own.
  const auto pictures = [&](const std::string& name) {
    for (const std::string& command : {R"({"cmd": "screenshot", "path": ")" + name + R"(.png"})",
                                       R"({"cmd": "screenshot", "path": ")" + name + R"(-window.png", "editor": true})"}) {
      const std::string reply = run.send(command);
      EXPECT_TRUE(WindowGame::ok(reply)) << command << ": " << reply;
    }
  };
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "wait", "ticks": 30})")));
  pictures("texts");
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "ui", "open": "full"})")));
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "wait", "ticks": 10})")));
  pictures("full");
  // The corner's first picture is the first frame the game-only pass draws it in.
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "ui", "close": "full", "open": "corner"})")));
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "wait", "ticks": 3})")));
  pictures("corner");
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "ui", "close": "corner", "open": "low"})")));
  EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "wait", "ticks": 3})")));
  pictures("low");
  EXPECT_EQ(run.quit(), 0);

  const Rgba green{0, 255, 0, 255}, red{255, 0, 0, 255};
  for (const char* suffix : {"", "-window"}) {
    SCOPED_TRACE(suffix);
    auto texts = read_picture(dir / (std::string("texts") + suffix + ".png"));
    auto full = read_picture(dir / (std::string("full") + suffix + ".png"));
    auto corner = read_picture(dir / (std::string("corner") + suffix + ".png"));
    auto low = read_picture(dir / (std::string("low") + suffix + ".png"));
    ASSERT_TRUE(texts && full && corner && low);

    // The title start() set, 40 points above the middle (its box about
    // 109..210 x 55..104), long after the tick that set it; the script
    // panel at the top (about 128..191 x 14..43) with this tick's line.
    EXPECT_GT(share(*texts, 112, 58, 206, 101, dark), 0.6) << "the title";
    EXPECT_GT(share(*texts, 131, 17, 188, 40, dark), 0.6) << "the script panel";
    EXPECT_EQ(share(*texts, 20, 60, 90, 100, dark), 0) << "sky beside them";

    // The bar covers the view to its last row and column (inside its
    // 1-point outline).
    EXPECT_EQ(share(*full, 314, 60, 319, 180, [&](Rgba p) { return near(p, green); }), 1) << "the right edge";
    EXPECT_EQ(share(*full, 20, 234, 300, 239, [&](Rgba p) { return near(p, green); }), 1) << "the bottom edge";
    EXPECT_EQ(share(*full, 1, 1, 6, 6, [&](Rgba p) { return near(p, green); }), 1) << "the top left corner";

    // 60 x 40 ending 10 points left of and above the bottom right corner:
    // 250..310 x 190..230.
    EXPECT_EQ(share(*corner, 252, 192, 308, 228, [&](Rgba p) { return near(p, red); }), 1) << "the corner panel";
    EXPECT_EQ(share(*corner, 311, 231, 320, 240, [&](Rgba p) { return near(p, red); }), 0) << "outside the panel";
    EXPECT_EQ(share(*corner, 230, 200, 248, 220, [&](Rgba p) { return near(p, red); }), 0) << "left of the panel";

    expect_low_screen(*low);
  }
}

// --shot saves the screens the game opened at their places too.
TEST_F(GameScreensRun, TheShotShowsLowPanelsAtTheirPlaces) {
  ASSERT_TRUE(write_file_atomic(dir / "scripts/game.luau", "function start()\n  ui_open(\"low\")\nend\n"));
  const fs::path picture = dir / "shot.png";
  ProcessSpec spec{HV_PLAY_PROGRAM, {dir.string(), "--size", "320x240", "--no-splash", "--shot", picture.string()}};
  spec.env = {{"HALVERN_MUTE", "1"}};
  Result<CapturedRun> run = run_captured(spec);
  ASSERT_TRUE(run) << run.error().message;
  if (run->status != 0 && run->err.find("no display") != std::string::npos) {
    if (std::getenv("CI")) FAIL() << "no window for the shot: " << run->err;
    GTEST_SKIP() << "no display or Vulkan device (run under xvfb-run): " << run->err;
  }
  ASSERT_EQ(run->status, 0) << run->err;
  auto shot = read_picture(picture);
  ASSERT_TRUE(shot) << shot.error().message;
  expect_low_screen(*shot);
}

}  // namespace
}  // namespace hv::shell
