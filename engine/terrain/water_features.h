#pragma once
// Water shaped into the land after erosion: level building sites, lake
// basins and river channels (from the scene's features and rivers that find
// their own way downhill), returned as the records the terrain makes water
// surfaces from and that scattering keeps clear of.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "engine/terrain/terrain_desc.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

struct HeightGrid;

struct LakeWater {
  float x = 0, z = 0, radius = 0;
  float level = 0;  // water surface, metres above base
  bool operator==(const LakeWater&) const = default;
};

struct RiverWater {
  std::vector<std::array<float, 3>> points;  // x, water surface above base, z
  float reach = 0;                           // how far the river shapes the ground on each side
  bool operator==(const RiverWater&) const = default;
};

struct WaterFeatures {
  std::vector<RiverWater> rivers;  // the listed rivers, then the generated ones
  std::vector<LakeWater> lakes;    // in feature order
  // One [x0, z0, x1, z1] per river: its points' box grown by its reach.
  std::vector<std::array<float, 4>> river_bounds;
};

// Flats, lakes, listed rivers, then generated rivers, in that order.
// `water_level` is the water level above base when the terrain has water.
WaterFeatures apply_water_features(HeightGrid& grid, std::span<const FeatureDesc> features,
                                   const std::optional<RiversDesc>& rivers, std::optional<float> water_level,
                                   uint32_t seed, WorkerPool& pool);

// Cuts one channel along a path of at least one point; rivers only cut.
RiverWater carve_river(HeightGrid& grid, std::span<const Pair> path, float width, float depth);

}  // namespace hv::engine
