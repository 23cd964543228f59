#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "engine/nav/nav_grid.h"
#include "engine/nav/physics_probe.h"
#include "engine/tests/nav_fixture.h"
#include "engine/tests/physics_fixture.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

using testing::BoxProbe;
using testing::floor_box;

// How many cells of tile (0, 0) hold `layers` layers.
int cells_with(NavGrid& grid, const NavProbe& probe, uint8_t layers) {
  int n = 0;
  for (int32_t x = 0; x < 16; ++x) {
    for (int32_t z = 0; z < 16; ++z) {
      if (grid.cell(probe, x, z)->count == layers) ++n;
    }
  }
  return n;
}

TEST(NavTiles, FlatFloorHasOneLayerButItsOuterRing) {
  BoxProbe probe;
  // Cells 1 to 14 of tile (0, 0) in both directions.
  probe.boxes.push_back(floor_box(0.5f, 0.5f, 7.5f, 7.5f));
  NavGrid grid;
  grid.build_tile(probe, 0, 0);
  EXPECT_EQ(cells_with(grid, probe, 1), 12 * 12);
  for (int32_t i = 1; i <= 14; ++i) {
    EXPECT_EQ(grid.cell(probe, 1, i)->count, 0) << i;
    EXPECT_EQ(grid.cell(probe, i, 14)->count, 0) << i;
  }
  const NavCell c = *grid.cell(probe, 5, 5);
  EXPECT_EQ(c.heights[0], 0.0f);
  EXPECT_EQ(c.slope_bits, 0);
  EXPECT_EQ(grid.built, 1u);
}

TEST(NavTiles, StackedFloorsGiveTwoLayersUpperFirst) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-20, -20, 20, 20, 0));
  probe.add({-20, 2.8f, -20}, {20, 3, 20});  // a second floor with room below
  NavGrid grid;
  const NavCell c = *grid.cell(probe, 4, 4);
  ASSERT_EQ(c.count, 2);
  EXPECT_EQ(c.heights[0], 3.0f);
  EXPECT_EQ(c.heights[1], 0.0f);

  // A slab too low above the lower floor leaves only its own top.
  BoxProbe low;
  low.boxes.push_back(floor_box(-20, -20, 20, 20, 0));
  low.add({-20, 1.5f, -20}, {20, 1.7f, 20});
  NavGrid grid2;
  const NavCell c2 = *grid2.cell(low, 4, 4);
  ASSERT_EQ(c2.count, 1);
  EXPECT_FLOAT_EQ(c2.heights[0], 1.7f);
}

TEST(NavTiles, SteepSurfacesAreSkippedAndTheScanGoesOnBelow) {
  BoxProbe steep;
  steep.add({-20, 2, -20}, {20, 3, 20}, 0.5f);  // 60 degrees
  NavGrid grid;
  EXPECT_EQ(cells_with(grid, steep, 0), 256);

  BoxProbe both = steep;
  both.boxes.push_back(floor_box(-20, -20, 20, 20, 0));
  NavGrid grid2;
  EXPECT_EQ(cells_with(grid2, both, 1), 256);
  EXPECT_EQ(grid2.cell(both, 3, 3)->heights[0], 0.0f);
}

TEST(NavTiles, AColumnStopsAfterTwentyFourProbes) {
  BoxProbe probe;
  for (int i = 0; i < 30; ++i) probe.add({-20, 50.0f - i * 1.0f - 0.05f, -20}, {20, 50.0f - i * 1.0f, 20}, 0.3f);
  probe.boxes.push_back(floor_box(-20, -20, 20, 20, 0));
  NavGrid grid;
  grid.build_tile(probe, 0, 0);
  EXPECT_EQ(probe.rays, 18 * 18 * 24);
  EXPECT_EQ(cells_with(grid, probe, 0), 256);
}

// Records the clearance tests a tile build makes.
class RecordingProbe final : public NavProbe {
 public:
  std::optional<DownHit> ray_down(float, float y, float, float) const override {
    if (y < 0.5f) return std::nullopt;
    return DownHit{0, 1, false};
  }
  bool clearance_free(Vec3 centre, float radius, float half) const override {
    last_centre = centre;
    last_radius = radius;
    last_half = half;
    return true;
  }
  mutable Vec3 last_centre;
  mutable float last_radius = 0, last_half = 0;
};

TEST(NavTiles, ShortAgentsTakeTheLiftsUpperBound) {
  // 0.06 m tall: the lift's lower bound (0.05) lies above its upper one
  // (half the height, 0.03); the upper one holds.
  NavSettings s;
  s.agent_radius = 0;
  s.agent_height = 0.06f;
  ASSERT_TRUE(check_nav_settings(s));
  NavGrid grid(s);
  RecordingProbe probe;
  grid.build_tile(probe, 0, 0);
  const float lift = 0.03f, f = (0.06f - lift) / 2;
  EXPECT_FLOAT_EQ(probe.last_centre.y, lift + f);
  EXPECT_FLOAT_EQ(probe.last_radius, 0.01f);
  EXPECT_FLOAT_EQ(probe.last_half, f - 0.01f);
  // The capsule spans exactly from the lift to the agent's height.
  EXPECT_FLOAT_EQ(probe.last_centre.y - probe.last_half - probe.last_radius, lift);
  EXPECT_FLOAT_EQ(probe.last_centre.y + probe.last_half + probe.last_radius, 0.06f);
  EXPECT_EQ(grid.cell(probe, 3, 3)->count, 1);
}

TEST(NavTiles, ZeroBudgetQueuesAndOnlyBuildNowBuilds) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-20, -20, 20, 20));
  NavSettings s;
  s.build_budget_ms = 0;
  NavGrid grid(s);
  NavResult<NavCell> c = grid.cell(probe, 1, 1);
  ASSERT_FALSE(c);
  EXPECT_EQ(c.error().text(), "navigation tiles are still building (1 pending); ask again next tick");
  EXPECT_FALSE(grid.cell(probe, 2, 2));  // the same tile is not queued twice
  EXPECT_FALSE(grid.cell(probe, 20, 2));
  EXPECT_EQ(grid.queued_count(), 2u);
  grid.build_tiles(probe);
  EXPECT_EQ(grid.tile_count(), 0u);

  grid.build_now = true;
  EXPECT_TRUE(grid.cell(probe, 1, 1));
  grid.build_now = false;
  EXPECT_EQ(grid.tile_count(), 1u);
  // The early build keeps its queue entry; the driver skips it later.
  EXPECT_EQ(grid.queued_count(), 2u);
}

TEST(NavTiles, TheDriverSpendsTheBudgetAndOvershootsByOneTile) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-100, -100, 100, 100));
  NavSettings s;
  s.build_budget_ms = 0;
  NavGrid grid(s);
  for (int32_t i = 0; i < 3; ++i) EXPECT_FALSE(grid.cell(probe, i * 16, 0));
  NavSettings some = s;
  some.build_budget_ms = 1e-6f;  // any tile overshoots it
  grid.set_settings(some);      // new settings empty the queue too
  EXPECT_EQ(grid.queued_count(), 0u);
  grid.build_now = false;
  for (int32_t i = 0; i < 3; ++i) grid.ensure_tile(probe, i, 0);
  EXPECT_EQ(grid.tile_count(), 1u);  // the first is built on demand, the rest queued
  EXPECT_EQ(grid.queued_count(), 2u);
  grid.build_ms_now = 0;
  grid.build_tiles(probe);
  EXPECT_EQ(grid.tile_count(), 2u);
  EXPECT_GT(grid.last_tick_ms, 0.0f);
  EXPECT_EQ(grid.build_ms_now, 0.0f);
}

TEST(NavTiles, ChangedBoxesDropThePaddedRectangleOnce) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-100, -100, 100, 100));
  NavGrid grid;
  for (int32_t tx = 0; tx < 3; ++tx) grid.build_tile(probe, tx, 0);
  const uint64_t stamp = grid.change_stamp();
  const Aabb box{{9, 0, 1}, {10, 1, 2}};
  grid.invalidate({&box, 1}, false);
  // Grown by 0.4 + 0.5 * 2 = 1.4 m: x 7.6 to 11.4 covers tiles 0 and 1.
  EXPECT_FALSE(grid.has_tile(0, 0));
  EXPECT_FALSE(grid.has_tile(1, 0));
  EXPECT_TRUE(grid.has_tile(2, 0));
  EXPECT_EQ(grid.dropped, 2u);
  ASSERT_EQ(grid.change_stamp(), stamp + 1);
  const GridChange& c = grid.changes().back();
  EXPECT_EQ(c.stamp, stamp + 1);
  EXPECT_FLOAT_EQ(c.min_x, 7.6f);
  EXPECT_FLOAT_EQ(c.max_x, 11.4f);
  EXPECT_FLOAT_EQ(c.min_z, -0.4f);
  EXPECT_FLOAT_EQ(c.max_z, 3.4f);

  // Over ground where nothing was built, nothing is logged.
  const Aabb far{{500, 0, 500}, {501, 1, 501}};
  grid.invalidate({&far, 1}, false);
  EXPECT_EQ(grid.change_stamp(), stamp + 1);
  // A huge box drops what is built without visiting every tile under it.
  const Aabb huge{{-1e30f, -1, -1e30f}, {1e30f, 1, 1e30f}};
  grid.invalidate({&huge, 1}, false);
  EXPECT_EQ(grid.tile_count(), 0u);
  // The rebuilt flag drops everything and logs even with no tile built.
  grid.invalidate({}, true);
  EXPECT_EQ(grid.change_stamp(), stamp + 3);
  EXPECT_EQ(grid.changes().back().max_x, 3.4028235e38f);
}

TEST(NavTiles, TheSixtyFifthChangePushesOutTheOldest) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-100, -100, 100, 100));
  NavGrid grid;
  const Aabb box{{1, 0, 1}, {2, 1, 2}};
  for (int i = 0; i < 65; ++i) {
    grid.build_tile(probe, 0, 0);
    grid.invalidate({&box, 1}, false);
  }
  ASSERT_EQ(grid.changes().size(), 64u);
  EXPECT_EQ(grid.changes().front().stamp, 2u);
  EXPECT_EQ(grid.changes().back().stamp, 65u);
}

TEST(NavTiles, RegionCellsLimitAndListing) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-100, -100, 100, 100));
  NavSettings s;
  s.build_budget_ms = 0;
  NavGrid grid(s);
  // One column of 250,001 cells.
  Result<json::Value> big = grid.region_cells(probe, 0, 0, 0.25f, 125000.25f, 2000);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error().message, "region covers 250001 cells; at most 250000 (about 250 by 250 m)");
  Result<json::Value> edge = grid.region_cells(probe, 0, 0, 0.25f, 124999.75f, 2000);
  ASSERT_TRUE(edge);
  EXPECT_TRUE(edge->find("missing_tiles")->as_bool());
  EXPECT_EQ(edge->find("cells")->size(), 0u);

  grid.build_now = true;
  Result<json::Value> small = grid.region_cells(probe, 0.1f, 0.1f, 1.4f, 0.9f, 4);
  ASSERT_TRUE(small);
  EXPECT_EQ(json::to_text(*small),
            R"({"cell_size":0.5,"cells":[[0,0,[0.0]],[0,1,[0.0]],[1,0,[0.0]],[1,1,[0.0]]],)"
            R"("missing_tiles":false,"truncated":true})");
}

TEST(NavTiles, WalkableAndGroundQueriesPickTheNearestLayer) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-20, -20, 20, 20, 0));
  probe.add({-20, 2.8f, -20}, {20, 3, 20});
  NavGrid grid;
  // Before the tile exists the agents' query answers Building(0) and queues nothing.
  NavResult<std::optional<float>> none = grid.agent_ground({1, 0, 1});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().pending, 0u);
  EXPECT_EQ(grid.queued_count(), 0u);

  EXPECT_EQ(**grid.is_walkable(probe, {1, 0.5f, 1}), 0.0f);
  EXPECT_EQ(**grid.is_walkable(probe, {1, 2.5f, 1}), 3.0f);
  EXPECT_FALSE(*grid.is_walkable(probe, {1, 1.5f, 1}));  // 1.5 from both, beyond 0.9
  EXPECT_EQ(**grid.agent_ground({1, 2.9f, 1}), 3.0f);
  EXPECT_EQ(grid.cell_center({2, 2, 1}), 0.0f);
  EXPECT_EQ(grid.cell_center({2, 2, 0}), 3.0f);
}

TEST(NavTiles, ThePhysicsProbeSeesFixedGeometryOnly) {
  testing::PhysicsFixture world;
  world.floor(0);
  // A dynamic crate and a sensor do not make ground; a static crate does.
  world.add(BodyKind::Dynamic, testing::kCube, {2.25f, 0.5f, 2.25f});
  const EntityId sensor = world.add(BodyKind::Static, testing::kCube, {2.25f, 0.5f, 6.25f});
  world.rec(sensor).sensor = true;
  // A crate wide enough for an agent to stand on.
  world.add(BodyKind::Static, testing::kCube, {6.25f, 0.5f, 6.25f}, {3, 1, 3});
  world.sync();
  PhysicsNavProbe probe(world.world);
  NavGrid grid;

  auto top = [&](float x, float z) {
    NavResult<NavCell> c = grid.cell(probe, grid.cell_of(x), grid.cell_of(z));
    EXPECT_TRUE(c);
    return c && c->count ? c->heights[0] : -99.0f;
  };
  EXPECT_NEAR(top(1.25f, 1.25f), 0.0f, 1e-4);
  EXPECT_NEAR(top(2.25f, 2.25f), 0.0f, 1e-4);  // under the dynamic crate
  EXPECT_NEAR(top(2.25f, 6.25f), 0.0f, 1e-4);  // under the sensor
  EXPECT_NEAR(top(6.25f, 6.25f), 1.0f, 1e-4);  // on the static crate

  // A capsule inside the static crate meets it, one above it does not; the
  // dynamic crate and the sensor never count.
  EXPECT_FALSE(probe.clearance_free({6.25f, 0.9f, 6.25f}, 0.4f, 0.1f));
  EXPECT_TRUE(probe.clearance_free({6.25f, 2.3f, 6.25f}, 0.4f, 0.1f));
  EXPECT_TRUE(probe.clearance_free({2.25f, 0.9f, 2.25f}, 0.4f, 0.1f));
  EXPECT_TRUE(probe.clearance_free({2.25f, 0.9f, 6.25f}, 0.4f, 0.1f));
}

}  // namespace
}  // namespace hv::engine
