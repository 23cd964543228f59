#pragma once
// The terrain's drawn tiles: square tiles of a quadtree over the land, each
// a 33 x 33 grid of vertices with heights, normals, colours and texture
// coordinates, and a skirt hanging below its edge so that cracks between
// tiles of different size stay hidden.

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/mesh/mesh.h"
#include "engine/terrain/splat_paint.h"
#include "engine/world/mesh_shape.h"

namespace hv::engine {

struct DetailTiles;
struct HeightGrid;

inline constexpr uint32_t kTileGrid = 33;  // vertices along a tile's side
inline constexpr uint32_t kTileVertices = kTileGrid * kTileGrid + 128;
inline constexpr uint32_t kTileIndices = 32 * 32 * 6 + 128 * 12;

// Level 0 is one tile for the whole land; each level halves the side.
struct TileKey {
  uint32_t x = 0, z = 0;
  uint8_t level = 0;
  bool operator==(const TileKey&) const = default;
};

// What every tile of a batch reads; none of it is written.
struct TileBuildEnv {
  float extent = 0;  // (samples - 1) * spacing of the height grid
  float base = 0;    // world height of height 0
  const std::vector<TerrainLayer>* layers = nullptr;
  std::shared_ptr<const SplatWeights> splat;
  std::shared_ptr<const HeightGrid> heights;
  std::shared_ptr<const DetailTiles> detail;
};

struct BuiltTile {
  Mesh mesh;
  std::shared_ptr<const MeshShape> shape;
  float center_x = 0, center_z = 0;
  TileKey key;
};

// One tile per key, in key order, built in parallel on the global pool.
std::vector<BuiltTile> build_tile_meshes(std::span<const TileKey> keys, const TileBuildEnv& env);

// The brightness noise of the ground at world (x, z): the same at a point
// in tiles of every level.
float tile_brightness(float x, float z);

}  // namespace hv::engine
