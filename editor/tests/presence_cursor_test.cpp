// The cursors of the agent and of other people over the Scene view: how
// each looks as it ages, its pictures, and where it points.

#include <gtest/gtest.h>

#include <set>

#include "editor/presence/cursor_overlay.h"
#include "editor/presence/cursor_pictures.h"

namespace hv::editor {
namespace {

using namespace std::chrono_literals;

TEST(PresenceCursor, FreshThenFadedWithTheShapeForThreeSeconds) {
  const EditorClock::time_point t0{std::chrono::hours(5)};
  RemoteCursor c{"peer:3", "Bo", {}, {}, t0, 7};
  struct Case {
    std::chrono::milliseconds age;
    bool turn;
    std::string owner;
    float opacity;
    bool label;
    std::uint8_t shape;
  };
  const Case cases[] = {
      {0ms, false, "peer:3", 1.0f, true, 7},        {2'999ms, false, "peer:3", 1.0f, true, 7},
      {3'000ms, false, "peer:3", 1.0f, true, 0},    {29'999ms, false, "peer:3", 1.0f, true, 0},
      {30'000ms, false, "peer:3", 0.35f, false, 0}, {299'000ms, false, "peer:3", 0.35f, false, 0},
      // The agent stays fresh and shows "working" while a chat turn runs.
      {200'000ms, true, "agent", 1.0f, true, 22},   {1'000ms, true, "agent", 1.0f, true, 7},
      {200'000ms, false, "agent", 0.35f, false, 0}, {200'000ms, true, "peer:3", 0.35f, false, 0},
  };
  for (const Case& k : cases) {
    c.owner = k.owner;
    const CursorLook look = cursor_look(c, t0 + k.age, k.turn);
    EXPECT_FLOAT_EQ(look.opacity, k.opacity) << k.age.count() << " " << k.owner;
    EXPECT_EQ(look.label, k.label) << k.age.count();
    EXPECT_EQ(look.shape, k.shape) << k.age.count();
  }
}

TEST(PresenceCursor, PicturesHaveTheirSizesHotSpotsAndScales) {
  struct Case {
    std::uint8_t shape;
    std::uint32_t scale;
    std::uint16_t w, h, hot_x, hot_y;
  };
  const Case cases[] = {{0, 1, 18, 27, 3, 3},   {0, 2, 37, 55, 6, 6},    {0, 3, 56, 82, 9, 9},
                        {0, 4, 75, 110, 12, 12}, {8, 1, 14, 28, 9, 14},  {8, 2, 29, 57, 18, 28},
                        {8, 4, 59, 113, 36, 56}, {7, 1, 25, 30, 3, 3},   {22, 3, 77, 90, 9, 9},
                        {21, 4, 104, 120, 12, 12}};
  for (const Case& c : cases) {
    const CursorPicture& p = cursor_picture(c.shape, c.scale);
    EXPECT_EQ(p.width, c.w) << int(c.shape) << "@" << c.scale;
    EXPECT_EQ(p.height, c.h);
    EXPECT_EQ(p.hot_x, c.hot_x);
    EXPECT_EQ(p.hot_y, c.hot_y);
    ASSERT_EQ(p.rgba.size(), std::size_t(c.w) * c.h * 4);
    // The hot spot lies on the drawn picture, not on its transparent margin.
    int opaque_near = 0;
    for (int dy = -2 * int(c.scale); dy <= 2 * int(c.scale); ++dy)
      for (int dx = -2 * int(c.scale); dx <= 2 * int(c.scale); ++dx) {
        const int x = p.hot_x + dx, y = p.hot_y + dy;
        if (x >= 0 && y >= 0 && x < p.width && y < p.height) opaque_near += p.rgba[(std::size_t(y) * p.width + x) * 4 + 3] > 128;
      }
    EXPECT_GT(opaque_near, 0) << int(c.shape);
  }
  // Every shape is a picture of its own.
  std::set<std::vector<std::uint8_t>> seen;
  for (std::uint8_t s = 0; s < kCursorShapeCount; ++s) seen.insert(cursor_picture(s, 1).rgba);
  EXPECT_EQ(seen.size(), kCursorShapeCount);
  EXPECT_EQ(cursor_shape_name(7), "place");
  EXPECT_EQ(cursor_shape_name(22), "working");
  for (auto [ppp, scale] : {std::pair{1.0f, 1u}, {1.5f, 2u}, {2.0f, 2u}, {2.005f, 2u}, {4.5f, 4u}, {0.5f, 1u}}) {
    EXPECT_EQ(cursor_display_scale(ppp), scale) << ppp;
  }
}

TEST(PresenceCursor, PointsGlideAndHideBehindTheCamera) {
  const ScreenRect image{0, 0, 800, 600};
  engine::Camera camera;
  camera.position = {0, 0, 0};
  camera.yaw = 0;
  camera.pitch = 0;
  const auto window = resolve_cursor_point(image, camera, {CursorTargetKind::Window, {0.25f, 0.5f, 0}});
  ASSERT_TRUE(window);
  EXPECT_FLOAT_EQ((*window)[0], 200);
  EXPECT_FLOAT_EQ((*window)[1], 300);
  EXPECT_FALSE(resolve_cursor_point(image, camera, {CursorTargetKind::None, {}}));
  // Straight ahead lands in the middle; behind the camera there is no point.
  const CameraBasis b = camera_basis(0, 0);
  const auto ahead = resolve_cursor_point(image, camera, {CursorTargetKind::World, {b.forward[0] * 5, b.forward[1] * 5, b.forward[2] * 5}});
  ASSERT_TRUE(ahead);
  EXPECT_NEAR((*ahead)[0], 400, 0.5);
  EXPECT_NEAR((*ahead)[1], 300, 0.5);
  EXPECT_FALSE(resolve_cursor_point(image, camera, {CursorTargetKind::World, {-b.forward[0] * 5, -b.forward[1] * 5, -b.forward[2] * 5}}));

  EXPECT_EQ(glide_point({0, 0}, {100, 50}, 0ms), (std::array<float, 2>{0, 0}));
  EXPECT_EQ(glide_point({0, 0}, {100, 50}, 50ms), (std::array<float, 2>{50, 25}));
  EXPECT_EQ(glide_point({0, 0}, {100, 50}, 100ms), (std::array<float, 2>{100, 50}));
  EXPECT_EQ(glide_point({0, 0}, {100, 50}, 300ms), (std::array<float, 2>{100, 50}));
  // A peer's box: grown by 4 points, at least 0.1 on each axis, none when it reaches past the image.
  const Vec3f centre{b.forward[0] * 5, b.forward[1] * 5, b.forward[2] * 5};
  const auto flat = peer_box_rect(image, camera, centre, {0, 0, 0});
  const auto unit = peer_box_rect(image, camera, centre, {0.1f, 0.1f, 0.1f});
  ASSERT_TRUE(flat && unit);
  EXPECT_EQ(*flat, *unit);
  EXPECT_GT(flat->width(), 8);
  EXPECT_NEAR((flat->x0 + flat->x1) / 2, 400, 0.5);
  EXPECT_FALSE(peer_box_rect(image, camera, centre, {40, 1, 1}));
  // Peers are told apart by colour, peer n by the palette's (n - 1)-th; the agent has none.
  EXPECT_EQ(peer_colour(1), (ui::Rgba{253, 125, 205, 255}));
  EXPECT_EQ(peer_colour(0), peer_colour(1));
  EXPECT_EQ(peer_colour(8), (ui::Rgba{215, 188, 251, 255}));
  EXPECT_FALSE(cursor_colour("agent"));
  EXPECT_NE(cursor_colour("peer:2"), cursor_colour("peer:3"));
  EXPECT_EQ(cursor_colour("peer:3"), cursor_colour("peer:11"));
}

}  // namespace
}  // namespace hv::editor
