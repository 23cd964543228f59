/*
 * Answers height queries on the built land. built_heights is the gate that the point, ring and ray
 * queries pass first, and local_ground then supplies heights above the base, to which they add the
 * description's base. The height range alone reads the grid directly and caches its answer.
 */
#include "engine/terrain/ground.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/physics/heightfield.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {

float half_extent(const HeightGrid& grid) {
  return static_cast<float>(grid.samples - 1) * grid.spacing / 2;
}

const HeightGrid* built_heights(const Terrain& t) {
  // Also checks that the array really holds samples squared values, so callers may index the whole
  // square.
  if (!t.desc || !t.heights || t.heights->samples < 2 ||
      t.heights->heights.size() < size_t{t.heights->samples} * t.heights->samples)
    return nullptr;
  return t.heights.get();
}

float local_ground(const Terrain& t, const HeightGrid& grid, float x, float z) {
  return ground_local_height(grid, t.detail.snapshot.get(), x, z);
}

std::optional<float> terrain_height_at(const Terrain& t, float x, float z) {
  const HeightGrid* grid = built_heights(t);
  if (!grid) return std::nullopt;
  const float half = half_extent(*grid);
  // Negated comparisons also turn a NaN coordinate into no answer.
  if (!(std::abs(x) <= half) || !(std::abs(z) <= half)) return std::nullopt;
  return t.desc->base + local_ground(t, *grid, x, z);
}

std::optional<std::vector<Vec3>> brush_ring(const Terrain& t, float cx, float cz, float radius) {
  const HeightGrid* grid = built_heights(t);
  if (!grid) return std::nullopt;
  const float h = half_extent(*grid);
  std::vector<Vec3> ring;
  ring.reserve(48);
  for (int i = 0; i < 48; ++i) {
    // Steps of 7.5 degrees: i = 12 is 90 degrees, on +z. Points past the edge are then clamped
    // onto the border.
    const float a = static_cast<float>(i) / 48.0f * 2.0f * std::numbers::pi_v<float>;
    const float x = std::clamp(cx + std::cos(a) * radius, -h, h);
    const float z = std::clamp(cz + std::sin(a) * radius, -h, h);
    ring.push_back({x, local_ground(t, *grid, x, z) + t.desc->base + 0.15f, z});
  }
  return ring;
}

std::array<float, 2> terrain_height_range(const Terrain& t) {
  // The cache is trusted as it stands, so code that changes the heights must reset it.
  if (t.height_range) return *t.height_range;
  std::array<float, 2> range{0, 0};
  if (t.heights && !t.heights->heights.empty()) {
    const auto [lo, hi] = std::minmax_element(t.heights->heights.begin(), t.heights->heights.end());
    range = {*lo, *hi};
  }
  t.height_range = range;
  return range;
}

std::optional<float> march_to_ground(const Terrain& t, Vec3 origin, Vec3 dir, float t0, float t1, int halvings) {
  const HeightGrid* grid = built_heights(t);
  // Also refuses a NaN or reversed interval and a spacing that gives no usable step.
  if (!grid || !(grid->spacing > 0) || !std::isfinite(grid->spacing) || !(t0 <= t1)) return std::nullopt;
  const float half = half_extent(*grid);
  const float base = t.desc->base;
  // Height of the ray over the ground at t; none where the ray is not over
  // the land.
  auto clearance = [&](float at) -> std::optional<float> {
    const Vec3 p = origin + dir * at;
    if (!(std::abs(p.x) <= half) || !(std::abs(p.z) <= half)) return std::nullopt;
    return p.y - (base + local_ground(t, *grid, p.x, p.z));
  };
  const float step = 0.5f * grid->spacing;
  bool previous_over = false;
  float previous = t0;
  for (float at = t0;;) {
    const std::optional<float> c = clearance(at);
    if (c && *c <= 0) {
      // No sample above the ground precedes this one, so there is no crossing to refine.
      if (!previous_over) return at;
      // Bisection keeps `above` over the ground and `below` at or under it. With spacing 1 and 4
      // halvings, the bracket of at most 0.5 shrinks to 0.03125.
      float above = previous, below = at;
      for (int i = 0; i < halvings; ++i) {
        const float mid = (above + below) / 2;
        const std::optional<float> m = clearance(mid);
        if (m && *m > 0)
          above = mid;
        else
          below = mid;
      }
      return below;
    }
    previous_over = c.has_value();
    previous = at;
    // The last step is shortened so that t1 itself is sampled.
    const float next = std::min(at + step, t1);
    if (!(next > at)) return std::nullopt;  // at the end, or a step too small to move
    at = next;
  }
}

}  // namespace hv::engine
