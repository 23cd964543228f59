// Terrain tile meshes: the grid and its skirt, heights from loaded detail
// tiles or the grid, colours from the splat map or the layers' bands, and
// brightness that matches between levels.

#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/heightfield.h"
#include "engine/physics/detail_tiles.h"
#include "engine/terrain/tile_meshes.h"

namespace hv::engine {
namespace {

std::shared_ptr<const HeightGrid> sloped(uint32_t n, float spacing) {
  auto g = std::make_shared<HeightGrid>();
  g->samples = n;
  g->spacing = spacing;
  g->heights.resize(size_t{n} * n);
  for (uint32_t r = 0; r < n; ++r)
    for (uint32_t c = 0; c < n; ++c) g->heights[size_t{r} * n + c] = static_cast<float>(c) * 0.25f;
  return g;
}

TileBuildEnv env_over(std::shared_ptr<const HeightGrid> g, const std::vector<TerrainLayer>* layers) {
  TileBuildEnv env;
  env.heights = g;
  env.extent = static_cast<float>(g->samples - 1) * g->spacing;
  env.layers = layers;
  return env;
}

TEST(TileMeshes, GridSkirtAndKeys) {
  const auto g = sloped(65, 1);
  const std::vector<TerrainLayer> none;
  const TileBuildEnv env = env_over(g, &none);
  const TileKey keys[] = {{0, 0, 0}, {3, 1, 2}, {31, 31, 5}};
  const std::vector<BuiltTile> tiles = build_tile_meshes(keys, env);
  ASSERT_EQ(tiles.size(), 3u);
  for (size_t i = 0; i < tiles.size(); ++i) {
    EXPECT_EQ(tiles[i].key, keys[i]);
    EXPECT_EQ(tiles[i].mesh.vertices.size(), 1217u);
    EXPECT_EQ(tiles[i].mesh.indices.size(), 7680u);
    EXPECT_TRUE(tiles[i].mesh.parts.empty());
    ASSERT_TRUE(tiles[i].shape);
    EXPECT_EQ(tiles[i].shape->triangles.size(), 2560u);
  }
  // Level 0: centred on the origin, the whole extent across.
  EXPECT_EQ(tiles[0].center_x, 0.0f);
  EXPECT_EQ(tiles[0].center_z, 0.0f);
  EXPECT_EQ(tiles[0].mesh.vertices[0].position.x, -32.0f);
  EXPECT_EQ(tiles[0].mesh.vertices[32].position.x, 32.0f);
  // Level 2, tile (3, 1): side 16, centre (24, -8).
  EXPECT_EQ(tiles[1].center_x, 24.0f);
  EXPECT_EQ(tiles[1].center_z, -8.0f);
  const Vertex& v = tiles[1].mesh.vertices[33 + 4];  // row 1, column 4: world (18, -15.5)
  EXPECT_FLOAT_EQ(v.position.x, 18 - 24.0f);
  EXPECT_FLOAT_EQ(v.position.y, sample_height(*g, 18, -15.5f));
  EXPECT_FLOAT_EQ(v.uv.x, 18 * 0.25f);
  EXPECT_FLOAT_EQ(v.uv.y, -15.5f * 0.25f);
  // The skirt hangs 2 steps below, but at least 1 m: a 2 m tile has steps
  // of 1/16 m, so exactly 1 m.
  EXPECT_FLOAT_EQ(tiles[0].mesh.vertices[1089].position.y, tiles[0].mesh.vertices[0].position.y - 4);
  EXPECT_FLOAT_EQ(tiles[2].mesh.vertices[1089 + 40].position.y, tiles[2].mesh.vertices[65].position.y - 1);
  // The border loop: 0..32, 65, 98 .. 1088, 1087 .. 1056, 1023 .. 33.
  const auto& idx = tiles[0].mesh.indices;
  EXPECT_EQ(idx[6144], 0u);
  EXPECT_EQ(idx[6145], 1u);
  EXPECT_EQ(idx[6146], 1089u);
  EXPECT_EQ(idx[6144 + 127 * 12], 33u) << "the last border vertex";
  EXPECT_EQ(idx[6144 + 127 * 12 + 1], 0u) << "closes the loop";
  // No layers: white, times the brightness noise.
  const Vertex& w = tiles[0].mesh.vertices[0];
  EXPECT_FLOAT_EQ(w.tint.x, tile_brightness(-32, -32));
  EXPECT_EQ(w.tint.x, w.tint.z);
}

TEST(TileMeshes, BrightnessMatchesAcrossLevels) {
  const auto g = sloped(65, 1);
  const std::vector<TerrainLayer> none;
  const TileKey keys[] = {{1, 1, 1}, {2, 2, 2}};
  const std::vector<BuiltTile> tiles = build_tile_meshes(keys, env_over(g, &none));
  // Both tiles start at world (0, 0).
  EXPECT_EQ(tiles[0].mesh.vertices[0].tint, tiles[1].mesh.vertices[0].tint);
  EXPECT_EQ(tiles[0].mesh.vertices[0].position.y, tiles[1].mesh.vertices[0].position.y);
}

TEST(TileMeshes, LayerBandsAndSplatColours) {
  const auto g = sloped(65, 1);
  const std::vector<TerrainLayer> layers = {
      {{1, 0, 0}, std::nullopt, std::nullopt, 0.001f},
      {{0, 1, 0}, Pair{5, 100}, std::nullopt, 0.001f},  // above 5 m of world height
  };
  TileBuildEnv env = env_over(g, &layers);
  const TileKey key{0, 0, 0};
  std::vector<BuiltTile> t = build_tile_meshes(std::span(&key, 1), env);
  const Vertex& low = t[0].mesh.vertices[0];    // height 0
  const Vertex& high = t[0].mesh.vertices[32];  // height 16
  EXPECT_GT(low.tint.x, 0.5f);
  EXPECT_EQ(low.tint.y, 0.0f);
  EXPECT_EQ(high.tint.x, 0.0f);
  EXPECT_GT(high.tint.y, 0.5f);

  // A splat map picks the colours; a texel of no weight takes the first layer's.
  auto splat = std::make_shared<SplatWeights>();
  splat->width = 2;
  splat->height = 2;
  splat->weights.assign(2 * 2 * 8, 0.0f);
  for (size_t i = 0; i < 4; ++i) splat->weights[i * 8 + 1] = 1;
  env.splat = splat;
  t = build_tile_meshes(std::span(&key, 1), env);
  EXPECT_EQ(t[0].mesh.vertices[0].tint.x, 0.0f);
  EXPECT_GT(t[0].mesh.vertices[0].tint.y, 0.5f);
  splat->weights.assign(2 * 2 * 8, 0.0f);
  t = build_tile_meshes(std::span(&key, 1), env);
  EXPECT_GT(t[0].mesh.vertices[32].tint.x, 0.5f);
  EXPECT_EQ(t[0].mesh.vertices[32].tint.y, 0.0f);
}

TEST(TileMeshes, DetailSamplesWhereAllFourAreLoaded) {
  const auto g = sloped(65, 1);  // -32 .. 32
  auto detail = std::make_shared<DetailTiles>();
  // A detail grid of 129 samples 0.5 m apart over the same land, two tiles
  // of 65 a side (sharing column 64); only the left one is loaded.
  detail->samples = 129;
  detail->spacing = 0.5f;
  detail->tiles_per_side = 2;
  detail->tile_step = 64;
  detail->tile_side = 65;
  for (uint64_t tz = 0; tz < 2; ++tz)
    detail->loaded[tz * 2] = std::make_shared<const DetailTile>(
        DetailTile{std::make_shared<const HeightGrid>(HeightGrid{65, std::vector<float>(65 * 65, 100.0f), 0.5f}), nullptr});
  const std::vector<TerrainLayer> none;
  TileBuildEnv env = env_over(g, &none);
  env.detail = detail;
  const TileKey key{0, 0, 0};
  const std::vector<BuiltTile> t = build_tile_meshes(std::span(&key, 1), env);
  EXPECT_EQ(t[0].mesh.vertices[0].position.y, 100.0f);
  EXPECT_EQ(t[0].mesh.vertices[32].position.y, sample_height(*g, 32, -32)) << "not loaded: from the grid";
  EXPECT_EQ(detail->sample_index(64, 3), 100.0f);
  EXPECT_FALSE(detail->sample_index(65, 3));
}

}  // namespace
}  // namespace hv::engine
