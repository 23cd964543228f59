#pragma once
// The smooth or low-poly planet: a subdivided icosahedron on the unit
// sphere whose vertices carry an altitude (continents, ridges, detail, sea
// level by quantile), rivers traced downhill, and a biome.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/math/vec.h"
#include "engine/mesh/planet_params.h"

namespace hv::engine {

struct Globe {
  std::vector<Vec3> positions;  // unit vectors, one per vertex
  std::vector<float> altitudes;  // above (+) or below (-) sea level, in radii
  std::vector<Biome> biomes;
  std::vector<uint8_t> rivers;  // 1 where a river runs through the vertex
  std::vector<std::array<uint32_t, 3>> triangles;  // counter-clockwise from outside
  // Per icosahedron face, the vertex of each grid point (K, N), row K
  // starting at K (R + 1) - K (K - 1) / 2.
  std::array<std::vector<uint32_t>, 20> face_grids;
  // Per face, the inverse of the matrix whose columns are its corners A, B,
  // C (stored as three columns): frame x direction gives their weights.
  std::array<std::array<Vec3, 3>, 20> face_frames{};
  uint32_t resolution = 0;  // subdivisions per icosahedron edge
  float amplitude = 0;      // the largest altitude
  bool low_poly = false;
};

// Pure and deterministic; the style comes from params.kind (LowPoly, else
// smooth). Detail 0 is the smallest planet, above 64 it is capped.
Globe build_globe(const PlanetParams& params);

// The ground under a direction from the centre, in model units (radius 0.5
// at sea level).
struct GlobeSurface {
  Vec3 point;
  Vec3 normal;     // unit, outward
  float altitude = 0;  // interpolated, negative under water
  Biome biome = Biome::DeepWater;
  bool water = false;
};

// None for a zero or non-finite direction.
std::optional<GlobeSurface> globe_surface_at(const Globe& globe, Vec3 direction);

// Linear RGB of one vertex by its biome and the globe's palette.
Vec3 globe_tile_color(const Globe& globe, uint32_t vertex);

// sRGB 0xRRGGBB to linear RGB, each channel (c / 255)^2.2.
Vec3 palette_color(uint32_t rgb);

}  // namespace hv::engine
