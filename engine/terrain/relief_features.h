#pragma once
// Landforms placed by the scene: hills, plateaus, craters, valleys and
// mountain ranges added to the heights, and the two path helpers that
// valleys, ranges and rivers share.

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/terrain/terrain_desc.h"

namespace hv::engine {

struct HeightGrid;

// The polyline with points added so that no piece is longer than `step`;
// every input point stays.
std::vector<Pair> resample_path(std::span<const Pair> points, float step);

struct PathSample {
  float distance;  // metres to the nearest point of the polyline
  float value;     // the values interpolated at that point
};
// Grid samples within `reach` of the polyline, by sample index. Where two
// segments are equally near, the earlier one decides.
using PathDistanceMap = std::unordered_map<uint64_t, PathSample>;
PathDistanceMap path_distance_map(uint64_t size, float spacing, std::span<const Pair> points,
                                  std::span<const float> values, float reach);

// Adds every hill, plateau, crater, valley and range of `features`, in list
// order; the other kinds are left to the water pass.
void apply_relief_features(HeightGrid& grid, std::span<const FeatureDesc> features, uint32_t seed);

}  // namespace hv::engine
