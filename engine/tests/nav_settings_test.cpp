/*
 * Checks how nav settings are read from JSON text and how a grid reacts to being given new ones.
 * The reading tests call read_nav_settings and compare either the resulting struct or, by way of
 * nav_error_of, the exact error text. The last test builds one tile directly and follows the tile
 * count and change stamp across two set_settings calls.
 */
#include <gtest/gtest.h>

#include <string>

#include "engine/nav/nav_grid.h"
#include "engine/nav/nav_settings.h"
#include "engine/tests/nav_fixture.h"

namespace hv::engine {
namespace {

// Folds both outcomes into one string, so a table row can expect "ok" or an error text; the
// settings of a successful read are thrown away.
std::string nav_error_of(std::string_view text) {
  NavResult<NavSettings> r = read_nav_settings("nav.json", text);
  return r ? std::string("ok") : r.error().text();
}

TEST(NavSettings, EmptyObjectAndArrayFormGiveDefaults) {
  NavResult<NavSettings> empty = read_nav_settings("nav.json", "{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, NavSettings{});

  // In the array form values go by position, cell_size first, and a short array leaves the
  // remaining fields at their defaults.
  NavResult<NavSettings> one = read_nav_settings("nav.json", "[0.25]");
  ASSERT_TRUE(one);
  NavSettings want;
  want.cell_size = 0.25f;
  EXPECT_EQ(*one, want);

  NavResult<NavSettings> keys = read_nav_settings("nav.json", R"({"cell_size": 1, "node_cap": 16, "bottom": -1})");
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->cell_size, 1.0f);  // an integer is a number like any other
  // 16 is the lowest node_cap accepted; the table below has 15 refused.
  EXPECT_EQ(keys->node_cap, 16u);
  EXPECT_EQ(keys->bottom, -1.0f);
}

TEST(NavSettings, ChecksInOrderWithTheirTexts) {
  struct Case {
    std::string_view text;
    std::string error;
  };
  // Several rows sit on both sides of a bound: with 0.1 m cells a radius of 0.4 is exactly 4 cells
  // and passes, 0.41 does not. The row with cell_size 10.5 and tile_cells 2 breaks two rules but
  // expects only the first text, which pins the order of the checks. Columns count to the last
  // character of the offending token: the 15-value array has one more than the 14 fields, and its
  // extra 1 stands at column 61.
  const Case cases[] = {
      {R"({"cell_size": 0.04})", "nav.json: nav setting cell_size: must be 0.05 to 10 meters"},
      {R"({"cell_size": 10.5, "tile_cells": 2})", "nav.json: nav setting cell_size: must be 0.05 to 10 meters"},
      {R"({"tile_cells": 65})", "nav.json: nav setting tile_cells: must be 4 to 64"},
      {R"({"agent_radius": -0.1})", "nav.json: nav setting agent_radius: must be 0 or more"},
      {R"({"cell_size": 0.1, "agent_radius": 0.41})", "nav.json: nav setting agent_radius: can be at most 4 cells"},
      {R"({"cell_size": 0.1, "agent_radius": 0.4})", "ok"},
      {R"({"agent_radius": 0.4, "agent_height": 0.79})",
       "nav.json: nav setting agent_height: must be at least twice the radius"},
      {R"({"agent_radius": 0.4, "agent_height": 0.8})", "ok"},
      {R"({"max_slope": 90})", "nav.json: nav setting max_slope: must be 0 to under 90 degrees"},
      {R"({"max_slope": 89.9})", "ok"},
      {R"({"max_step": -1})", "nav.json: nav setting max_step: must be 0 or more"},
      {R"({"max_step": -0.0})", "ok"},
      {R"({"max_drop": -1})", "nav.json: nav setting max_drop: must be 0 or more"},
      {R"({"build_budget_ms": -1})", "nav.json: nav setting build_budget_ms: must be 0 or more"},
      {R"({"plan_budget_ms": -1})", "nav.json: nav setting plan_budget_ms: must be 0 or more"},
      {R"({"max_layers": 0})", "nav.json: nav setting max_layers: must be 1 to 4"},
      {R"({"ceiling": -50})", "nav.json: nav setting ceiling: must be above bottom"},
      {R"({"bottom": -1e39})", "nav.json: nav setting ceiling: must be above bottom"},
      {R"({"snap_radius": -1})", "nav.json: nav setting snap_radius: must be 0 or more"},
      {R"({"node_cap": 15})", "nav.json: nav setting node_cap: must be at least 16"},
      {R"({"tile_cells": 16.0})", "nav.json: invalid type: floating point `16.0`, expected u32 at line 1 column 19"},
      {R"({"radius": 1})",
       "nav.json: unknown field `radius`, expected one of `cell_size`, `tile_cells`, `agent_radius`, `agent_height`, "
       "`max_slope`, `max_step`, `max_drop`, `build_budget_ms`, `plan_budget_ms`, `max_layers`, `ceiling`, `bottom`, "
       "`snap_radius`, `node_cap` at line 1 column 9"},
      {"[0.5, 16, 0.4, 1.8, 45, 0.4, 2, 3, 2, 4, 120, -50, 2, 8000, 1]",
       "nav.json: trailing characters at line 1 column 61"},
      {"5", "nav.json: invalid type: integer `5`, expected struct NavSettings at line 1 column 1"},
  };
  for (const Case& c : cases) EXPECT_EQ(nav_error_of(c.text), c.error) << c.text;
}

TEST(NavSettings, EqualSettingsKeepTheTilesAndAnyChangeDropsThem) {
  testing::BoxProbe probe;
  probe.boxes.push_back(testing::floor_box(-10, -10, 10, 10));
  NavGrid grid;
  grid.build_tile(probe, 0, 0);
  const uint64_t stamp = grid.change_stamp();
  // A separate object with equal values, so the comparison is by value.
  grid.set_settings(NavSettings{});
  EXPECT_EQ(grid.tile_count(), 1u);
  EXPECT_EQ(grid.change_stamp(), stamp);

  NavSettings other;
  // One differing field is enough to drop the tile, and the stamp moves by one although no
  // geometry changed.
  other.max_drop = 1.5f;
  grid.set_settings(other);
  EXPECT_EQ(grid.tile_count(), 0u);
  EXPECT_EQ(grid.dropped, 1u);
  EXPECT_EQ(grid.change_stamp(), stamp + 1);
}

}  // namespace
}  // namespace hv::engine
