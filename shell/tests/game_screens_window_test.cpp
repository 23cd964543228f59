// The game's own texts and screens in the real window and its pictures: a
// title set once stays, the script panel shows this tick's lines, a bar of
// the view's size covers all of it, and an anchored panel sits at its
// anchor from the first picture it is in, game-only pictures included.
// Under xvfb-run with lavapipe; skips without a window.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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
  EXPECT_EQ(run.quit(), 0);

  const Rgba green{0, 255, 0, 255}, red{255, 0, 0, 255};
  for (const char* suffix : {"", "-window"}) {
    SCOPED_TRACE(suffix);
    auto texts = read_picture(dir / (std::string("texts") + suffix + ".png"));
    auto full = read_picture(dir / (std::string("full") + suffix + ".png"));
    auto corner = read_picture(dir / (std::string("corner") + suffix + ".png"));
    ASSERT_TRUE(texts && full && corner);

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
  }
}

}  // namespace
}  // namespace hv::shell
