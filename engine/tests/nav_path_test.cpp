#include <gtest/gtest.h>

#include "engine/nav/nav_grid.h"
#include "engine/tests/nav_fixture.h"

namespace hv::engine {
namespace {

// Tiles are built at once in these tests: the build budget is wall time, and
// a loaded machine must not turn a path test into a budget test.

using testing::BoxProbe;
using testing::floor_box;

// Cells without erosion, so single cells can be laid out by hand.
NavSettings bare_cells() {
  NavSettings s;
  s.agent_radius = 0;
  return s;
}

// A box covering exactly cell (i, k) of 0.5 m cells, its top at `top`.
testing::NavBox cell_box(int i, int k, float top = 0, float normal_y = 1) {
  return {{i * 0.5f, top - 1, k * 0.5f}, {i * 0.5f + 0.5f, top, k * 0.5f + 0.5f}, normal_y};
}

TEST(NavPath, SameCellGivesOnePointAtTheGoal) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-20, -20, 20, 20));
  NavGrid grid;
  grid.build_now = true;
  NavResult<NavPath> p = grid.find_path(probe, {1.1f, 0, 1.1f}, {1.2f, 0.3f, 1.4f});
  ASSERT_TRUE(p) << p.error().text();
  ASSERT_EQ(p->points.size(), 1u);
  EXPECT_EQ(p->points[0], (Vec3{1.2f, 0, 1.4f}));
  EXPECT_FALSE(p->partial);
}

TEST(NavPath, AnUnconnectedPlatformGivesAPartialPathToTheNearestNode) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(0, 0, 8, 8));
  probe.boxes.push_back(floor_box(12, 0, 16, 8));
  NavGrid grid;
  grid.build_now = true;
  NavResult<NavPath> p = grid.find_path(probe, {2, 0, 4}, {14, 0, 4});
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_TRUE(p->partial);
  EXPECT_FALSE(p->capped);
  // The floor's last walkable column is cell 14 (its outer ring is eroded).
  EXPECT_FLOAT_EQ(p->points.back().x, 14 * 0.5f + 0.25f);
  EXPECT_FLOAT_EQ(p->points.back().z, 4.25f);
}

TEST(NavPath, PastTheNodeCapThePathIsPartialAndCapped) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-50, -50, 50, 50));
  NavSettings s;
  s.node_cap = 16;
  NavGrid grid(s);
  grid.build_now = true;
  NavResult<NavPath> p = grid.find_path(probe, {0, 0, 0}, {30, 0, 30});
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_TRUE(p->partial);
  EXPECT_TRUE(p->capped);
  EXPECT_EQ(p->expanded, 16u);
}

// On open ground many node chains cost the same; the search's tie rules
// (smaller estimate, then larger cost so far, then smaller x, z, layer)
// pick one. The chains below are those rules' answers, within one tile and
// across a tile border; searches in between, and a new grid, change
// nothing.
TEST(NavPath, EqualCostChainsFollowTheTieRules) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-20, -20, 20, 20));
  const struct {
    NavNode start, goal;
    std::vector<std::pair<int32_t, int32_t>> chain;
  } cases[] = {
      {{2, 2, 0}, {8, 5, 0}, {{2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 5}, {7, 5}, {8, 5}}},
      {{13, 3, 0}, {19, 8, 0}, {{13, 3}, {14, 4}, {15, 5}, {16, 6}, {17, 7}, {18, 8}, {19, 8}}},
      {{-3, 4, 0}, {5, -1, 0}, {{-3, 4}, {-2, 3}, {-1, 2}, {0, 1}, {1, 0}, {2, -1}, {3, -1}, {4, -1}, {5, -1}}},
  };
  const auto chain_of = [&](NavGrid& grid, NavNode start, NavNode goal) {
    std::vector<std::pair<int32_t, int32_t>> out;
    NavResult<NodeChain> c = grid.astar(probe, start, goal);
    EXPECT_TRUE(c) << c.error().text();
    if (!c) return out;
    EXPECT_FALSE(c->partial);
    for (const NavNode& n : c->nodes) out.emplace_back(n.x, n.z);
    return out;
  };
  NavGrid grid(bare_cells());
  grid.build_now = true;
  for (int round = 0; round < 2; ++round) {
    for (const auto& c : cases) EXPECT_EQ(chain_of(grid, c.start, c.goal), c.chain) << "round " << round;
  }
  for (size_t i = std::size(cases); i-- > 0;) EXPECT_EQ(chain_of(grid, cases[i].start, cases[i].goal), cases[i].chain);
  NavGrid fresh(bare_cells());
  fresh.build_now = true;
  EXPECT_EQ(chain_of(fresh, cases[2].start, cases[2].goal), cases[2].chain);
}

TEST(NavPath, NoCornerCutting) {
  BoxProbe probe;
  probe.boxes = {cell_box(0, 0), cell_box(1, 1)};
  NavGrid grid(bare_cells());
  grid.build_now = true;
  NavResult<NodeChain> apart = grid.astar(probe, {0, 0, 0}, {1, 1, 0});
  ASSERT_TRUE(apart);
  EXPECT_TRUE(apart->partial);
  ASSERT_EQ(apart->nodes.size(), 1u);

  probe.boxes.push_back(cell_box(1, 0));
  NavGrid joined(bare_cells());
  joined.build_now = true;
  NavResult<NodeChain> around = joined.astar(probe, {0, 0, 0}, {1, 1, 0});
  ASSERT_TRUE(around);
  EXPECT_FALSE(around->partial);
  EXPECT_EQ(around->nodes, (std::vector<NavNode>{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}));
}

TEST(NavPath, AStepOfFortyFiveCentimetresNeedsSlopedSurfaces) {
  for (const float normal_y : {1.0f, 0.9f}) {
    BoxProbe probe;
    for (int i = 0; i < 4; ++i) probe.boxes.push_back(cell_box(i, 0, i < 2 ? 0.0f : 0.45f, normal_y));
    NavGrid grid(bare_cells());
    grid.build_now = true;
    NavResult<NodeChain> chain = grid.astar(probe, {0, 0, 0}, {3, 0, 0});
    ASSERT_TRUE(chain);
    EXPECT_EQ(chain->partial, normal_y == 1.0f) << normal_y;
  }
  NavGrid grid;
  grid.build_now = true;
  EXPECT_FALSE(grid.step_allowed(0, false, 0.45f, false, 0.5f));
  EXPECT_TRUE(grid.step_allowed(0, true, 0.45f, true, 0.5f));    // tan 45 x 0.5 x 1.05 = 0.525
  EXPECT_FALSE(grid.step_allowed(0, true, 0.53f, true, 0.5f));
  EXPECT_FALSE(grid.step_allowed(0, true, 0.45f, false, 0.5f));  // both must be sloped
  EXPECT_TRUE(grid.step_allowed(2, false, 0, false, 0.5f));      // a drop of max_drop
}

TEST(NavPath, EndsSnapWithinTheRadiusOrFail) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(0, 0, 8, 8));
  NavGrid grid;
  grid.build_now = true;
  // 1.5 m beside the walkable area (which starts at 0.5 m) at its height.
  NavResult<NavPath> near = grid.find_path(probe, {-1.0f, 0, 4}, {4, 0, 4});
  ASSERT_TRUE(near) << near.error().text();
  EXPECT_FLOAT_EQ(near->points.front().x, 0.75f);

  NavResult<NavPath> far = grid.find_path(probe, {-2.5f, 0, 4}, {4, 0, 4});
  ASSERT_FALSE(far);
  EXPECT_EQ(far.error().text(), "no walkable ground within 2 m of [-2.50, 0.00, 4.00]");
  NavResult<NavPath> far_goal = grid.find_path(probe, {4, 0, 4}, {4, 0, -3.5f});
  ASSERT_FALSE(far_goal);
  EXPECT_EQ(far_goal.error().text(), "no walkable ground within 2 m of [4.00, 0.00, -3.50]");
}

TEST(NavPath, NearestWalkablePrefersTheHigherOfTwoEqualLayers) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-20, -20, 20, 20, 0));
  probe.add({-20, 2.8f, -20}, {20, 3, 20});
  NavGrid grid;
  grid.build_now = true;
  NavResult<std::optional<NavNode>> n = grid.nearest_walkable(probe, {1.25f, 1.5f, 1.25f}, 2);
  ASSERT_TRUE(n && *n);
  EXPECT_EQ(**n, (NavNode{2, 2, 0}));
}

TEST(NavPath, StraightCorridorsSmoothToTheirEndsAndBendsKeepAPoint) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(0, 0, 30, 3));
  NavGrid grid;
  grid.build_now = true;
  NavResult<NavPath> straight = grid.find_path(probe, {1, 0, 1.5f}, {29, 0, 1.5f});
  ASSERT_TRUE(straight) << straight.error().text();
  EXPECT_EQ(straight->points, (std::vector<Vec3>{{1, 0, 1.5f}, {29, 0, 1.5f}}));

  BoxProbe l_shape;
  l_shape.boxes.push_back(floor_box(0, 0, 20, 3));
  l_shape.boxes.push_back(floor_box(17, 0, 20, 20));
  NavGrid grid2;
  grid2.build_now = true;
  NavResult<NavPath> bent = grid2.find_path(l_shape, {1, 0, 1.5f}, {18.5f, 0, 19});
  ASSERT_TRUE(bent) << bent.error().text();
  ASSERT_GE(bent->points.size(), 3u);
  EXPECT_FALSE(bent->partial);
  // Equal inputs give equal paths, also on a fresh grid.
  NavGrid grid3;
  grid3.build_now = true;
  EXPECT_EQ(grid3.find_path(l_shape, {1, 0, 1.5f}, {18.5f, 0, 19})->points, bent->points);
  EXPECT_EQ(grid2.find_path(l_shape, {1, 0, 1.5f}, {18.5f, 0, 19})->points, bent->points);
}

TEST(NavPath, SearchesWaitForTilesThatCannotBeBuiltYet) {
  BoxProbe probe;
  probe.boxes.push_back(floor_box(-50, -50, 50, 50));
  NavSettings s;
  s.build_budget_ms = 0;
  NavGrid grid(s);
  NavResult<NavPath> p = grid.find_path(probe, {1, 0, 1}, {40, 0, 1});
  ASSERT_FALSE(p);
  EXPECT_EQ(p.error().text(), "navigation tiles are still building (1 pending); ask again next tick");
  grid.build_now = true;
  p = grid.find_path(probe, {1, 0, 1}, {40, 0, 1});
  grid.build_now = false;
  ASSERT_TRUE(p) << p.error().text();
  EXPECT_FALSE(p->partial);
  EXPECT_EQ(p->points.size(), 2u);
}

}  // namespace
}  // namespace hv::engine
