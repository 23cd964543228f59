// Pictures of the editor's window as the program takes them with --edit
// and --shot: the bands and docks around the world, in the simple layout
// and in the full one with the sizes editor.json keeps.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/templates/new_game.h"
#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
namespace {

constexpr Rgba kSurface{36, 37, 40, 255}, kSurfaceDeep{27, 28, 30, 255};

class EditorPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hv-editor-pictures-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ASSERT_TRUE(create_new_game(root_ / "game", "Pictures", "3d"));
  }
  void TearDown() override {
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"))
      for (const char* name : {"simple.png", "full.png"})
        if (fs::exists(root_ / name)) fs::copy_file(root_ / name, fs::path(keep) / name, fs::copy_options::overwrite_existing);
    fs::remove_all(root_);
  }

  // halvern-play <game> --edit --shot <png> at 1280 x 720, with `more`; the picture.
  std::optional<asset::PngRgba> shot(const std::string& name, std::vector<std::string> more = {}) {
    ProcessSpec spec{HV_PLAY_PROGRAM,
                     {(root_ / "game").string(), "--edit", "--no-splash", "--size", "1280x720", "--shot",
                      (root_ / name).string()}};
    for (std::string& m : more) spec.args.push_back(std::move(m));
    spec.env = {{"HALVERN_MUTE", "1"}, {"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"XDG_DATA_HOME", (root_ / "data").string()}};
    Result<CapturedRun> run = run_captured(spec);
    if (!run) return std::nullopt;
    if (run->status != 0 || run->err.find("no display") != std::string::npos) {
      std::fprintf(stderr, "%s", run->err.c_str());
      return std::nullopt;
    }
    return read_picture(root_ / name);
  }

  // The row's colours at x, each an exact fill or "world" when it is none of them.
  static bool is(const asset::PngRgba& p, int x, int y, Rgba colour) { return pixel_of(p, x, y) == colour; }
  static bool world(const asset::PngRgba& p, int x, int y) {
    const Rgba c = pixel_of(p, x, y);
    return c != kSurface && c != kSurfaceDeep;
  }

  fs::path root_;
};

TEST_F(EditorPictures, TheSimpleLayoutAroundTheWorld) {
  // An agent's run opens the editor just the same.
  const std::optional<asset::PngRgba> p = shot("simple.png", {"--agent", "0"});
  if (!p) {
    if (std::getenv("CI")) FAIL() << "no picture";
    GTEST_SKIP() << "no display or Vulkan device";
  }
  ASSERT_EQ(p->width, 1280u);
  ASSERT_EQ(p->height, 720u);
  // The title bar, 34 points, and the status bar, 24, in surface_deep (left
  // of the Play and Pause pill at the centre).
  for (int y : {0, 20, 33}) EXPECT_TRUE(is(*p, 600, y, kSurfaceDeep)) << y;
  for (int y : {696, 710, 719}) EXPECT_TRUE(is(*p, 400, y, kSurfaceDeep)) << y;
  // The left dock 256 points wide and the right one 304, in surface, from
  // below the title bar to above the status bar; the world between.
  for (int y : {40, 300, 690}) {
    EXPECT_TRUE(is(*p, 4, y, kSurface)) << y;
    EXPECT_TRUE(is(*p, 250, y, kSurface)) << y;
    EXPECT_TRUE(is(*p, 1280 - 300, y, kSurface)) << y;
    EXPECT_TRUE(is(*p, 1275, y, kSurface)) << y;
  }
  EXPECT_TRUE(world(*p, 262, 500));
  EXPECT_TRUE(world(*p, 1280 - 310, 500));
  EXPECT_TRUE(world(*p, 640, 500));
  EXPECT_TRUE(world(*p, 640, 36)) << "no toolbar in the simple layout";
  EXPECT_TRUE(world(*p, 640, 692)) << "no bottom dock in the simple layout";
}

TEST_F(EditorPictures, TheFullLayoutWithItsStoredSizes) {
  ASSERT_TRUE(write_file_atomic(root_ / "config" / "Halvern Engine" / "config" / "editor.json",
                                R"({"layout": "full", "docks": {"left": 300, "right": 900, "bottom": 50}})"));
  const std::optional<asset::PngRgba> p = shot("full.png");
  if (!p) {
    if (std::getenv("CI")) FAIL() << "no picture";
    GTEST_SKIP() << "no display or Vulkan device";
  }
  // The toolbar band (36 points, surface) under the title bar.
  EXPECT_TRUE(is(*p, 600, 30, kSurfaceDeep));
  for (int y : {34, 50, 69}) EXPECT_TRUE(is(*p, 640, y, kSurface)) << y;
  // The right dock held to 640 of the 900 stored, from the toolbar down.
  EXPECT_TRUE(is(*p, 1280 - 636, 300, kSurface));
  EXPECT_TRUE(world(*p, 1280 - 646, 300));
  // The bottom dock held to 120 of the 50 stored, reaching the right dock;
  // the left dock, 300, stands on it.
  const int bottom_top = 720 - 24 - 120;
  EXPECT_TRUE(is(*p, 10, bottom_top + 4, kSurface));
  EXPECT_TRUE(is(*p, 1280 - 646, bottom_top + 4, kSurface)) << "up to the right dock";
  EXPECT_TRUE(world(*p, 400, bottom_top - 6));
  EXPECT_TRUE(is(*p, 296, bottom_top - 6, kSurface));
  EXPECT_TRUE(world(*p, 304, bottom_top - 6));
  EXPECT_TRUE(is(*p, 640, 700, kSurfaceDeep));
}

}  // namespace
}  // namespace hv::play::testing
