// Pictures of the editor's window as the program takes them with --edit
// and --shot: the bands and docks around the world, in the simple layout
// and in the full one with the sizes editor.json keeps, and the whole UI
// grown by editor.json's UI scale (a refused scale leaving the file).

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "editor/layout/dock_geometry.h"
#include "platform/fs/files.h"
#include "platform/os/process.h"
#include "play/templates/new_game.h"
#include "play/tests/window/editor_window.h"

namespace hv::play::testing {
namespace {

constexpr Rgba kSurface{36, 37, 40, 255}, kSurfaceDeep{27, 28, 30, 255};

// How many pixels from (x, y) on, a step of (dx, dy) each, keep `colour`.
int colour_run(const asset::PngRgba& p, int x, int y, int dx, int dy, Rgba colour) {
  int n = 0;
  while (x >= 0 && y >= 0 && x < int(p.width) && y < int(p.height) && pixel_of(p, x, y) == colour) {
    ++n;
    x += dx;
    y += dy;
  }
  return n;
}

// The mark's amber, by its hue.
bool mark_amber(const Rgba& c) { return c[0] > 150 && c[1] > 90 && c[1] < 200 && c[2] < 120 && c[0] > c[2] + 80; }

// Where text brighter than the title bar lies in a box: its first and last
// rows and its first column.
struct TitleInk {
  int top = -1, bottom = -1, left = -1;
};
TitleInk title_ink(const asset::PngRgba& p, int x0, int y0, int x1, int y1) {
  TitleInk ink;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      const Rgba c = pixel_of(p, x, y);
      if (c[0] < 150 || c[1] < 150 || c[2] < 150) continue;
      if (ink.top < 0) ink.top = y;
      ink.bottom = y;
      if (ink.left < 0 || x < ink.left) ink.left = x;
    }
  return ink;
}

class EditorPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() / ("hv-editor-pictures-" + std::to_string(::getpid()));
    fs::remove_all(root_);
    ASSERT_TRUE(create_new_game(root_ / "game", "Pictures", "3d"));
    XInput().park_pointer();
  }
  void TearDown() override {
    if (const char* keep = std::getenv("HV_KEEP_PICTURES"))
      for (const char* name : {"simple.png", "full.png", "scale-10.png", "scale-15.png", "scale-20.png", "refused.png"})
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

  fs::path prefs_file() const { return root_ / "config" / "Halvern Engine" / "config" / "editor.json"; }

  fs::path root_;
};

#define HV_NEED_PICTURE(p)                           \
  do {                                               \
    if (!(p)) {                                      \
      if (std::getenv("CI")) FAIL() << "no picture"; \
      GTEST_SKIP() << "no display or Vulkan device"; \
    }                                                \
  } while (false)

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

TEST_F(EditorPictures, TheBandsDocksTextAndMarkGrowByTheUiScale) {
  struct Scaled {
    float scale;
    asset::PngRgba picture;
  };
  std::vector<Scaled> pictures;
  for (const float scale : {1.0f, 1.5f, 2.0f}) {
    char prefs[64];
    std::snprintf(prefs, sizeof prefs, R"({"ui_scale": %g})", scale);
    ASSERT_TRUE(write_file_atomic(prefs_file(), prefs));
    std::optional<asset::PngRgba> p = shot("scale-" + std::to_string(int(scale * 10)) + ".png");
    HV_NEED_PICTURE(p);
    ASSERT_EQ(p->width, 1280u);
    pictures.push_back({scale, std::move(*p)});
  }
  std::optional<TitleInk> plain;
  for (const Scaled& s : pictures) {
    SCOPED_TRACE("ui_scale " + std::to_string(s.scale));
    const asset::PngRgba& p = s.picture;
    const auto grown = [&](float points) { return int(std::lround(points * s.scale)); };
    // The title bar and the status bar, at the window's left edge.
    EXPECT_NEAR(colour_run(p, 3, 0, 0, 1, kSurfaceDeep), grown(34), 1) << "the title bar";
    EXPECT_NEAR(colour_run(p, 3, 719, 0, -1, kSurfaceDeep), grown(24), 1) << "the status bar";
    // The docks, 256 points on the left and 304 on the right where the
    // window's points have room for them beside the world, else as much less
    // as the layout gives them, in their fill below the grips on their
    // seams, reaching the window's edges.
    editor::PanelChoice choice;
    choice.left = editor::kLeftDock.simple_default;
    choice.right = editor::kRightDock.simple_default;
    const editor::PanelRects docks = editor::place_panels({0, 0, 1280 / s.scale, 720 / s.scale}, choice);
    if (s.scale == 1) {
      EXPECT_EQ(docks.left->width(), 256);
      EXPECT_EQ(docks.right->width(), 304);
    }
    EXPECT_NEAR(colour_run(p, 0, 540, 1, 0, kSurface), grown(docks.left->width()), 2) << "the left dock";
    EXPECT_NEAR(colour_run(p, 1279, 540, -1, 0, kSurface), grown(docks.right->width()), 2) << "the right dock";
    // The game's title after the mark: as much taller and further right as the scale.
    const TitleInk title = title_ink(p, grown(40), 0, grown(110), grown(34));
    ASSERT_GE(title.top, 0) << "the game's title";
    if (!plain) plain = title;
    EXPECT_NEAR(title.bottom - title.top, (plain->bottom - plain->top) * s.scale, 1 + s.scale) << "the text's height";
    EXPECT_NEAR(title.left, plain->left * s.scale, 2 * s.scale) << "the text's place";
    // The mark in its 28 x 12 area 8 points in, and nothing of it before.
    int in_mark = 0, before = 0;
    for (int y = 0; y < grown(34); ++y)
      for (int x = 0; x < grown(40); ++x) (x >= grown(8) ? in_mark : before) += mark_amber(pixel_of(p, x, y));
    EXPECT_GT(in_mark, int(12 * s.scale * s.scale)) << "the mark";
    EXPECT_EQ(before, 0);
  }
}

TEST_F(EditorPictures, ARefusedUiScaleUsesNothingOfTheFileAndLeavesIt) {
  // The layout of the same file is not used either: the whole file is refused.
  const std::string prefs = R"({"layout": "full", "ui_scale": 3.5})";
  ASSERT_TRUE(write_file_atomic(prefs_file(), prefs));
  std::optional<asset::PngRgba> p = shot("refused.png");
  HV_NEED_PICTURE(p);
  EXPECT_EQ(colour_run(*p, 3, 0, 0, 1, kSurfaceDeep), 34) << "the title bar at the UI's own size";
  EXPECT_EQ(colour_run(*p, 0, 540, 1, 0, kSurface), 256) << "the simple layout's left dock";
  EXPECT_TRUE(world(*p, 640, 40)) << "no toolbar: the full layout was not taken";
  EXPECT_EQ(read_file(prefs_file()).value_or(""), prefs);
}

}  // namespace
}  // namespace hv::play::testing
