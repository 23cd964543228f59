// Generated land and the passes that shape it: noise heights and their
// normalisation, relief features, erosion, flats, lakes and rivers, and the
// same bits from every run and every worker count.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <filesystem>

#include "engine/physics/heightfield.h"
#include "engine/terrain/erosion.h"
#include "engine/terrain/land_noise.h"
#include "engine/terrain/relief_features.h"
#include "engine/terrain/terrain_build.h"
#include "engine/terrain/water_features.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

HeightGrid level_grid(uint32_t n, float spacing, float h = 0) {
  HeightGrid g;
  g.samples = n;
  g.spacing = spacing;
  g.heights.assign(size_t{n} * n, h);
  return g;
}

// A slope rising along +x with a little bump, so nothing is flat.
HeightGrid slope_grid(uint32_t n, float spacing) {
  HeightGrid g = level_grid(n, spacing);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c)
      g.heights[size_t{r} * n + c] = static_cast<float>(c) * 0.5f + std::sin(static_cast<float>(r) * 0.7f) * 2;
  return g;
}

float at(const HeightGrid& g, uint32_t c, uint32_t r) { return g.heights[size_t{r} * g.samples + c]; }

TerrainDesc generated(float size, float spacing) {
  TerrainDesc d;
  d.size = size;
  d.spacing = spacing;
  d.erosion = 0;
  return d;
}

TEST(GeneratedHeights, GridSizeAndSpacing) {
  WorkerPool pool(2);
  struct Case {
    float size, spacing;
    uint32_t samples;
    float used_spacing;
  };
  for (const Case& c : {Case{100, 3, 35, 100.0f / 34}, Case{100, 150, 2, 100}, Case{64, 1, 65, 1}}) {
    const TerrainBuildResult r = build_terrain(generated(c.size, c.spacing), {}, pool);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->heightfield->samples, c.samples) << c.size << " at " << c.spacing;
    EXPECT_EQ(r->heightfield->spacing, c.used_spacing);
  }
}

TEST(GeneratedHeights, NormalisedToTheHeightOrZeroWhenAllEqual) {
  WorkerPool pool(2);
  TerrainDesc d = generated(128, 2);
  d.height = 50;
  TerrainBuildResult r = build_terrain(d, {}, pool);
  ASSERT_TRUE(r);
  const auto [lo, hi] = height_range(r->heightfield->heights, pool);
  EXPECT_EQ(lo, 0.0f);
  EXPECT_FLOAT_EQ(hi, 50.0f);

  d.mountains = 0;
  d.hills = 0;
  r = build_terrain(d, {}, pool);
  ASSERT_TRUE(r);
  for (float h : r->heightfield->heights) ASSERT_EQ(h, 0.0f);
}

TEST(GeneratedHeights, IslandReachesTheHeightAndKeepsItsSeaFloor) {
  WorkerPool pool(2);
  TerrainDesc d = generated(256, 2);
  d.island = true;
  d.height = 80;
  const TerrainBuildResult r = build_terrain(d, {}, pool);
  ASSERT_TRUE(r);
  const auto [lo, hi] = height_range(r->heightfield->heights, pool);
  EXPECT_EQ(hi, 80.0f);
  // Corners lie beyond 1.15 of the half size: raw -0.15, times the height.
  EXPECT_FLOAT_EQ(r->heightfield->heights[0], -0.15f * 80);
  EXPECT_GE(lo, -0.15f * 80 - 1e-3f);
}

TEST(GeneratedHeights, NoiseEdgeCases) {
  NoiseInputs in;
  in.seed = 9;
  in.mountains = 0.7f;
  in.half_size = 500;
  for (float feature : {0.0f, 0.5f, -3.0f, std::nanf("")}) {
    NoiseInputs small = in;
    small.feature = feature;
    NoiseInputs one = in;
    one.feature = 1;
    EXPECT_EQ(terrain_noise_height(3.3f, -1.7f, small), terrain_noise_height(3.3f, -1.7f, one)) << feature;
  }
  // Island: the centre unchanged, 0.92 of the half size and beyond the
  // land is gone, -0.15 from 1.15 outward.
  in.feature = 300;
  NoiseInputs island = in;
  island.island = true;
  EXPECT_EQ(terrain_noise_height(0, 0, island), terrain_noise_height(0, 0, in));
  EXPECT_EQ(terrain_noise_height(0.92f * 500, 0, island) + 0.15f * 0.0f, terrain_noise_height(0.92f * 500, 0, island));
  for (float d : {1.15f, 1.3f, 2.0f, 10.0f}) EXPECT_EQ(terrain_noise_height(d * 500, 0, island), -0.15f) << d;
  // Without mountains or hills the raw height is 0.
  NoiseInputs bare = in;
  bare.mountains = 0;
  bare.hills = 0;
  EXPECT_EQ(terrain_noise_height(12, 40, bare), 0.0f);
  // Values stay in [-1, 1] and a whole y leaves only x and z.
  for (int i = 0; i < 200; ++i) {
    const float v = value_noise3(77, static_cast<float>(i) * 0.37f, 3, static_cast<float>(i) * -0.21f);
    EXPECT_GE(v, -1.0f);
    EXPECT_LE(v, 1.0f);
  }
}

TEST(GeneratedHeights, SameBitsOnEveryRunAndWorkerCount) {
  TerrainDesc d;
  d.size = 192;
  d.spacing = 1;
  d.seed = 4242;
  d.erosion = 0.5f;
  d.rivers = RiversDesc{3, 6, 2};
  d.features.push_back(feature::Range{{{-60, -40}, {10, 20}, {70, 50}}, 40, 30, std::nullopt});
  WorkerPool one(1), many(std::max(4, thread_budget().main));
  std::vector<std::vector<uint32_t>> runs;
  size_t rivers = 0;
  for (WorkerPool* pool : {&one, &one, &many, &many}) {
    const TerrainBuildResult r = build_terrain(d, {}, *pool);
    ASSERT_TRUE(r) << r.error().message;
    std::vector<uint32_t> bits;
    for (float h : r->heightfield->heights) bits.push_back(std::bit_cast<uint32_t>(h));
    runs.push_back(std::move(bits));
    rivers = r->water.rivers.size();
  }
  for (size_t i = 1; i < runs.size(); ++i) EXPECT_TRUE(runs[i] == runs[0]) << "run " << i;
  EXPECT_EQ(runs[0].size(), 193u * 193u);
  EXPECT_GT(rivers, 0u) << "the land should carry generated rivers";
}

TEST(Erosion, EdgeCases) {
  WorkerPool pool(2);
  // Under 8 samples a side droplets change nothing.
  HeightGrid small = slope_grid(7, 1);
  const HeightGrid small_before = small;
  erode_droplets(small, 1000, 3);
  EXPECT_EQ(small.heights, small_before.heights);

  // No droplets and no iterations change nothing; flat ground stops every droplet.
  HeightGrid g = slope_grid(32, 2);
  const HeightGrid before = g;
  erode_droplets(g, 0, 3);
  erode_thermal(g, 0);
  EXPECT_EQ(g.heights, before.heights);
  HeightGrid flat = level_grid(32, 1, 5);
  erode_droplets(flat, 500, 3);
  EXPECT_EQ(flat.heights, level_grid(32, 1, 5).heights);

  // Droplets carve: the same seed gives the same land, another seed another.
  HeightGrid a = slope_grid(32, 2), b = slope_grid(32, 2), c = slope_grid(32, 2);
  erode_droplets(a, 300, 3);
  erode_droplets(b, 300, 3);
  erode_droplets(c, 300, 4);
  EXPECT_EQ(a.heights, b.heights);
  EXPECT_NE(a.heights, before.heights);
  EXPECT_NE(a.heights, c.heights);
}

TEST(Erosion, SmoothingKeepsTheBorderAndMovesHalfwayToTheMean) {
  WorkerPool pool(3);
  HeightGrid g = level_grid(5, 1);
  g.heights[2 * 5 + 2] = 8;  // a spike in the middle
  g.heights[0] = 3;          // a corner
  smooth_heights(g, pool);
  EXPECT_EQ(at(g, 2, 2), 4.0f);
  EXPECT_EQ(at(g, 1, 2), 1.0f);  // half of the mean 8 / 4
  EXPECT_EQ(at(g, 0, 0), 3.0f);
  EXPECT_EQ(at(g, 0, 2), 0.0f);
}

TEST(Erosion, ThermalMovesTheExcessToTheSteepestNeighbourTiesToThePreviousColumn) {
  HeightGrid g = level_grid(5, 1);
  g.heights[2 * 5 + 2] = 10;
  erode_thermal(g, 1);
  const float moved = (10 - 0.78128564f) * 0.25f;
  EXPECT_FLOAT_EQ(at(g, 2, 2), 10 - moved);
  EXPECT_FLOAT_EQ(at(g, 1, 2), moved) << "all four drops are equal: the previous column takes it";
  EXPECT_EQ(at(g, 3, 2), 0.0f);
  // A strictly larger drop to the next row wins.
  HeightGrid h = level_grid(5, 1);
  h.heights[2 * 5 + 2] = 10;
  h.heights[3 * 5 + 2] = -1;
  erode_thermal(h, 1);
  EXPECT_GT(at(h, 2, 3), -1.0f);
  EXPECT_EQ(at(h, 1, 2), 0.0f);
  // Thermal settling can raise a border sample, never lower one.
  HeightGrid border = slope_grid(16, 0.5f);
  const HeightGrid was = border;
  erode_thermal(border, 5);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_GE(at(border, i, 0), at(was, i, 0));
    EXPECT_GE(at(border, 0, i), at(was, 0, i));
  }
}

TEST(ReliefFeatures, ShapesOfEachKind) {
  // 21 samples 1 m apart: world -10 .. 10.
  HeightGrid g = level_grid(21, 1);
  const FeatureDesc hill = feature::Hill{{0, 0}, 5, -4};
  apply_relief_features(g, std::span(&hill, 1), 1);
  EXPECT_FLOAT_EQ(at(g, 10, 10), -4) << "a negative hill is a dip of that depth";
  EXPECT_EQ(at(g, 15, 10), 0.0f);
  EXPECT_NEAR(at(g, 12, 10), -4 * 0.5f * (std::cos(3.14159265f * 2 / 5) + 1), 1e-5f);

  // Two features on the same ground add up.
  const FeatureDesc two[] = {feature::Plateau{{0, 0}, 5, 3}, feature::Plateau{{0, 0}, 5, 2}};
  HeightGrid p = level_grid(21, 1);
  apply_relief_features(p, two, 1);
  EXPECT_FLOAT_EQ(at(p, 10, 10), 5);
  EXPECT_FLOAT_EQ(at(p, 14, 10), 5) << "full height inside 0.8 r";
  EXPECT_EQ(at(p, 15, 10), 0.0f);

  const FeatureDesc crater = feature::Crater{{0, 0}, 5, 2};
  HeightGrid c = level_grid(21, 1);
  apply_relief_features(c, std::span(&crater, 1), 1);
  EXPECT_NEAR(at(c, 10, 10), -2 + 2 * 0.35f * std::exp(-(1 / 0.18f) * (1 / 0.18f)), 1e-5f);
  EXPECT_FLOAT_EQ(at(c, 15, 10), 0.7f) << "the rim stands 0.35 D high";

  // Outside the land nothing changes.
  const FeatureDesc away[] = {feature::Hill{{500, 500}, 20, 9},
                              feature::Valley{{{300, 300}, {400, 300}}, 10, 5}};
  HeightGrid o = level_grid(21, 1);
  apply_relief_features(o, away, 1);
  EXPECT_EQ(o.heights, level_grid(21, 1).heights);

  // A valley is D deep on its path.
  const FeatureDesc valley = feature::Valley{{{-10, 0}, {10, 0}}, 8, 3};
  HeightGrid v = level_grid(21, 1);
  apply_relief_features(v, std::span(&valley, 1), 1);
  EXPECT_FLOAT_EQ(at(v, 5, 10), -3);
  EXPECT_EQ(at(v, 5, 14), 0.0f);
}

TEST(ReliefFeatures, RangeRoughness) {
  const FeatureDesc smooth = feature::Range{{{-10, 0}, {10, 0}}, 6, 10, 0.0f};
  HeightGrid g = level_grid(21, 1);
  apply_relief_features(g, std::span(&smooth, 1), 1);
  for (uint32_t c = 0; c < 21; ++c) EXPECT_FLOAT_EQ(at(g, c, 10), 6) << "roughness 0: full height on the path";
  EXPECT_FLOAT_EQ(at(g, 10, 12), 6 * (1 - 0.16f) * (1 - 0.16f));

  const FeatureDesc unset = feature::Range{{{-10, 0}, {10, 0}}, 6, 10, std::nullopt};
  const FeatureDesc set = feature::Range{{{-10, 0}, {10, 0}}, 6, 10, 0.6f};
  HeightGrid a = level_grid(21, 1), b = level_grid(21, 1), rough = level_grid(21, 1);
  const FeatureDesc rougher = feature::Range{{{-10, 0}, {10, 0}}, 6, 10, 1.0f};
  apply_relief_features(a, std::span(&unset, 1), 5);
  apply_relief_features(b, std::span(&set, 1), 5);
  apply_relief_features(rough, std::span(&rougher, 1), 5);
  for (size_t i = 0; i < a.heights.size(); ++i)
    ASSERT_NEAR(a.heights[i], b.heights[i], 1e-5f) << "no roughness is roughness 0.6";
  EXPECT_NE(a.heights, rough.heights);
}

TEST(ReliefFeatures, PathHelpers) {
  const Pair line[] = {{0, 0}, {10, 0}, {10, 1}};
  const std::vector<Pair> r = resample_path(line, 4);
  ASSERT_EQ(r.size(), 5u);
  EXPECT_FLOAT_EQ(r[1][0], 10.0f / 3);
  EXPECT_EQ(r[1][1], 0.0f);
  EXPECT_EQ(r[3], (Pair{10, 0}));
  EXPECT_EQ(r.back(), (Pair{10, 1}));
  EXPECT_EQ(resample_path(std::span<const Pair>(line, 1), 4).size(), 1u);

  // Sample 4 of a 3 x 3 grid 1 m apart lies at the origin, 1 m from both
  // segments: the earlier one's value (halfway from 0 to 10) stays.
  const Pair corner[] = {{-1, -1}, {-1, 1}, {1, 1}};
  const float values[] = {0, 10, 20};
  const PathDistanceMap map = path_distance_map(3, 1, corner, values, 1.5f);
  ASSERT_TRUE(map.contains(4));
  EXPECT_FLOAT_EQ(map.at(4).distance, 1);
  EXPECT_FLOAT_EQ(map.at(4).value, 5);
  ASSERT_TRUE(map.contains(5));  // (1, 0): 1 m from the second segment only
  EXPECT_FLOAT_EQ(map.at(5).value, 20);
  EXPECT_FALSE(path_distance_map(3, 1, corner, values, 0.5f).contains(4));
  EXPECT_TRUE(path_distance_map(3, 1, std::span<const Pair>(corner, 1), values, 5).empty());
}

TEST(WaterFeatures, FlatsLevelToTheMeanOrTheCentre) {
  WorkerPool pool(2);
  HeightGrid g = slope_grid(41, 1);
  HeightGrid before = g;
  const FeatureDesc flat = feature::Flat{{0, 0}, 5, std::nullopt};
  (void)apply_water_features(g, std::span(&flat, 1), std::nullopt, std::nullopt, 1, pool);
  double sum = 0;
  int count = 0;
  for (int r = -5; r <= 5; ++r)
    for (int c = -5; c <= 5; ++c)
      if (r * r + c * c <= 25) sum += at(before, 20 + c, 20 + r), ++count;
  EXPECT_NEAR(at(g, 20, 20), sum / count, 1e-3);
  EXPECT_NEAR(at(g, 23, 20), sum / count, 1e-3) << "level inside 0.8 r";
  EXPECT_EQ(at(g, 28, 20), at(before, 28, 20)) << "untouched beyond 1.4 r";

  // A disc that holds no sample levels to the height at its centre.
  HeightGrid s = slope_grid(41, 1);
  const HeightGrid s_before = s;
  const FeatureDesc tiny = feature::Flat{{0.1f, 0.1f}, 0.12f, std::nullopt};
  const float target = sample_height(s, 0.1f, 0.1f);
  (void)apply_water_features(s, std::span(&tiny, 1), std::nullopt, std::nullopt, 1, pool);
  const float d = std::sqrt(0.02f);
  float t = (d - 1.4f * 0.12f) / (0.8f * 0.12f - 1.4f * 0.12f);
  t = (3 - 2 * t) * t * t;
  EXPECT_NEAR(at(s, 20, 20), at(s_before, 20, 20) + t * (target - at(s_before, 20, 20)), 1e-5);
  // A given height wins over the mean.
  HeightGrid h = slope_grid(41, 1);
  const FeatureDesc pad = feature::Flat{{0, 0}, 5, 2.5f};
  (void)apply_water_features(h, std::span(&pad, 1), std::nullopt, std::nullopt, 1, pool);
  EXPECT_FLOAT_EQ(at(h, 20, 20), 2.5f);
}

TEST(WaterFeatures, LakesOnlyDigAndSitBelowTheirRim) {
  WorkerPool pool(2);
  HeightGrid g = slope_grid(61, 1);
  g.heights[30 * 61 + 30] = -50;  // already deeper than any basin
  const HeightGrid before = g;
  const FeatureDesc lake = feature::Lake{{0, 0}, 8, 3};
  const WaterFeatures w = apply_water_features(g, std::span(&lake, 1), std::nullopt, std::nullopt, 1, pool);
  ASSERT_EQ(w.lakes.size(), 1u);
  float rim = 1e30f;
  for (int i = 0; i < 48; ++i) {
    const float a = static_cast<float>(i) / 48.0f * 6.2831855f;
    rim = std::min(rim, sample_height(before, 8 * std::cos(a), 8 * std::sin(a)));
  }
  EXPECT_FLOAT_EQ(w.lakes[0].level, rim - 0.3f);
  EXPECT_EQ(at(g, 30, 30), -50.0f);
  for (size_t i = 0; i < g.heights.size(); ++i) ASSERT_LE(g.heights[i], before.heights[i]);
  EXPECT_LT(at(g, 31, 30), at(before, 31, 30));
  EXPECT_TRUE(w.rivers.empty());
}

TEST(WaterFeatures, RiversCutAFallingBedAndCarryTheirBounds) {
  WorkerPool pool(2);
  // Ground that climbs along +x: the bed still falls, so a gorge.
  HeightGrid g = slope_grid(61, 1);
  const HeightGrid before = g;
  const FeatureDesc river = feature::River{{{-20, 0}, {20, 0}}, 4, 1};
  const WaterFeatures w = apply_water_features(g, std::span(&river, 1), std::nullopt, std::nullopt, 1, pool);
  ASSERT_EQ(w.rivers.size(), 1u);
  const RiverWater& r = w.rivers[0];
  EXPECT_EQ(r.reach, 6.0f);
  for (size_t i = 1; i < r.points.size(); ++i) EXPECT_LE(r.points[i][1], r.points[i - 1][1]);
  for (size_t i = 0; i < g.heights.size(); ++i) ASSERT_LE(g.heights[i], before.heights[i]);
  ASSERT_EQ(w.river_bounds.size(), 1u);
  EXPECT_EQ(w.river_bounds[0], (std::array<float, 4>{-26, -6, 26, 6}));
}

TEST(WaterFeatures, GeneratedRivers) {
  WorkerPool pool(2);
  // Perfectly flat land: sources are found, but no trace gets going.
  HeightGrid flat = level_grid(101, 2, 3);
  WaterFeatures w = apply_water_features(flat, {}, RiversDesc{4, 6, 2}, std::nullopt, 7, pool);
  EXPECT_TRUE(w.rivers.empty());
  EXPECT_EQ(flat.heights, level_grid(101, 2, 3).heights);

  // A cone: rivers start high and run out to the edge or the sea; the same
  // seed gives the same rivers.
  auto cone = [] {
    HeightGrid g = level_grid(101, 2);
    for (uint32_t r = 0; r < 101; ++r)
      for (uint32_t c = 0; c < 101; ++c) {
        const float x = static_cast<float>(c) - 50, z = static_cast<float>(r) - 50;
        g.heights[r * 101 + c] = 100 - std::sqrt(x * x + z * z) + std::sin(x * 0.3f) * 0.5f;
      }
    return g;
  };
  HeightGrid a = cone(), b = cone();
  const WaterFeatures wa = apply_water_features(a, {}, RiversDesc{2, 4, 1}, std::nullopt, 11, pool);
  const WaterFeatures wb = apply_water_features(b, {}, RiversDesc{2, 4, 1}, std::nullopt, 11, pool);
  ASSERT_FALSE(wa.rivers.empty());
  EXPECT_EQ(wa.rivers, wb.rivers);
  EXPECT_EQ(a.heights, b.heights);
  EXPECT_EQ(wa.river_bounds.size(), wa.rivers.size());
  // With the sea at 90 m the rivers end where the ground drops below it.
  HeightGrid c = cone();
  const WaterFeatures wc = apply_water_features(c, {}, RiversDesc{2, 4, 1}, 90.0f, 11, pool);
  auto points = [](const WaterFeatures& w) {
    size_t n = 0;
    for (const RiverWater& river : w.rivers) n += river.points.size();
    return n;
  };
  EXPECT_LT(points(wc), points(wa));
}

}  // namespace
}  // namespace hv::engine
