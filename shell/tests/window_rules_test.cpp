// The window's own rules: the simulation's window settings, a drag of a
// frameless window's edge or corner, and where its resize zones lie.

#include <gtest/gtest.h>

#include "shell/frame/window_drag.h"
#include "shell/frame/window_settings.h"
#include "shell/ui_root/resize_zones.h"

namespace hv::shell {
namespace {

// The two structs list their fields in different orders: a change reads size, fullscreen, vsync,
// while a plan reads fullscreen, size, vsync. An empty plan field means that nothing has to be
// done about it.
TEST(WindowSettings, FullscreenSizesAndVsync) {
  struct Case {
    const char* what;
    engine::WindowChange change;
    WindowNow now;
    WindowPlan want;
  };
  const WindowNow windowed{false, {800, 600}, 1, true};
  const WindowNow full{true, {1920, 1080}, 1, true};
  // 1600 by 1200 pixels at scale 2 is 800 by 600 logical, so asking for 800 by 600 plans nothing
  // and 801 gives 1602 pixels. Its vsync is off, so the last row is a real change.
  const WindowNow hidpi{false, {1600, 1200}, 2, false};
  const Case cases[] = {
      {"fullscreen with a size: the size is ignored", {{{640, 480}}, true, {}}, windowed, {true, {}, {}}},
      {"leaving fullscreen, then the size", {{{640, 480}}, false, {}}, full, {false, {{640, 480}}, {}}},
      {"only a size while fullscreen: nothing", {{{640, 480}}, {}, {}}, full, {}},
      {"only a size", {{{640, 480}}, {}, {}}, windowed, {{}, {{640, 480}}, {}}},
      {"the size it has already", {{{800, 600}}, {}, {}}, windowed, {}},
      {"a logical size in pixels", {{{800, 600}}, {}, {}}, hidpi, {}},
      {"a logical size scaled", {{{801, 600}}, {}, {}}, hidpi, {{}, {{1602, 1200}}, {}}},
      {"fullscreen as it is already", {{}, true, {}}, full, {}},
      {"the same vsync", {{}, {}, true}, windowed, {}},
      {"another vsync", {{}, {}, true}, hidpi, {{}, {}, true}},
  };
  for (const Case& c : cases) EXPECT_EQ(window_plan(c.change, c.now), c.want) << c.what;
}

TEST(WindowDrag, EdgesFollowThePointerDownToTheSmallestWindow) {
  struct Case {
    WindowDragKind kind;
    int dx, dy;
    WindowBox want;
  };
  // The right edge is at 900 and the bottom at 700. A west or north drag must keep them: West by
  // 50 gives 150 + 750 = 900. The clamped rows expect 540 = 700 - 160 and 740 = 900 - 160, so they
  // hold for a smallest side of 160 and must change with it.
  const WindowBox start{100, 100, 800, 600};
  const Case cases[] = {
      {WindowDragKind::Move, 30, -20, {130, 80, 800, 600}},
      {WindowDragKind::East, 50, 9, {100, 100, 850, 600}},
      {WindowDragKind::South, 9, 40, {100, 100, 800, 640}},
      {WindowDragKind::West, 50, 0, {150, 100, 750, 600}},
      {WindowDragKind::North, 0, -60, {100, 40, 800, 660}},
      {WindowDragKind::NorthWest, -10, -10, {90, 90, 810, 610}},
      {WindowDragKind::SouthEast, -700, -500, {100, 100, kSmallestWindowSide, kSmallestWindowSide}},
      {WindowDragKind::NorthEast, 10, 590, {100, 540, 810, kSmallestWindowSide}},
      {WindowDragKind::SouthWest, 790, 5, {740, 100, kSmallestWindowSide, 605}},
  };
  for (const Case& c : cases) {
    // box_at() takes the pointer's position, not its travel, so the row's offset is added to the
    // 500, 500 where the drag began.
    const WindowDrag drag{c.kind, 500, 500, start};
    EXPECT_EQ(drag.box_at(500 + c.dx, 500 + c.dy), c.want) << int(c.kind);
  }
}

std::array<float, 4> corners(const ui::Rect& r) { return {r.min.x, r.min.y, r.max.x, r.max.y}; }

// Corners are 12 pixel squares at indices 0 to 3, edges 5 pixel strips at 4 to 7. The strips span
// the whole side and overlap the corners: point (2, 2) lies in both z[0] and z[4], so the order
// matters to code that searches the array.
TEST(ResizeZones, CornersThenEdgesWithTheirCursors) {
  const std::array<ResizeZone, 8> z = resize_zones({{0, 0}, {800, 600}});
  EXPECT_EQ(corners(z[0].rect), (std::array<float, 4>{0, 0, 12, 12}));
  EXPECT_EQ(z[0].kind, WindowDragKind::NorthWest);
  EXPECT_EQ(z[0].cursor, ui::CursorKind::NwseResize);
  EXPECT_EQ(corners(z[1].rect), (std::array<float, 4>{788, 0, 800, 12}));
  EXPECT_EQ(z[1].cursor, ui::CursorKind::NeswResize);
  EXPECT_EQ(z[3].kind, WindowDragKind::SouthEast);
  EXPECT_EQ(corners(z[4].rect), (std::array<float, 4>{0, 0, 800, 5}));
  EXPECT_EQ(corners(z[5].rect), (std::array<float, 4>{0, 595, 800, 600}));
  EXPECT_EQ(z[5].cursor, ui::CursorKind::NsResize);
  EXPECT_EQ(corners(z[7].rect), (std::array<float, 4>{795, 0, 800, 600}));
  EXPECT_EQ(z[7].cursor, ui::CursorKind::EwResize);
}

}  // namespace
}  // namespace hv::shell
