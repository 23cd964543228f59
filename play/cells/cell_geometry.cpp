/*
 * Relates world positions to grid cells, and clamps index sums so that a search near the 32-bit
 * edge does not wrap round.
 */
#include "play/cells/cell_geometry.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "play/scene/cell_grouping.h"

namespace hv::play {

CellKey cell_of(float px, float pz, float size) { return CellKey{cell_index(px, size), cell_index(pz, size)}; }

float cell_distance(CellKey cell, float px, float pz, float size) {
  auto gap = [&](int32_t index, float p) {
    const float low = static_cast<float>(index) * size;
    const float high = low + size;
    // At most one difference is positive: index 1, size 10 and p 25 give max(0, -15, 5) = 5.
    return std::max({0.0f, low - p, p - high});
  };
  return std::hypot(gap(cell.x, px), gap(cell.z, pz));
}

int32_t saturating_add(int32_t a, int64_t b) {
  const int64_t sum = int64_t{a} + b;
  return static_cast<int32_t>(
      std::clamp<int64_t>(sum, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max()));
}

}  // namespace hv::play
