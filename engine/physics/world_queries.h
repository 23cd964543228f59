#pragma once
// Questions other systems ask the physics world without changing it: the
// world ray cast (sight, probes, commands) and whether a vertical capsule
// meets fixed geometry (the navigation grid's clearance test).

#include <optional>

#include "engine/math/vec.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

class PhysicsWorld;

struct RayHit {
  std::optional<EntityId> entity;  // the entity whose collider was hit
  Vec3 point;                      // origin + direction * distance
  Vec3 normal;                     // unit length
  float distance = 0;              // along the normalised direction
  bool terrain = false;            // the terrain's ground was hit
};

// The nearest hit along the ray up to `max_distance`. Sensors never count;
// `exclude` leaves out that entity's body; `static_only` leaves out dynamic
// and kinematic bodies, so only fixed colliders and the terrain remain. The
// terrain's colliders are left out of the query: the ray is marched against
// the exact ground that physics holds instead, and a collider at the same
// distance wins over it. A direction that cannot be normalised hits nothing.
std::optional<RayHit> cast_ray(const PhysicsWorld& world, Vec3 origin, Vec3 direction, float max_distance,
                               std::optional<EntityId> exclude, bool static_only);

// True when the capsule whose axis runs vertically from centre - half_length
// to centre + half_length with `radius` meets no fixed, non-sensor collider.
bool capsule_clear_of_fixed(const PhysicsWorld& world, Vec3 centre, float radius, float half_length);

}  // namespace hv::engine
