// Worlds drawn in a window and seen in their pictures: flat terrain from
// above in its ground layer's hue, water over it in the water's, and a
// scatter rule's instanced copies over the ground.

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <regex>
#include <thread>

#include "shell/tests/window_game.h"

namespace hv::shell {
namespace {

using namespace testing;

struct WorldPicture : ::testing::Test {
  fs::path dir = fs::temp_directory_path() / ("hv-world-picture-" + std::to_string(::getpid()));
  void SetUp() override {
    fs::remove_all(dir);
    fs::create_directories(dir / "scenes");
    std::ofstream(dir / "game.json") << R"({"title": "World Picture"})";
  }
  void TearDown() override { fs::remove_all(dir); }

  void scene(const std::string& terrain) {
    std::ofstream(dir / "scenes" / "main.json")
        << R"({"lighting": {"sun_direction": [0.3, 0.9, 0.2]},
               "camera": {"position": [0, 15, 0.01], "look_at": [0, 0, 0]},
               "terrain": )"
        << terrain << "}";
  }

  // Waits until the terrain's status reads `field` above zero (at most a
  // minute), then a few more ticks so a frame has drawn it.
  void wait_for(WindowGame& run, const std::string& field) {
    const std::regex counted("\"" + field + R"(":([0-9]+))");
    std::string reply;
    for (int i = 0; i < 600; ++i) {
      reply = run.send(R"({"cmd": "terrain"})");
      std::smatch m;
      if (std::regex_search(reply, m, counted) && std::stoul(m[1]) > 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    ASSERT_TRUE(std::regex_search(reply, std::regex("\"" + field + R"(":[1-9])"))) << reply;
    EXPECT_TRUE(WindowGame::ok(run.send(R"({"cmd": "wait", "ticks": 10})")));
  }

  asset::PngRgba picture(WindowGame& run) {
    const std::string reply = run.send(R"({"cmd": "screenshot", "path": "shot.png"})");
    EXPECT_TRUE(WindowGame::ok(reply)) << reply;
    auto image = read_picture(dir / "shot.png");
    EXPECT_TRUE(image) << image.error().message;
    return image ? std::move(*image) : asset::PngRgba{};
  }
};

constexpr const char* kFlat =
    R"({"size": 256, "height": 0, "erosion": 0, "ruggedness": 0, "mountains": 0, "hills": 0,
        "layers": [{"color": "#2f9e2f"}])";

bool greenish(Rgba p) { return p[1] > p[0] + 25 && p[1] > p[2] + 25; }
bool bluish(Rgba p) { return p[2] > p[0] + 25 && p[2] > p[1] + 10; }
bool reddish(Rgba p) { return p[0] > p[1] + 40 && p[0] > p[2] + 40; }

TEST_F(WorldPicture, FlatTerrainShowsItsGroundLayersHueAndWaterAboveItShowsTheWaters) {
  struct Case {
    std::string terrain;
    bool (*hue)(Rgba);
    const char* what;
  };
  for (const Case& c : {Case{std::string(kFlat) + "}", greenish, "the grass layer"},
                        Case{std::string(kFlat) + R"(, "water": {"level": 1, "color": "#1f4fd0"}})", bluish,
                             "the water"}}) {
    SCOPED_TRACE(c.what);
    scene(c.terrain);
    WindowGame run;
    HV_START_WINDOW_GAME(run, dir);
    wait_for(run, "tiles");
    const asset::PngRgba image = picture(run);
    EXPECT_EQ(run.quit(), 0);
    ASSERT_EQ(image.width, 320u);
    const int total = int(image.width * image.height);
    EXPECT_GT(count_pixels(image, c.hue), total * 9 / 10);
  }
}

TEST_F(WorldPicture, InstancedCopiesStandOnTheGround) {
  scene(std::string(kFlat) +
        R"(, "scatter": [{"entity": {"mesh": "cube", "color": "#d02020"}, "density": 20, "instanced": true,
                          "radius": 100}]})");
  WindowGame run;
  HV_START_WINDOW_GAME(run, dir);
  wait_for(run, "instanced");
  const asset::PngRgba image = picture(run);
  EXPECT_EQ(run.quit(), 0);
  ASSERT_EQ(image.width, 320u);
  const int total = int(image.width * image.height);
  // About twenty copies of a metre stand in the 17 m the view spans; their
  // tops and sides are red, the ground between them green.
  EXPECT_GT(count_pixels(image, reddish), total / 20);
  EXPECT_GT(count_pixels(image, greenish), total / 3);
}

}  // namespace
}  // namespace hv::shell
