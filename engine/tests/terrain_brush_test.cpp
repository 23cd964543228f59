// The terrain's brush services on their own: the undo store's strokes,
// blocks and budget, the sculpt and paint dabs, and the world ray cast that
// marches over the ground.

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/core/engine.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/sculpt.h"
#include "engine/terrain/splat_paint.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_edit.h"
#include "engine/terrain/terrain_physics.h"
#include "engine/physics/world_queries.h"
#include "engine/terrain/terrain_undo.h"

namespace hv::engine {
namespace {

// Exercises terrain editing below the level of an editor: undo strokes and their memory, sculpting
// a HeightGrid, painting layer weights, and casting rays at the finished ground. Grids are square,
// stored row by row as z * samples + x, and centred on the world origin, so in a grid with an odd
// number of samples the middle one lies at (0, 0). Brush calls return the area they touched, or
// nothing, and the tests check both that area and single samples. The ray tests need the heights
// installed and then passed on to physics, which the Land fixture does.
HeightGrid flat_grid(uint32_t n, float spacing = 1, float h = 0) {
  HeightGrid g;
  g.samples = n;
  g.spacing = spacing;
  g.heights.assign(size_t{n} * n, h);
  return g;
}

// ---- the undo store ----

std::vector<float> counting(uint32_t n) {
  // Each value equals its own index, so a saved value tells where it came from: row 96, column 0
  // of a 100-wide grid is 9600.
  std::vector<float> v(size_t{n} * n);
  for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<float>(i);
  return v;
}

TEST(TerrainUndoStore, StrokesJoinByKeyAndKind) {
  struct Dab {
    std::optional<uint64_t> key;
    BrushKind kind;
    size_t strokes_after;
  };
  // A dab joins the last stroke only if both have a key and the key and the kind are equal. Three
  // dabs with key 7 make one stroke. The two without a key make one each, and the dab with key 8
  // after them starts anew although an earlier stroke had that key and kind.
  const Dab dabs[] = {
      {7, BrushKind::Sculpt, 1}, {7, BrushKind::Sculpt, 1}, {7, BrushKind::Sculpt, 1},
      {8, BrushKind::Sculpt, 2},  // another key
      {8, BrushKind::Paint, 3},   // another kind
      {std::nullopt, BrushKind::Paint, 4}, {std::nullopt, BrushKind::Paint, 5},
      {8, BrushKind::Paint, 6},  // the last had no key
  };
  TerrainUndo u;
  u.budget = 1 << 20;
  for (const Dab& d : dabs) {
    // Each dab is a pair of calls: record opens or continues a stroke, then commit keeps it, or
    // discard_new drops it if nothing changed.
    u.record(d.key, d.kind);
    u.commit();
    EXPECT_EQ(u.undo.size(), d.strokes_after);
  }
}

TEST(TerrainUndoStore, KeepsTwoHundredStrokes) {
  TerrainUndo u;
  // The keys differ, so none of the 201 strokes join. The oldest, key 0, is dropped and key 1
  // becomes the front.
  for (uint64_t i = 0; i < 201; ++i) {
    u.record(i, BrushKind::Sculpt);
    u.commit();
  }
  ASSERT_EQ(u.undo.size(), kUndoStrokeLimit);
  EXPECT_EQ(u.undo.front().key, 1u);
}

TEST(TerrainUndoStore, ADabThatChangesNothingKeepsRedo) {
  TerrainUndo u;
  u.budget = 1 << 20;
  u.record(std::nullopt, BrushKind::Sculpt);
  u.commit();
  // Moves the stroke across by hand, which leaves the store as it would be after an undo.
  u.redo.push_back(std::move(u.undo.back()));
  u.undo.pop_back();
  u.record(std::nullopt, BrushKind::Sculpt);
  // Taking back the new stroke must leave redo alone; only the commit below clears it.
  u.discard_new();
  EXPECT_EQ(u.undo.size(), 0u);
  EXPECT_EQ(u.redo.size(), 1u);
  u.record(std::nullopt, BrushKind::Sculpt);
  u.commit();
  EXPECT_EQ(u.undo.size(), 1u);
  EXPECT_EQ(u.redo.size(), 0u);
}

TEST(TerrainUndoStore, SavesEachBlockOncePerStrokeCutAtTheEdge) {
  std::vector<float> data = counting(100);
  const GridFloats grid{data.data(), 100, 100, 1};
  UndoStroke s;
  // Columns 30..40 of rows 96..99 reach blocks (0, 3) and (1, 3); a second
  // rectangle over rows 64..99 adds only (0, 2) and (1, 2).
  s.save_blocks(grid, {30, 96, 40, 99});
  // Blocks are 32 cells wide: columns 30 and 40 fall in blocks 0 and 1, and row 96 starts block 3.
  EXPECT_EQ(s.blocks.size(), 2u);
  s.save_blocks(grid, {0, 64, 63, 99});
  ASSERT_EQ(s.blocks.size(), 4u);
  EXPECT_EQ(s.blocks[0].bx, 0u);
  EXPECT_EQ(s.blocks[0].bz, 3u);
  EXPECT_EQ(s.blocks[0].data.size(), 32u * 4);  // rows 96..99
  // The whole block is saved, not just the rectangle: its first value is from column 0, though the
  // rectangle began at column 30.
  EXPECT_EQ(s.blocks[0].data[0], 96.0f * 100);
  const uint64_t bytes = s.bytes;
  s.save_blocks(grid, {0, 64, 63, 99});
  // Blocks already in the stroke are not saved again. Saving them twice would replace the state
  // from before the stroke with a half-edited one.
  EXPECT_EQ(s.bytes, bytes);
  // Block 3 of a 100-wide grid is 4 wide.
  UndoStroke edge;
  edge.save_blocks(grid, {99, 99, 99, 99});
  ASSERT_EQ(edge.blocks.size(), 1u);
  EXPECT_EQ(edge.blocks[0].data.size(), 16u);
  // Columns and rows 96 to 99 make 4 x 4 floats of 4 bytes each.
  EXPECT_EQ(edge.bytes, 64u);
  // Swapping back and forth gives the grid back exactly.
  const std::vector<float> before = data;
  for (float& v : data) v = -v;
  // The swap puts the saved values back into the grid. Cells (99, 99) and (96, 96) lie in the
  // saved block and are restored, while (95, 95) lies outside it and stays negated.
  edge.swap_blocks(grid);
  EXPECT_EQ(data[99 * 100 + 99], before[99 * 100 + 99]);
  EXPECT_EQ(data[96 * 100 + 96], before[96 * 100 + 96]);
  EXPECT_EQ(data[95 * 100 + 95], -before[95 * 100 + 95]);
}

TEST(TerrainUndoStore, TrimsOldestUndoFirstThenFirstRedo) {
  // Strokes without any blocks and with a made-up size: trimming goes by the bytes field.
  auto stroke = [](uint64_t key, uint64_t bytes) {
    UndoStroke s;
    s.key = key;
    s.bytes = bytes;
    return s;
  };
  TerrainUndo two_undo;
  two_undo.undo = {stroke(1, 100), stroke(2, 100)};
  two_undo.redo = {stroke(3, 100)};
  two_undo.budget = 250;
  // 300 bytes against a budget of 250: dropping the oldest undo stroke is enough, and the call
  // returns the 200 bytes that remain.
  EXPECT_EQ(two_undo.trim_to_budget(), 200u);
  EXPECT_EQ(two_undo.undo[0].key, 2u);
  EXPECT_EQ(two_undo.redo.size(), 1u);

  TerrainUndo two_redo;
  two_redo.undo = {stroke(1, 100)};
  two_redo.redo = {stroke(2, 100), stroke(3, 100)};
  two_redo.budget = 250;
  // The only undo stroke is spared, so the front of the redo list, key 2, goes instead.
  two_redo.trim_to_budget();
  EXPECT_EQ(two_redo.redo.size(), 1u);
  EXPECT_EQ(two_redo.redo[0].key, 3u);

  // Smaller than one stroke: one survives.
  TerrainUndo tiny;
  tiny.undo = {stroke(1, 100), stroke(2, 100)};
  // The budget is left at its default, which is too small for these strokes. The newest one stays
  // even so.
  EXPECT_EQ(tiny.trim_to_budget(), 100u);
  EXPECT_EQ(tiny.undo[0].key, 2u);
}

TEST(TerrainUndoStore, BudgetFollowsTheMachinesMemory) {
  constexpr uint64_t MiB = 1 << 20, GiB = uint64_t{1} << 30;
  // 8 GiB gives 128 MiB, one sixty-fourth. At that rate 2 GiB would give 32 MiB and 128 GiB would
  // give 2048 MiB, so the 64 and 1024 expected below show a lower and an upper limit. An unknown
  // total gives a fixed 256 MiB.
  EXPECT_EQ(terrain_undo_budget(SystemMemory{8 * GiB, 1 * GiB}), 128 * MiB) << "the total, not what is free";
  EXPECT_EQ(terrain_undo_budget(SystemMemory{2 * GiB, 2 * GiB}), 64 * MiB);
  EXPECT_EQ(terrain_undo_budget(SystemMemory{128 * GiB, 64 * GiB}), 1024 * MiB);
  EXPECT_EQ(terrain_undo_budget(std::nullopt), 256 * MiB);
  EXPECT_EQ(terrain_undo_budget(SystemMemory{0, 4 * GiB}), 256 * MiB) << "a total of 0 is not known";
}

// ---- sculpting ----

TEST(Sculpt, TheFalloffReachesZeroAtTheRim) {
  HeightGrid g = flat_grid(21);
  SculptBrush b{0, 0, 4, 1.5f, 0, SculptMode::Raise};
  const std::optional<CellRect> cells = sculpt_heights(g, b);
  ASSERT_TRUE(cells);
  // The middle sample is number 10 and the radius covers 4 samples each way, so 6 to 14 with both
  // ends included. The samples at the rim belong to the rectangle although they do not move.
  EXPECT_EQ(*cells, (CellRect{6, 6, 14, 14}));
  EXPECT_EQ(g.heights[10 * 21 + 10], 1.5f);
  EXPECT_EQ(g.heights[10 * 21 + 14], 0.0f);  // at the radius
  const float d = 0.5f;                      // two samples off: (1 - 0.25)^2
  // 0.75 squared is 0.5625, and times the strength of 1.5 that is 0.84375.
  EXPECT_FLOAT_EQ(g.heights[10 * 21 + 12], (1 - d * d) * (1 - d * d) * 1.5f);
}

TEST(Sculpt, ATinyRadiusStillMovesTheSampleUnderIt) {
  HeightGrid g = flat_grid(5, 2);
  // The radius is far below the 2 m spacing, yet the sample under the brush moves by the full
  // strength.
  ASSERT_TRUE(sculpt_heights(g, {0, 0, 0.01f, 1, 0, SculptMode::Raise}));
  EXPECT_EQ(g.heights[2 * 5 + 2], 1.0f);
}

TEST(Sculpt, SmoothAveragesTheNeighboursThatExist) {
  HeightGrid g = flat_grid(5);
  g.heights[2 * 5 + 2] = 10;  // a spike in the middle
  g.heights[0] = 5;           // and one in a corner
  // With a radius of half the spacing only one sample is changed, so the average can be checked by
  // hand.
  ASSERT_TRUE(sculpt_heights(g, {0, 0, 0.5f, 1, 0, SculptMode::Smooth}));
  EXPECT_FLOAT_EQ(g.heights[2 * 5 + 2], 2.0f);  // (10 + 4 x 0) / 5
  ASSERT_TRUE(sculpt_heights(g, {-2, -2, 0.5f, 1, 0, SculptMode::Smooth}));
  EXPECT_FLOAT_EQ(g.heights[0], 5.0f / 3);  // itself and two neighbours
}

TEST(Sculpt, FlattenWithStrengthZeroChangesNothingYetApplies) {
  HeightGrid g = flat_grid(9, 1, 3);
  // A returned rectangle means that the brush reached the grid, not that any height changed.
  EXPECT_TRUE(sculpt_heights(g, {0, 0, 3, 0, 10, SculptMode::Flatten}));
  EXPECT_EQ(g.heights, flat_grid(9, 1, 3).heights);
  ASSERT_TRUE(sculpt_heights(g, {0, 0, 3, 1, 10, SculptMode::Flatten}));
  EXPECT_FLOAT_EQ(g.heights[4 * 9 + 4], 10);
}

TEST(Sculpt, HeightsStayWithinTenKilometres) {
  HeightGrid g = flat_grid(3, 1, 9999);
  // 9999 + 50 is cut to 10000. The Lower dab below would then reach -20000 and is cut to -10000.
  sculpt_heights(g, {0, 0, 1, 50, 0, SculptMode::Raise});
  EXPECT_EQ(g.heights[4], 10000.0f);
  sculpt_heights(g, {0, 0, 1, 30000, 0, SculptMode::Lower});
  EXPECT_EQ(g.heights[4], -10000.0f);
}

TEST(Sculpt, RectanglesInWorldMetres) {
  const HeightGrid g = flat_grid(11, 2);  // -10 .. 10
  // The 1 m circle spans x 8 to 10, which is samples 9 and 10. The reach is wider, starting at 8,
  // and is cut at the grid's edges.
  EXPECT_EQ(sculpt_reach(g, 9, -9, 1), (CellRect{8, 0, 10, 2}));
  // The samples span -10 to 10, and the world rectangle goes one spacing of 2 m further on each
  // side, without being cut at the edge of the ground.
  EXPECT_EQ(cell_rect_to_world({0, 0, 10, 10}, 11, 2), (WorldRect{-12, -12, 12, 12}));
}

// ---- painting ----

std::vector<TerrainLayer> two_layers() {
  // Layer 1 covers ground from 5 m up (blend 1); layer 0 the rest.
  return {{{0, 1, 0}, std::nullopt, std::nullopt, 1}, {{1, 1, 1}, Pair{5, 1000}, std::nullopt, 1}};
}

TEST(SplatPaint, TheRuleWeightsFollowHeightBands) {
  HeightGrid g = flat_grid(3, 1, 0);
  auto low = splat_texel_weights(g, 0, two_layers(), 0, 0);
  EXPECT_EQ(low[0], 1.0f);
  EXPECT_EQ(low[1], 0.0f);
  // The grid still holds 0: the second argument is a base height added to it, so this ground
  // counts as 10 m high.
  auto high = splat_texel_weights(g, 10, two_layers(), 0, 0);
  EXPECT_EQ(high[0], 0.0f);
  EXPECT_EQ(high[1], 1.0f);
  auto edge = splat_texel_weights(g, 5, two_layers(), 0, 0);  // halfway up the blend
  EXPECT_FLOAT_EQ(edge[0] + edge[1], 1.0f);
  // The blend is centred on the edge of the band, so ground exactly at 5 m gets half of each
  // layer.
  EXPECT_FLOAT_EQ(edge[1], 0.5f);
}

TEST(SplatPaint, TheMapHasOneTexelPerSampleUpToTheLimit) {
  const HeightGrid g = flat_grid(513, 1);
  const SplatWeights s = make_rule_splat(g, 0, two_layers());
  EXPECT_EQ(s.width, 513u);
  // Each texel has eight weights, whatever the number of layers.
  EXPECT_EQ(s.weights.size(), size_t{513} * 513 * 8);
}

TEST(SplatPaint, ADabBlendsTowardTheLayer) {
  SplatWeights s;
  s.width = s.height = 5;
  s.weights.assign(5 * 5 * 8, 0);  // no weights at all
  // Five texels across 4 m are 1 m apart, with texel (2, 2) at the origin.
  const float extent = 4;
  // Strength 0 changes no weight yet counts.
  EXPECT_TRUE(paint_splat(s, extent, {2, 0, 0, 1, 0}));
  // The texel keeps its zeros: at strength 0 it is not even given to layer 0.
  EXPECT_EQ(s.weights[(2 * 5 + 2) * 8], 0.0f);
  const std::optional<WorldRect> area = paint_splat(s, extent, {2, 0, 0, 1, 0.5f});
  ASSERT_TRUE(area);
  // The radius is 1 m, and the area returned goes one texel further on each side.
  EXPECT_EQ(*area, (WorldRect{-2, -2, 2, 2}));
  // The empty centre texel became layer 0, then moved halfway to layer 2.
  EXPECT_FLOAT_EQ(s.weights[(2 * 5 + 2) * 8 + 0], 0.5f);
  EXPECT_FLOAT_EQ(s.weights[(2 * 5 + 2) * 8 + 2], 0.5f);
  // A texel at the radius is left alone.
  EXPECT_EQ(s.weights[(2 * 5 + 3) * 8], 0.0f);
  // A layer past the eighth paints the last slot.
  paint_splat(s, extent, {12, 0, 0, 1, 1});
  // Layer 12 ends up in slot 7, and at strength 1 that layer takes the whole texel.
  EXPECT_EQ(s.weights[(2 * 5 + 2) * 8 + 7], 1.0f);
  EXPECT_EQ(paint_texel_rect(s, extent, 0, 0, 1), (CellRect{0, 0, 4, 4}));
}

// ---- ground and rays ----

class Land : public ::testing::Test {
 protected:
  // Fills both holders of the ground: terrain_height_at reads e.terrain, while cast_ray reads
  // e.physics. The sync therefore has to come last, after the heights are in place and the
  // generation has been raised.
  void install(HeightGrid grid, float base) {
    TerrainDesc desc;
    desc.base = base;
    e.terrain.configured = true;
    e.terrain.desc = desc;
    install_terrain_heights(e.terrain, std::make_shared<HeightGrid>(std::move(grid)), std::nullopt);
    // The world ray cast marches over the ground that physics holds.
    ++e.terrain.generation;
    sync_terrain_physics(e.physics, e.terrain);
  }
  Engine e;
};

TEST_F(Land, HeightsAndNormals) {
  HeightGrid g = flat_grid(3);
  g.heights[4] = 9;
  install(g, 0);
  EXPECT_EQ(terrain_height_at(e.terrain, 0, 0), 9.0f);
  // Halfway between the middle sample at 9 and its neighbour at 0.
  EXPECT_EQ(terrain_height_at(e.terrain, 0.5f, 0), 4.5f);
  EXPECT_EQ(terrain_height_at(e.terrain, 1, -1), 0.0f);  // on the edge
  // The edge itself still counts as ground, but just past it there is no height at all, rather
  // than 0.
  EXPECT_FALSE(terrain_height_at(e.terrain, 1.01f, 0));
  HeightGrid slope = flat_grid(5);
  for (uint32_t z = 0; z < 5; ++z)
    for (uint32_t x = 0; x < 5; ++x) slope.heights[z * 5 + x] = static_cast<float>(x);
  // The ground rises 1 m for each metre of x, so the normal leans back toward -x by 45 degrees:
  // (-1, 1, 0) scaled to length 1.
  const Vec3 n = ground_normal(slope, 0, 0);
  EXPECT_FLOAT_EQ(n.x, -std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(n.y, std::sqrt(0.5f));
  EXPECT_FLOAT_EQ(n.z, 0);
}

TEST_F(Land, TheWorldRayMarchesToTheGround) {
  install(flat_grid(201), 5);
  std::optional<RayHit> hit = cast_ray(e.physics, {0, 100, 0}, {0, -2, 0}, 1000, std::nullopt, false);
  ASSERT_TRUE(hit);
  EXPECT_TRUE(hit->terrain);
  EXPECT_FALSE(hit->entity);
  // The direction has length 2, yet the distance is in metres: from 100 down to the base at 5.
  EXPECT_NEAR(hit->distance, 95, 1e-3);
  EXPECT_EQ(hit->normal, (Vec3{0, 1, 0}));
  // A slanting ray, one that starts under the ground, one that is too short,
  // one along the surface above it, one with no direction.
  hit = cast_ray(e.physics, {-50, 15, 0}, {1, -1, 0}, 1000, std::nullopt, false);
  ASSERT_TRUE(hit);
  // The ray starts 10 m above the ground and falls 1 m for each metre of x, so it lands at -50 +
  // 10.
  EXPECT_NEAR(hit->point.x, -40, 1e-3);
  // The ground is 95 m below, beyond the limit of 90.
  EXPECT_FALSE(cast_ray(e.physics, {0, 100, 0}, {0, -1, 0}, 90, std::nullopt, false));
  EXPECT_FALSE(cast_ray(e.physics, {0, 6, 0}, {1, 0, 0}, 1000, std::nullopt, false));
  EXPECT_FALSE(cast_ray(e.physics, {0, 100, 0}, {0, 0, 0}, 1000, std::nullopt, false));
}

TEST_F(Land, ARayStartingUnderTheGroundHitsAtOnce) {
  HeightGrid slope = flat_grid(5);
  for (uint32_t z = 0; z < 5; ++z)
    for (uint32_t x = 0; x < 5; ++x) slope.heights[z * 5 + x] = static_cast<float>(x);
  install(slope, 0);
  // Ground 3 m high at x = 1; the ray runs along z 1 m under it.
  const std::optional<RayHit> hit = cast_ray(e.physics, {1, 2, 0}, {0, 0, 1}, 100, std::nullopt, false);
  ASSERT_TRUE(hit);
  // The height does not change along z, so this ray never crosses the surface; the hit comes from
  // its starting point being under the ground.
  EXPECT_EQ(hit->distance, 0);
  EXPECT_TRUE(hit->terrain);
}

TEST_F(Land, TheHeightRangeIsWorkedOutOnceUntilTheHeightsChange) {
  HeightGrid g = flat_grid(3);
  g.heights[2] = -4;
  g.heights[7] = 6;
  install(g, 0);
  EXPECT_EQ(terrain_height_range(e.terrain), (std::array<float, 2>{-4, 6}));
  // The call above stored its answer in the terrain.
  EXPECT_TRUE(e.terrain.height_range);
  // The rectangle holds neither extreme, as samples 2 and 7 lie at (2, 0) and (1, 2). The stored
  // range is dropped all the same.
  mark_heights_changed(e.terrain, {0, 0, 1, 1});
  EXPECT_FALSE(e.terrain.height_range);
}

}  // namespace
}  // namespace hv::engine
