#pragma once
// The physics world's copy of the terrain's ground: one fixed body at the
// base carrying the coarse heights' collider and one collider per loaded
// detail tile, with the coarse cells under fully loaded tiles taken out of
// collision. Brought in step with the terrain once per tick.

#include <cstdint>

#include "engine/physics/physics_world.h"

namespace hv::engine {

struct Terrain;

// The friction of the ground's colliders.
inline constexpr float kTerrainFriction = 0.8f;

// When the terrain's generation moved on: the old body and all its
// colliders go and, with heights, a new body and coarse collider come, the
// height range worked out on the global pool. When the loaded detail tile
// set is another one than physics holds: colliders of tiles that left go,
// those of new tiles come, the coarse cells under them follow and the
// changed areas are noted for the physics step.
void sync_terrain_physics(PhysicsWorld& world, Terrain& terrain);

}  // namespace hv::engine
