/*
 * Answers the navigation grid's height and clearance questions with queries on the physics world.
 */
#include "engine/nav/physics_probe.h"

#include "engine/physics/world_queries.h"

namespace hv::engine {

std::optional<NavProbe::DownHit> PhysicsNavProbe::ray_down(float x, float y, float z, float max_distance) const {
  const std::optional<RayHit> hit = cast_ray(world_, {x, y, z}, {0, -1, 0}, max_distance, std::nullopt, true);
  if (!hit) return std::nullopt;
  // A hit at practically no distance counts as starting inside a collider, which build_tile
  // refuses as ground.
  return DownHit{hit->point.y, hit->normal.y, hit->distance <= 0.0001f};
}

bool PhysicsNavProbe::clearance_free(Vec3 centre, float radius, float half_length) const {
  return capsule_clear_of_fixed(world_, centre, radius, half_length);
}

}  // namespace hv::engine
