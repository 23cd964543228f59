/*
 * Casts one ray against the physics colliders and the built ground and returns the nearer hit. The
 * direction is normalised first, so both distances are in the same unit and can be compared. For
 * the ground, the ray is first cut to the box around the land, and only that span is marched.
 */
#include "engine/terrain/terrain_ray.h"

#include <cmath>

#include "engine/physics/heightfield.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {
namespace {

// The part [entry, exit] of [0, reach] inside the box, by slabs; none when
// the ray misses it.
std::optional<std::pair<float, float>> clip_to_box(Vec3 o, Vec3 d, float reach, Vec3 lo, Vec3 hi) {
  float entry = 0, exit = reach;
  const float os[3] = {o.x, o.y, o.z}, ds[3] = {d.x, d.y, d.z};
  const float los[3] = {lo.x, lo.y, lo.z}, his[3] = {hi.x, hi.y, hi.z};
  for (int a = 0; a < 3; ++a) {
    // A ray parallel to this slab would divide by almost zero. It either misses outright or leaves
    // the span as it is.
    if (std::abs(ds[a]) < 1e-9f) {
      if (os[a] < los[a] || os[a] > his[a]) return std::nullopt;
      continue;
    }
    // With origin 10, direction -1 and a slab from 0 to 4, t1 is 10 and t2 is 6, so min and max
    // sort them into entry 6 and exit 10.
    const float t1 = (los[a] - os[a]) / ds[a], t2 = (his[a] - os[a]) / ds[a];
    entry = std::max(entry, std::min(t1, t2));
    exit = std::min(exit, std::max(t1, t2));
  }
  if (!(entry <= exit)) return std::nullopt;
  return std::pair{entry, exit};
}

std::optional<RayHit> ground_hit(const Terrain& t, Vec3 o, Vec3 d, float reach) {
  const HeightGrid* grid = built_heights(t);
  if (!grid) return std::nullopt;
  const float half = half_extent(*grid);
  const std::array<float, 2> range = terrain_height_range(t);
  const float base = t.desc->base;
  // The height range is relative to the base, while the ray is in world coordinates.
  const auto span = clip_to_box(o, d, reach, {-half, range[0] + base, -half}, {half, range[1] + base, half});
  if (!span) return std::nullopt;
  const std::optional<float> at = march_to_ground(t, o, d, span->first, span->second, 24);
  if (!at) return std::nullopt;
  RayHit hit;
  hit.distance = *at;
  hit.point = o + d * *at;
  hit.normal = ground_normal(*grid, hit.point.x, hit.point.z);
  hit.terrain = true;
  return hit;
}

}  // namespace

std::optional<RayHit> raycast_world(const PhysicsWorld& physics, const Terrain& terrain, Vec3 origin,
                                    Vec3 direction, float max_distance, std::optional<EntityId> exclude,
                                    bool static_only) {
  const float len = length(direction);
  const float inv = 1.0f / len;
  // The reciprocal is tested too: a tiny length can make it infinite and a huge one zero or
  // subnormal, and neither gives a unit direction.
  if (!(len > 0) || !std::isnormal(inv)) return std::nullopt;
  // One sum checks all three coordinates, since an infinity or NaN in any of them keeps the sum
  // from being finite.
  if (!(max_distance > 0) || !std::isfinite(origin.x + origin.y + origin.z)) return std::nullopt;
  const Vec3 dir = direction * inv;
  std::optional<RayHit> hit = cast_ray(physics, origin, dir, max_distance, exclude, static_only);
  // As far as the colliders' query reaches.
  const float reach = std::isfinite(max_distance) ? max_distance : 1e7f;
  std::optional<RayHit> ground = ground_hit(terrain, origin, dir, reach);
  if (ground && (!hit || ground->distance < hit->distance)) return ground;
  return hit;
}

}  // namespace hv::engine
