/*
 * Turns quadtree keys into drawable ground tiles. The public builder hands the keys to the worker
 * pool; for each key a worker finds the tile's square, samples heights and normals, takes colours
 * from painted weights or else from height and slope bands, then adds the skirt and the shape. The
 * environment and border list are only read, and each tile goes into its own result slot, so no
 * lock is needed.
 */
#include "engine/terrain/tile_meshes.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/physics/heightfield.h"
#include "engine/physics/detail_tiles.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/land_math.h"
#include "engine/terrain/land_noise.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// The border of the grid walked once: row 0, last column, last row back,
// first column back.
std::array<uint32_t, 128> tile_border_loop() {
  // The sides give 33 + 32 + 32 + 31 = 128 entries, since each leaves out corners already visited.
  // Neighbouring entries are neighbours on the edge, which the skirt relies on.
  std::array<uint32_t, 128> loop{};
  size_t k = 0;
  for (uint32_t c = 0; c <= 32; ++c) loop[k++] = c;
  for (uint32_t r = 1; r <= 32; ++r) loop[k++] = r * 33 + 32;
  for (uint32_t c = 31; c + 1 > 0; --c) loop[k++] = 32 * 33 + c;
  for (uint32_t r = 31; r >= 1; --r) loop[k++] = r * 33;
  return loop;
}

Vec3 splat_colour(const SplatWeights& splat, const std::vector<TerrainLayer>& layers, float extent, float x,
                  float z) {
  // The land is centred on 0, so x = -extent / 2 maps to texel 0. The caller must rule out a zero
  // width or height, since width - 1 would wrap.
  const float u = clamp_nan_low((x + extent / 2) / extent, 0, 1) * static_cast<float>(splat.width - 1);
  const float v = clamp_nan_low((z + extent / 2) / extent, 0, 1) * static_cast<float>(splat.height - 1);
  const uint32_t i0 = static_cast<uint32_t>(u), j0 = static_cast<uint32_t>(v);
  const uint32_t i1 = std::min(i0 + 1, splat.width - 1), j1 = std::min(j0 + 1, splat.height - 1);
  const float fu = u - static_cast<float>(i0), fv = v - static_cast<float>(j0);
  auto texel = [&](uint32_t i, uint32_t j, size_t k) { return splat.weights[(size_t{j} * splat.width + i) * 8 + k]; };
  Vec3 sum{0, 0, 0};
  float total = 0;
  const size_t count = std::min<size_t>(layers.size(), 8);
  for (size_t k = 0; k < count; ++k) {
    const float near = texel(i0, j0, k) + (texel(i1, j0, k) - texel(i0, j0, k)) * fu;
    const float far = texel(i0, j1, k) + (texel(i1, j1, k) - texel(i0, j1, k)) * fu;
    const float w = near + (far - near) * fv;
    sum = sum + layers[k].color * w;
    total += w;
  }
  // Dividing by the total keeps the brightness even where the weights do not add up to 1. With
  // next to no paint the first layer shows, which avoids dividing by almost zero.
  if (total > 0.001f) return sum * (1 / total);
  return layers.empty() ? Vec3{1, 1, 1} : layers[0].color;
}

Vec3 band_colour(const std::vector<TerrainLayer>& layers, float world_height, float slope) {
  if (layers.empty()) return {1, 1, 1};
  Vec3 colour = layers[0].color;
  for (size_t k = 1; k < layers.size(); ++k) {
    const TerrainLayer& layer = layers[k];
    // Later layers cover earlier ones by t. A layer with neither a height nor a slope band keeps t
    // = 1 and hides all beneath it.
    float t = 1;
    if (layer.height) t *= layer_band(world_height, *layer.height, layer.blend);
    if (layer.slope) t *= layer_band(slope, *layer.slope, layer.blend);
    colour = colour * (1 - t) + layer.color * t;
  }
  return colour;
}

BuiltTile build_one_tile(const TileKey& key, const TileBuildEnv& env, const std::array<uint32_t, 128>& border) {
  const HeightGrid& grid = *env.heights;
  DetailReader detail(env.detail.get());
  const std::vector<TerrainLayer> no_layers;
  const std::vector<TerrainLayer>& layers = env.layers ? *env.layers : no_layers;
  // With extent 1024, level 2 and key.x 1, side is 256, step 8 and cx -128, and the tile spans x
  // from -256 to 0.
  const float side = env.extent / static_cast<float>(uint64_t{1} << key.level);
  const float step = side / 32;
  const float cx = static_cast<float>(key.x) * side - env.extent / 2 + side / 2;
  const float cz = static_cast<float>(key.z) * side - env.extent / 2 + side / 2;
  const float x0 = cx - side / 2, z0 = cz - side / 2;

  BuiltTile tile;
  tile.key = key;
  tile.center_x = cx;
  tile.center_z = cz;
  Mesh& mesh = tile.mesh;
  mesh.vertices.reserve(1221);
  mesh.indices.reserve(6912);
  for (uint32_t r = 0; r <= 32; ++r) {
    const float z = z0 + static_cast<float>(r) * step;
    for (uint32_t c = 0; c <= 32; ++c) {
      const float x = x0 + static_cast<float>(c) * step;
      const std::optional<float> fine = detail.tiles() ? detail.sample(x, z) : std::nullopt;
      const float h = fine ? *fine : sample_height(grid, x, z);
      const Vec3 n = ground_normal(grid, x, z, detail);
      const float slope = std::acos(std::clamp(n.y, -1.0f, 1.0f)) * 57.29578f;
      const Vec3 colour = env.splat && env.splat->width > 0 && env.splat->height > 0
                              ? splat_colour(*env.splat, layers, env.extent, x, z)
                              : band_colour(layers, env.base + h, slope);
      // Positions are relative to the tile's centre, while brightness and texture coordinates use
      // world x and z and so run on across tile borders.
      mesh.vertices.push_back({{x - cx, h, z - cz}, n, colour * tile_brightness(x, z), {x * 0.25f, z * 0.25f}});
    }
  }
  for (uint32_t r = 0; r < 32; ++r) {
    for (uint32_t c = 0; c < 32; ++c) {
      const uint32_t i = r * 33 + c;
      mesh.indices.insert(mesh.indices.end(), {i, i + 33, i + 1, i + 1, i + 33, i + 34});
    }
  }
  // Two grid steps, but at least 1: a step of 8 hangs the skirt 16 down, a step of 0.25 still 1.
  const float drop = std::max(2 * step, 1.0f);
  for (uint32_t k = 0; k < 128; ++k) {
    Vertex v = mesh.vertices[border[k]];
    v.position.y -= drop;
    mesh.vertices.push_back(v);
  }
  for (uint32_t k = 0; k < 128; ++k) {
    const uint32_t k2 = (k + 1) % 128;
    const uint32_t b = border[k], b2 = border[k2], s = 1089 + k, s2 = 1089 + k2;
    // Each wall quad is listed in both windings so that it faces both ways; k2 wraps to 0 to close
    // the ring.
    mesh.indices.insert(mesh.indices.end(), {b, b2, s, b2, s2, s, b, s, b2, b2, s, s2});
  }
  tile.shape = build_mesh_shape(mesh);
  return tile;
}

}  // namespace

float tile_brightness(float x, float z) {
  return 1 + 0.09f * (value_noise2(x * 0.11f, z * 0.11f, 0x8CF51FD5u) +
                      0.5f * value_noise2(x * 0.5f, z * 0.5f, 0xB9105C42u));
}

std::vector<BuiltTile> build_tile_meshes(std::span<const TileKey> keys, const TileBuildEnv& env) {
  std::vector<BuiltTile> tiles(keys.size());
  // Without heights the caller still gets one entry per key, but each is a default tile with a
  // default key.
  if (!env.heights) return tiles;
  static const std::array<uint32_t, 128> border = tile_border_loop();
  global_pool().parallel_for(keys.size(), 1, [&](size_t first, size_t end) {
    for (size_t i = first; i < end; ++i) tiles[i] = build_one_tile(keys[i], env, border);
  });
  return tiles;
}

}  // namespace hv::engine
