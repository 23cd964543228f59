// The resize zones as areas of their own over a window's content: a press
// begins the drag of the zone on top at its point, in the order the window
// lays them (the editor's corners over their edges, the launcher's edges
// over their corners); a press as the pointer comes off a zone lands on
// what lies under it now; and a panel clicked (brought to the front) does
// not cover them.

#include <gtest/gtest.h>

#include <optional>

#include "ui/kit/window_drag.h"
#include "ui/tests/headless_pass.h"

namespace hv::ui {
namespace {

using G = WindowDragKind;

constexpr std::array<int, 8> kCornersOnTop{7, 6, 5, 4, 3, 2, 1, 0}, kEdgesOnTop{0, 1, 2, 3, 4, 5, 6, 7};
const Rect kWindow{{0, 0}, {800, 600}};

// A panel over the whole window, under the zones, and the zones; the kind
// whose press began in the pass, and whether the panel's button was pressed.
struct Pass {
  std::optional<G> began;
  bool panel_pressed = false;
};
Pass zones_pass(test::HeadlessUi& ui, const std::array<int, 8>& order, float x, float y, bool down) {
  Pass p;
  ui.mouse(x, y, down);
  ui.bare_pass([&] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({800, 600});
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::SetCursorScreenPos({0, 0});
    ImGui::InvisibleButton("all", {800, 600});
    p.panel_pressed = ImGui::IsItemActivated();
    ImGui::End();
    p.began = resize_zone_areas(kWindow, order, "zone");
  });
  return p;
}

std::optional<G> press_at(test::HeadlessUi& ui, const std::array<int, 8>& order, float x, float y) {
  zones_pass(ui, order, x, y, false);
  const Pass p = zones_pass(ui, order, x, y, true);
  zones_pass(ui, order, x, y, false);
  return p.began;
}

TEST(ResizeZoneAreas, APressBeginsTheDragOfTheZoneOnTop) {
  struct Case {
    float x, y;
    std::optional<G> corners_on_top, edges_on_top;
  } cases[] = {
      {3, 3, G::NorthWest, G::West},      {8, 8, G::NorthWest, G::NorthWest}, {8, 3, G::NorthWest, G::North},
      {796, 8, G::NorthEast, G::East},    {790, 8, G::NorthEast, G::NorthEast}, {790, 595, G::SouthEast, G::South},
      {790, 590, G::SouthEast, G::SouthEast}, {8, 590, G::SouthWest, G::SouthWest}, {400, 2, G::North, G::North},
      {400, 598, G::South, G::South},     {2, 300, G::West, G::West},         {798, 300, G::East, G::East},
      {400, 300, std::nullopt, std::nullopt}, {400, 6, std::nullopt, std::nullopt},
  };
  test::HeadlessUi ui;
  for (const Case& c : cases) {
    EXPECT_EQ(press_at(ui, kCornersOnTop, c.x, c.y), c.corners_on_top) << c.x << "," << c.y << " corners on top";
    EXPECT_EQ(press_at(ui, kEdgesOnTop, c.x, c.y), c.edges_on_top) << c.x << "," << c.y << " edges on top";
  }
  // After a press on the east edge brought it to the front, the corner it
  // overlaps still takes its square.
  EXPECT_EQ(press_at(ui, kCornersOnTop, 798, 300), G::East);
  EXPECT_EQ(press_at(ui, kCornersOnTop, 798, 595), G::SouthEast);
}

TEST(ResizeZoneAreas, APressAsThePointerLeavesAnEdgeLandsUnderIt) {
  test::HeadlessUi ui;
  zones_pass(ui, kEdgesOnTop, 798, 300, false);
  zones_pass(ui, kEdgesOnTop, 798, 300, false);
  // Moved into the window and pressed in the same pass.
  const Pass p = zones_pass(ui, kEdgesOnTop, 400, 300, true);
  EXPECT_FALSE(p.began);
  EXPECT_TRUE(p.panel_pressed) << "the press is the panel's";
}

}  // namespace
}  // namespace hv::ui
