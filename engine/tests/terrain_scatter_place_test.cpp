// Scatter placement: the hashes, the number of tries per cell, the skips
// (land edge, lakes, rivers, slope and height windows) and the copies' pose,
// which must come out bit for bit the same on every run and pool size.

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "engine/physics/heightfield.h"
#include "engine/physics/pose_math.h"
#include "engine/terrain/scatter_place.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/water_features.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Row-major heights: the column runs along x and the row along z. `height` is the value at the
// first column, not at the centre, and `slope_x` is the rise per metre from there. The land is (n
// - 1) * spacing wide and centred on the origin.
std::shared_ptr<HeightGrid> scatter_grid(uint32_t n, float spacing, float slope_x, float height = 0) {
  auto g = std::make_shared<HeightGrid>();
  g->samples = n;
  g->spacing = spacing;
  g->heights.resize(size_t{n} * n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) g->heights[size_t{r} * n + c] = height + slope_x * static_cast<float>(c) * spacing;
  return g;
}

// One rule on one grid, with no water features until a test sets them. `env` points at the
// fixture's own `desc`, so edits to `f.desc` show in the next cell() call, while a copied fixture
// would still point at the first one's `desc`.
struct PlaceFixture {
  TerrainDesc desc;
  ScatterEnvironment env;
  PlaceFixture(std::shared_ptr<const HeightGrid> grid, ScatterDesc rule) {
    desc.seed = 11;
    desc.scatter.push_back(rule);
    env.heights = std::move(grid);
    env.desc = &desc;
  }
  std::vector<ScatterInstance> cell(int32_t cx, int32_t cz) const { return scatter_cell(env, 0, cx, cz); }
};

// The slope window of 0 to 90 degrees lets all ground through, so a test that wants a skip has to
// narrow the rule or add water itself.
ScatterDesc dense_rule() {
  ScatterDesc r;
  r.density = 4;
  r.slope = {0, 90};
  r.scale = {0.5f, 2.0f};
  return r;
}

TEST(ScatterPlace, HashesAndUnitValuesMatchTheMixingFunction) {
  struct Case {
    uint32_t in, hash;
    float unit;
  };
  // Worked out independently of the code under test.
  for (const Case& c : std::vector<Case>{{0, 0, 0.0f},
                                         {1, 0xdaf94025u, 0.9750192165374756f},
                                         {0x12345678u, 0x4e34fd04u, 0.20585918426513672f},
                                         {0xFFFFFFFFu, 0xca11833cu, 0.06752282381057739f}}) {
    // Compared exactly, since a change in one bit would move the copies on existing land.
    EXPECT_EQ(scatter_hash(c.in), c.hash) << c.in;
    EXPECT_EQ(scatter_unit(scatter_hash(c.in)), c.unit) << c.in;
  }
  EXPECT_EQ(scatter_cell_seed(-3, 5, 2, 7, 11), 0xaad2af62u);
}

TEST(ScatterPlace, TriesFollowTheDensityWithTheFractionalTryAndTheCap) {
  EXPECT_EQ(scatter_tries(0, 123), 0u);
  EXPECT_EQ(scatter_tries(-1, 123), 0u);
  // NaN compares false with everything, so a plain "density <= 0" check alone would let it
  // through.
  EXPECT_EQ(scatter_tries(NAN, 123), 0u);
  EXPECT_EQ(scatter_tries(1000, 123), kMostScatterTries);
  // Density counts copies per 100 m² and a cell is 32 m by 32 m, so 39.0625 * 10.24 = 400.
  EXPECT_EQ(scatter_tries(39.0625f, 123), kMostScatterTries) << "exactly 400 expected tries";
  // Density 1: 10.24 expected copies, so 10 tries, and an 11th for about
  // 24 % of cells.
  int eleven = 0, cells = 0;
  for (int32_t cx = -50; cx < 50; ++cx)
    for (int32_t cz = -50; cz < 50; ++cz) {
      const uint32_t tries = scatter_tries(1, scatter_cell_seed(cx, cz, 0, 0, 1));
      ASSERT_TRUE(tries == 10 || tries == 11);
      eleven += tries == 11;
      ++cells;
    }
  // The fraction 0.24 predicts about 2400 of the 10000 cells. The exact count also pins the seed
  // mixing and the comparison that grants the extra try.
  EXPECT_EQ(eleven, 2370) << "as the same seeds give in an independent computation";
  EXPECT_EQ(cells, 10000);
}

TEST(ScatterPlace, TheSameRuleCellAndSeedsGiveBitIdenticalCopiesOnAnyPool) {
  ScatterDesc rule = dense_rule();
  rule.align = true;
  rule.sink = 0.25f;
  rule.seed = 99;
  PlaceFixture f(scatter_grid(257, 1, 0.3f), rule);
  // Eight by eight cells of 32 m cover x and z from -128 to 128, exactly the land of 257 samples 1
  // m apart.
  std::vector<ScatterCellRequest> requests;
  for (int32_t cz = -4; cz < 4; ++cz)
    for (int32_t cx = -4; cx < 4; ++cx) requests.push_back({0, 0, cx, cz});
  WorkerPool one(1), four(4);
  const std::vector<ScatterCellResult> a = build_scatter_cells(requests, f.env, one);
  const std::vector<ScatterCellResult> b = build_scatter_cells(requests, f.env, four);
  const std::vector<ScatterCellResult> c = build_instanced_cells(requests, f.env, 0, four);
  ASSERT_EQ(a.size(), requests.size());
  size_t copies = 0;
  for (size_t i = 0; i < requests.size(); ++i) {
    EXPECT_EQ(a[i].x, requests[i].x);
    EXPECT_EQ(a[i].z, requests[i].z);
    // The cell computed directly on this thread is the reference. Results must also come back in
    // request order, whichever worker finished first.
    const std::vector<ScatterInstance> serial = f.cell(requests[i].x, requests[i].z);
    EXPECT_EQ(a[i].instances, serial);
    EXPECT_EQ(b[i].instances, serial);
    EXPECT_EQ(c[i].instances, serial);
    copies += serial.size();
  }
  // Keeps the comparisons above from passing on empty lists.
  EXPECT_GT(copies, 1000u);
  // Another seed places elsewhere.
  f.desc.scatter[0].seed = 100;
  // The requests run through cx inside cz, so cell (0, 0) is entry (0 + 4) * 8 + (0 + 4) = 36,
  // built with seed 99.
  EXPECT_NE(f.cell(0, 0), a[4 * 8 + 4].instances);
}

TEST(ScatterPlace, CopiesStandOnTheGroundTurnedScaledAndSunk) {
  ScatterDesc rule = dense_rule();
  rule.sink = 0.5f;
  PlaceFixture f(scatter_grid(129, 1, 0, 3), rule);
  f.desc.base = 10;
  const std::vector<ScatterInstance> copies = f.cell(0, 0);
  ASSERT_TRUE(copies.size() == 40 || copies.size() == 41) << "4 per 100 m² make 40.96 tries, all on land";
  std::set<float> scales;
  for (const ScatterInstance& c : copies) {
    EXPECT_GE(c.x, 0);
    EXPECT_LT(c.x, 32);
    EXPECT_GE(c.z, 0);
    EXPECT_LT(c.z, 32);
    // The ground is at base 10 + height 3 = 13, and the sink grows with the copy: at scale 2 it
    // stands at 13 - 0.5 * 2 = 12.
    EXPECT_FLOAT_EQ(c.y, 13 - 0.5f * c.scale);
    // The yaw alone: flat ground with or without align.
    EXPECT_EQ(c.rotation.x, 0);
    EXPECT_EQ(c.rotation.z, 0);
    EXPECT_NEAR(c.rotation.y * c.rotation.y + c.rotation.w * c.rotation.w, 1, 1e-6);
    // Maps the scale range 0.5 to 2 onto steps 0 to 63. A scale of 1.25 would give 31.5 and fail.
    const float step = (c.scale - 0.5f) / 1.5f * 63;
    EXPECT_NEAR(step, std::round(step), 1e-3) << "one of 64 even scale steps";
    EXPECT_GE(c.random, 0);
    EXPECT_LT(c.random, 1);
    scales.insert(c.scale);
  }
  EXPECT_GT(scales.size(), 10u);
  f.desc.scatter[0].align = true;
  EXPECT_EQ(f.cell(0, 0), copies) << "align on flat ground is the yaw alone";
}

TEST(ScatterPlace, AlignTiltsUpOntoTheSlopeAndTheSlopeWindowSkips) {
  ScatterDesc rule = dense_rule();
  rule.align = true;
  PlaceFixture f(scatter_grid(129, 1, 1), rule);  // 45 degrees up along +x
  const std::vector<ScatterInstance> copies = f.cell(0, 0);
  ASSERT_FALSE(copies.empty());
  // The ground climbs 1 m per metre along +x, so its normal leans back towards -x, about (-0.707,
  // 0.707, 0).
  const Vec3 n = normalize(Vec3{-1, 1, 0});
  for (const ScatterInstance& c : copies) {
    const Vec3 up = rotate(c.rotation, {0, 1, 0});
    EXPECT_NEAR(up.x, n.x, 1e-4);
    EXPECT_NEAR(up.y, n.y, 1e-4);
    EXPECT_NEAR(up.z, n.z, 1e-4);
  }
  // The two windows end just below and just above 45 degrees, so each bound is tested by itself.
  f.desc.scatter[0].slope = {0, 44};
  EXPECT_TRUE(f.cell(0, 0).empty());
  f.desc.scatter[0].slope = {46, 90};
  EXPECT_TRUE(f.cell(0, 0).empty());
}

TEST(ScatterPlace, SkipsByTable) {
  struct Case {
    const char* what;
    float ground;
    std::optional<float> water;
    std::optional<std::array<float, 2>> height;
    bool placed;
  };
  const std::vector<Case> cases = {
      {"no water, no height: any height", -100, std::nullopt, std::nullopt, true},
      {"at the water level plus less than 0.3", 5.2f, 5.0f, std::nullopt, false},
      {"0.3 above the water and more", 5.4f, 5.0f, std::nullopt, true},
      {"the rule's height replaces the water's window", 5.2f, 5.0f, std::array<float, 2>{0, 6}, true},
      {"below the rule's height", 5.2f, std::nullopt, std::array<float, 2>{6, 9}, false},
      {"above the rule's height", 9.5f, std::nullopt, std::array<float, 2>{6, 9}, false},
  };
  for (const Case& c : cases) {
    PlaceFixture f(scatter_grid(129, 1, 0, c.ground), dense_rule());
    if (c.water) f.desc.water = WaterDesc{.level = *c.water};
    f.desc.scatter[0].height = c.height;
    // The ground is flat, so the height test gives one answer for the whole cell: it is either
    // filled or empty. With water at 5.0 the limit is 5.3, which 5.2 misses and 5.4 clears.
    EXPECT_EQ(!f.cell(0, 0).empty(), c.placed) << c.what;
  }
}

TEST(ScatterPlace, ACellOverTheLandsEdgeKeepsOnlyItsPointsOnTheLand) {
  PlaceFixture f(scatter_grid(81, 1, 0), dense_rule());  // land from -40 to 40
  const std::vector<ScatterInstance> edge = f.cell(1, 0);
  ASSERT_FALSE(edge.empty());
  // Cell 1 spans x from 32 to 64 but the land ends at 40, so about a quarter of its 40.96 tries,
  // near 10, can land.
  EXPECT_LT(edge.size(), 30u);
  for (const ScatterInstance& c : edge) EXPECT_LE(c.x, 40);
  EXPECT_TRUE(f.cell(2, 0).empty()) << "wholly off the land";
}

TEST(ScatterPlace, LakesAndRiversKeepCopiesOut) {
  PlaceFixture f(scatter_grid(129, 1, 0), dense_rule());
  const std::vector<ScatterInstance> dry = f.cell(0, 0);
  ASSERT_GE(dry.size(), 2u);
  const ScatterInstance first = dry[0];
  auto water = std::make_shared<WaterFeatures>();
  // The environment shares this object, so the edits to `water` below reach the next cell() call
  // without setting it again.
  f.env.water = water;
  // A point exactly on a lake's rim stays: only a distance below the radius skips.
  water->lakes = {{first.x, first.z, 0}};
  EXPECT_EQ(f.cell(0, 0), dry);
  water->lakes = {{first.x, first.z, 1e-3f}};
  std::vector<ScatterInstance> wet = f.cell(0, 0);
  ASSERT_EQ(wet.size(), dry.size() - 1);
  // Only the first copy is gone and the next is unchanged, so a skipped try must not shift the
  // random values of the tries after it.
  EXPECT_EQ(wet[0], dry[1]);
  // A river whose segment is one point tests the distance to that point,
  // and only inside the river's bounds.
  water->lakes.clear();
  // Both ends are the same point, so the segment's length is zero and projecting onto it by
  // dividing by that length would give NaN.
  water->rivers = {RiverWater{{{first.x, 0, first.z}, {first.x, 0, first.z}}, 2}};
  // Bounds are matched to rivers by index. This box reaches 1 m each way, less than the river's
  // reach of 2, and holds the first copy.
  water->river_bounds = {{first.x - 1, first.z - 1, first.x + 1, first.z + 1}};
  wet = f.cell(0, 0);
  ASSERT_FALSE(wet.empty());
  EXPECT_NE(wet[0], first);
  // The box now starts 0.5 m beyond the first copy, which stays although its distance to the river
  // is zero.
  water->river_bounds = {{first.x + 0.5f, first.z - 1, first.x + 1, first.z + 1}};
  EXPECT_EQ(f.cell(0, 0), dry) << "outside its bounds the river is not looked at";
  // The river is still listed, so the bounds list is now the shorter one and must not be read past
  // its end.
  water->river_bounds.clear();
  EXPECT_EQ(f.cell(0, 0), dry) << "a river without bounds is not looked at";
}

}  // namespace
}  // namespace hv::engine
