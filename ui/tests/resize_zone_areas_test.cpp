// The resize zones as areas of their own over a window's content: a press
// begins the drag of the zone on top at its point, in the order the window
// lays them (the editor's corners over their edges, the launcher's edges
// over their corners); a press as the pointer comes off a zone lands on
// what lies under it now; a panel clicked (brought to the front) does not
// cover them; and a scroll bar along the window's edge keeps its presses.

#include <gtest/gtest.h>

#include <optional>

#include "ui/kit/scroll_bars.h"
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

// A panel from y 100 to 500 whose scroll bar lies along an edge of the
// window, drawn by the toolkit's window or by the kit's own scroll bar.
struct BarPanel {
  const char* what;
  bool kit_bar;
  float bar_x0, bar_x1;  // the bar's visible width
  G edge;                 // the zone the bar lies in
};
const BarPanel kBarPanels[] = {
    {"a window's scroll bar on the east edge", false, 790, 800, G::East},
    {"the kit's scroll bar on the east edge", true, 790, 800, G::East},
    {"the kit's scroll bar on the west edge", true, 0, 10, G::West},
};

struct BarPass {
  std::optional<G> began;
  bool bar_held = false;
  int64_t scroll = 0;
};
BarPass bar_pass(test::HeadlessUi& ui, const BarPanel& b, int64_t& scroll, float x, float y, bool down) {
  BarPass p;
  ui.mouse(x, y, down);
  ui.bare_pass([&] {
    ImGui::SetNextWindowPos({0, 100});
    ImGui::SetNextWindowSize({800, 400});
    // Flush with its edges, as the editor's panels are.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, {0, 0});
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::Begin(b.kit_bar ? "kit panel" : "window panel", nullptr,
                 ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoMove |
                     ImGuiWindowFlags_NoSavedSettings | (b.kit_bar ? ImGuiWindowFlags_NoScrollbar : 0));
    ImGui::PopStyleVar(2);
    if (b.kit_bar) {
      const ImGuiID id = ImGui::GetID("bar");
      scroll_bar({{b.bar_x0, 100}, {b.bar_x1, 500}}, id, true, &scroll, 400, 4000);
      p.bar_held = ImGui::GetActiveID() == id;
    } else {
      ImGui::SetCursorPos({0, 0});
      ImGui::Dummy({100, 4000});
      ImGui::SetScrollY(float(scroll));
      p.bar_held = ImGui::GetActiveID() == ImGui::GetWindowScrollbarID(ImGui::GetCurrentWindow(), ImGuiAxis_Y);
    }
    ImGui::End();
    p.began = resize_zone_areas(kWindow, kCornersOnTop, "zone");
  });
  return p;
}

TEST(ResizeZoneAreas, AScrollBarAlongAnEdgeTakesThePressesOnIt) {
  for (const BarPanel& b : kBarPanels) {
    test::HeadlessUi ui;
    int64_t scroll = 0;
    for (int i = 0; i < 3; ++i) bar_pass(ui, b, scroll, 400, 300, false);
    for (float x = b.bar_x0 + 0.5f; x < b.bar_x1; x += 1) {
      scroll = 0;
      bar_pass(ui, b, scroll, x, 300, false);
      bar_pass(ui, b, scroll, x, 300, false);
      const BarPass pressed = bar_pass(ui, b, scroll, x, 300, true);
      EXPECT_FALSE(pressed.began) << b.what << " at x " << x << ": the press resized the window";
      // The kit's bar takes the press wherever on its width it lands.
      if (b.kit_bar) {
        EXPECT_TRUE(pressed.bar_held) << b.what << " at x " << x;
        EXPECT_GT(scroll, 0) << b.what << " at x " << x << ": a press below the thumb moves it there";
      }
      bar_pass(ui, b, scroll, x, 300, false);
    }
    // Above and below the bar, and beside it, the zones are as before.
    const float edge_x = b.edge == G::East ? 798 : 2;
    for (const float y : {50.0f, 550.0f}) {
      bar_pass(ui, b, scroll, edge_x, y, false);
      bar_pass(ui, b, scroll, edge_x, y, false);
      EXPECT_EQ(bar_pass(ui, b, scroll, edge_x, y, true).began, b.edge) << b.what << " at y " << y;
      bar_pass(ui, b, scroll, edge_x, y, false);
    }
    bar_pass(ui, b, scroll, 400, 2, false);
    bar_pass(ui, b, scroll, 400, 2, false);
    EXPECT_EQ(bar_pass(ui, b, scroll, 400, 2, true).began, G::North) << b.what;
  }
}

TEST(ResizeZoneAreas, AZoneOutsideTheBarsOverItIsThePiecesLeft) {
  struct Case {
    const char* what;
    Rect zone;
    std::vector<Rect> holes;
    std::vector<Rect> pieces;
  } cases[] = {
      {"no hole", {{795, 0}, {800, 600}}, {}, {{{795, 0}, {800, 600}}}},
      {"a bar across the strip", {{795, 0}, {800, 600}}, {{{790, 100}, {800, 500}}},
       {{{795, 0}, {800, 100}}, {{795, 500}, {800, 600}}}},
      {"a bar apart", {{795, 0}, {800, 600}}, {{{700, 100}, {710, 500}}}, {{{795, 0}, {800, 600}}}},
      {"a bar down to the bottom", {{795, 0}, {800, 600}}, {{{790, 100}, {800, 600}}}, {{{795, 0}, {800, 100}}}},
      {"a bar over half the strip's width", {{795, 0}, {800, 600}}, {{{790, 100}, {797, 500}}},
       {{{795, 0}, {800, 100}}, {{795, 500}, {800, 600}}, {{797, 100}, {800, 500}}}},
      {"two bars", {{795, 0}, {800, 600}}, {{{790, 100}, {800, 200}}, {{790, 300}, {800, 400}}},
       {{{795, 0}, {800, 100}}, {{795, 200}, {800, 300}}, {{795, 400}, {800, 600}}}},
  };
  const auto same = [](const std::vector<Rect>& a, const std::vector<Rect>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
      if (a[i].min.x != b[i].min.x || a[i].min.y != b[i].min.y || a[i].max.x != b[i].max.x || a[i].max.y != b[i].max.y)
        return false;
    return true;
  };
  for (const Case& c : cases) EXPECT_TRUE(same(outside_of(c.zone, c.holes), c.pieces)) << c.what;
}

// A minimised window is drawn at no size, no width or no height: its zones
// are empty and none is laid, nor pressed.
TEST(ResizeZoneAreas, AWindowOfNoSizeLaysNoZone) {
  test::HeadlessUi ui;
  for (const Rect window : {Rect{{0, 0}, {0, 0}}, Rect{{0, 0}, {800, 0}}, Rect{{0, 0}, {0, 600}}}) {
    for (bool down : {false, true, false}) {
      ui.mouse(0, 0, down);
      std::optional<G> began;
      ui.bare_pass([&] { began = resize_zone_areas(window, kCornersOnTop, "zone"); });
      EXPECT_EQ(began, std::nullopt) << window.width() << "x" << window.height();
    }
  }
}

}  // namespace
}  // namespace hv::ui
