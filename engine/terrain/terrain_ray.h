#pragma once
// The world ray cast: the physics colliders, then the ray marched against
// the exact ground of the built land instead of its coarse shapes. Used by
// the look and raycast commands and by scripts.

#include <optional>

#include "engine/math/vec.h"
#include "engine/physics/world_queries.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

class PhysicsWorld;
struct Terrain;

// The nearest hit up to `max_distance`: sensors never count, `exclude`
// leaves out that entity's body and `static_only` moving bodies. On equal
// distances a collider wins over the ground. A direction that cannot be
// normalised finds nothing.
std::optional<RayHit> raycast_world(const PhysicsWorld& physics, const Terrain& terrain, Vec3 origin,
                                    Vec3 direction, float max_distance, std::optional<EntityId> exclude,
                                    bool static_only);

}  // namespace hv::engine
