/*
 * Reads the ground's height and slope and finds where a ray first goes under it. Heights come from
 * read_ground_height, which falls back from detail to the coarse grid point by point. march_ground
 * clips the ray to the ground's box, walks it until a point is under the surface, then bisects the
 * last step. One DetailReader serves a whole march or normal, so successive reads can reuse its
 * tile.
 */
#include "engine/physics/ground_march.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/physics/detail_tiles.h"
#include "engine/physics/heightfield.h"

namespace hv::engine {
namespace {

// The part [entry, exit] of [0, reach] inside the box, by slabs; none when
// the ray misses it.
std::optional<std::pair<float, float>> clip_ray_to_box(Vec3 o, Vec3 d, float reach, Vec3 lo, Vec3 hi) {
  float entry = 0, exit = reach;
  const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    // A ray almost parallel to this pair of faces is not divided by its tiny component; it only
    // has to start between them.
    if (std::abs(ds[a]) < 1e-9f) {
      if (os[a] < los[a] || os[a] > his[a]) return std::nullopt;
      continue;
    }
    const float t1 = (los[a] - os[a]) / ds[a], t2 = (his[a] - os[a]) / ds[a];
    // Each axis can only narrow the span. From y = 10 straight down to a box from 0 to 4, t1 = 10
    // and t2 = 6, so entry becomes 6 and exit at most 10.
    entry = std::max(entry, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  if (!(entry <= exit)) return std::nullopt;
  return std::pair{entry, exit};
}

// The ground's height above the base, as ground_local_height reads it.
float read_ground_height(const HeightGrid& grid, DetailReader& detail, float x, float z) {
  // A reader may hold a null set, and sample would dereference it, so this test must come first.
  if (detail.tiles())
    if (const std::optional<float> fine = detail.sample(x, z)) return *fine;
  return sample_height(grid, x, z);
}

}  // namespace

float ground_local_height(const HeightGrid& grid, const DetailTiles* detail, float x, float z) {
  DetailReader reader(detail);
  return read_ground_height(grid, reader, x, z);
}

Vec3 ground_normal(const HeightGrid& grid, float x, float z, DetailReader& detail) {
  const float d = detail.tiles() && detail.tile_at(x, z) ? detail.tiles()->spacing : grid.spacing;
  const float right = read_ground_height(grid, detail, x + d, z);
  const float left = read_ground_height(grid, detail, x - d, z);
  const float front = read_ground_height(grid, detail, x, z + d);
  const float back = read_ground_height(grid, detail, x, z - d);
  // The height differences span 2 * d, which is why y is 2 * d. With d = 1, right = 3, left = 1
  // and no slope in z, (-2, 2, 0) normalizes to a 45 degree tilt.
  return normalize(Vec3{-(right - left), 2 * d, -(front - back)});
}

Vec3 ground_normal(const HeightGrid& grid, float x, float z, const DetailTiles* detail) {
  DetailReader reader(detail);
  return ground_normal(grid, x, z, reader);
}

std::optional<float> march_ground(const GroundView& g, Vec3 origin, Vec3 dir, float reach) {
  if (!g.grid || g.grid->samples < 2 || !(g.grid->spacing > 0) || !std::isfinite(g.grid->spacing))
    return std::nullopt;
  const float half = static_cast<float>(g.grid->samples - 1) * g.grid->spacing / 2;
  // The height range is relative to the base, while the ray is not, so the base is added to both y
  // limits.
  const auto span = clip_ray_to_box(origin, dir, reach, {-half, g.lowest + g.base, -half},
                                    {half, g.highest + g.base, half});
  if (!span) return std::nullopt;
  const auto [entry, exit] = *span;
  DetailReader detail(g.detail);
  auto under = [&](float t) {
    const Vec3 p = origin + dir * t;
    return p.y - (g.base + read_ground_height(*g.grid, detail, p.x, p.z)) <= 0;
  };
  if (under(entry)) return entry;
  float previous = entry;
  for (float t = entry; t < exit;) {
    const Vec3 p = origin + dir * t;
    const float d = g.detail && detail.tile_at(p.x, p.z) ? g.detail->spacing : g.grid->spacing;
    const float next = std::min(t + 0.5f * d, exit);
    // At a large t the sum can round back to t: 16777216 + 0.5 is 16777216 in a float. Without
    // this exit the loop would never end.
    if (!(next > t)) return std::nullopt;  // a step too small to move
    previous = t;
    t = next;
    if (!under(t)) continue;
    // The bisection keeps above over the ground and below at or under it, so the returned distance
    // is one that passed the under test.
    float above = previous, below = t;
    for (int i = 0; i < 24; ++i) {
      const float mid = (above + below) / 2;
      if (under(mid))
        below = mid;
      else
        above = mid;
    }
    return below;
  }
  return std::nullopt;
}

}  // namespace hv::engine
