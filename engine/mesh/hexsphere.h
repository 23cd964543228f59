#pragma once
// The planet of hexagonal tiles: the dual of a subdivided icosahedron (12
// pentagons, hexagons elsewhere), each tile with an altitude level and a
// biome from seeded noise.

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/math/vec.h"
#include "engine/mesh/mesh.h"
#include "engine/mesh/planet_params.h"

namespace hv::engine {

struct HexTile {
  std::vector<Vec3> corners;        // unit vectors, counter-clockwise from outside
  std::vector<uint32_t> neighbours;  // neighbour i lies across corners i -> i+1
  Vec3 centre;                       // unit vector
};

struct HexTerrain {
  uint32_t level = 0;  // 0 water, 1 to 4 land
  Biome biome = Biome::DeepWater;
};

struct HexPlanet {
  std::vector<HexTile> tiles;  // tile id = index; ids 0 to 11 are the pentagons
  std::vector<HexTerrain> terrain;
  float step = 0;  // height of one level, as a fraction of the radius
};

// Pure and deterministic. Uses detail, seed, roughness, sea, ice and
// moisture, clamped again to their ranges (detail 0 counts as 1, at most 100).
HexPlanet build_hexsphere(const PlanetParams& params);

// The tile under a direction from the centre: the best of the first (up to
// 12) tiles by dot product, then a greedy walk to better neighbours. None
// for a zero or non-finite direction or no tiles.
std::optional<uint32_t> hexsphere_tile_at(std::span<const HexTile> tiles, Vec3 direction);

// Adds one flat convex polygon as vertices of its own and a fan of
// triangles, facing `outward`, every vertex tinted `color`.
void hexsphere_add_face(Mesh& mesh, std::span<const Vec3> points, Vec3 outward, Vec3 color);

}  // namespace hv::engine
