// Where the sign-in gate, the top bar and the resize grips put their
// pieces, and the gate's age rule, as tables.

#include <gtest/gtest.h>

#include "player/pages/me/account_form.h"
#include "player/pages/sign_in_gate.h"
#include "player/pages/top_bar.h"
#include "player/tests/rect_corners.h"

namespace hv::player {
namespace {

using testing::corners;

ui::Rect gate_of(float width, float height = 1024) { return {{0, 56}, {width, 56 + height}}; }

TEST(GateLayout, MarginsAndLayouts) {
  struct Case {
    float width;
    float margin;
    float content;
    bool wide;
  } cases[] = {
      {1920, 128, 1664, true}, {1280, 128, 1024, true}, {1279, 64, 1151, true}, {1100, 64, 972, true},
      {1099, 32, 1035, true},  {824, 32, 760, true},    {823, 32, 759, false}, {600, 32, 536, false},
      {40, 32, 0, false},
  };
  for (const Case& c : cases) {
    const GateLayout g = gate_layout(gate_of(c.width), false);
    EXPECT_EQ(g.margin, c.margin) << c.width;
    EXPECT_EQ(g.content, c.content) << c.width;
    EXPECT_EQ(g.wide, c.wide) << c.width;
  }
}

TEST(GateLayout, TheCardsPlace) {
  // 1280 × 1024 below the bar: the welcome column 504 wide, the card 96
  // right of it and centred.
  GateLayout g = gate_layout(gate_of(1280), false);
  EXPECT_EQ(g.welcome_width, 504);
  EXPECT_EQ(g.card_x, 128 + 504 + 96);
  EXPECT_EQ(g.card_height, 448);
  EXPECT_EQ(g.card_y, 56 + 512 - 224);
  g = gate_layout(gate_of(1280), true);
  EXPECT_EQ(g.card_height, 720);
  EXPECT_EQ(g.card_y, 56 + 512 - 360);
  // The column keeps to 240 … 520; the card to the right margin.
  EXPECT_EQ(gate_layout(gate_of(1920), false).welcome_width, 520);
  const GateLayout narrowish = gate_layout(gate_of(900), false);
  EXPECT_EQ(narrowish.welcome_width, 316);
  EXPECT_EQ(narrowish.card_x, 900 - 32 - 424);
  // A short gate: 24 below its top, even past the bottom.
  EXPECT_EQ(gate_layout(gate_of(1280, 500), true).card_y, 56 + 24);
  EXPECT_EQ(gate_layout(gate_of(1280, 500), false).card_y, 56 + 24);
  // Just tall enough: 36 above the bottom.
  EXPECT_EQ(gate_layout(gate_of(1280, 786), true).card_y, 56 + 786 - 720 - 36);
}

TEST(GateLayout, TheAgeRule) {
  const CivilDate today{2026, 6, 15};
  AccountFlow flow;
  flow.sign_up_mode = true;
  flow.birth_month = "June";
  flow.birth_day = "15";
  flow.birth_year = "2014";  // 12
  flow.auth_error = "Handle taken";
  keep_age_message(flow, today);
  EXPECT_EQ(flow.auth_error, kUnderage);
  flow.birth_year = "2013";  // 13 today
  keep_age_message(flow, today);
  EXPECT_EQ(flow.auth_error, "");
  // A refusal from the platform stays while the birthday is under 13 …
  flow.sign_up_mode = false;
  flow.birth_year = "2014";
  flow.auth_error = std::string(kUnderage);
  keep_age_message(flow, today);
  EXPECT_EQ(flow.auth_error, kUnderage);
  // … and goes with an incomplete one; other texts are left alone.
  flow.birth_day.clear();
  keep_age_message(flow, today);
  EXPECT_EQ(flow.auth_error, "");
  flow.auth_error = std::string(kWrongPassword);
  keep_age_message(flow, today);
  EXPECT_EQ(flow.auth_error, kWrongPassword);
  // In the sign-in step an under-13 birthday sets nothing.
  flow.birth_day = "15";
  flow.auth_error.clear();
  keep_age_message(flow, today);
  EXPECT_EQ(flow.auth_error, "");
}

TEST(TopBarLayout, TheSearchFieldsWidth) {
  // The bar's left edge at 0; the field starts at 256.
  const TopBarPlaces wide = top_bar_places(0, 1920 - 138, 8.5f);
  EXPECT_EQ(wide.search_left, 256);
  EXPECT_EQ(wide.search_width, 520);
  EXPECT_TRUE(wide.shortcut_shown);
  EXPECT_EQ(wide.text_right, 256 + 520 - 64);
  EXPECT_EQ(wide.you_left, 1920 - 138 - 48);
  EXPECT_EQ(wide.bell_left, 1920 - 138 - 92);
  EXPECT_EQ(wide.prisms_right, wide.bell_left - 8);
  const float prisms = wide.prisms_right - wide.prisms_left;
  EXPECT_EQ(prisms, 48.5f);
  // The chrome's left edge that leaves the field exactly w wide.
  auto chrome_for = [&](float w) { return 256 + w + 16 + prisms + 8 + 92; };
  struct Case {
    float width;
    bool shown;
    bool shortcut;
  } cases[] = {{181, true, true}, {180, true, false}, {80, true, false}, {79, false, false}, {600, true, true}};
  for (const Case& c : cases) {
    const TopBarPlaces at = top_bar_places(0, chrome_for(c.width), 8.5f);
    EXPECT_NEAR(at.search_width, std::min(c.width, 520.0f), 1e-3) << c.width;
    EXPECT_EQ(at.search_shown, c.shown) << c.width;
    EXPECT_EQ(at.shortcut_shown, c.shortcut) << c.width;
    if (c.width == 180) { EXPECT_NEAR(at.text_right, 256 + 180 - 8, 1e-3); }
  }
  EXPECT_EQ(top_bar_places(0, 300, 8.5f).search_width, 0);
}

TEST(TopBarLayout, TheResultsHeading) {
  EXPECT_EQ(results_heading("  tide "), "Results for \"tide\"");
  EXPECT_EQ(results_heading("tide pools"), "Results for \"tide pools\"");
  EXPECT_FALSE(results_heading("   "));
  EXPECT_FALSE(results_heading(""));
  EXPECT_FALSE(results_heading("\t\xE3\x80\x80"));  // an ideographic space
}

TEST(ResizeGrips, RegionsInOrder) {
  const ui::Rect w{{0, 0}, {800, 600}};
  const auto regions = ui::resize_zones(w);
  using G = ui::WindowDragKind;
  using C = ui::CursorKind;
  const std::pair<G, C> expected[] = {
      {G::NorthWest, C::NwseResize}, {G::NorthEast, C::NeswResize}, {G::SouthWest, C::NeswResize},
      {G::SouthEast, C::NwseResize}, {G::North, C::NsResize},      {G::South, C::NsResize},
      {G::West, C::EwResize},        {G::East, C::EwResize},
  };
  for (std::size_t i = 0; i < 8; ++i) {
    EXPECT_EQ(regions[i].kind, expected[i].first) << i;
    EXPECT_EQ(regions[i].cursor, expected[i].second) << i;
  }
  EXPECT_EQ(corners(regions[1].rect), corners({{788, 0}, {800, 12}}));
  EXPECT_EQ(corners(regions[7].rect), corners({{795, 0}, {800, 600}}));
}

}  // namespace
}  // namespace hv::player
