#pragma once
// Layer 3 of the engine: the terrain's passes that turn built land into
// world state on the simulation thread: the drawn tiles (a quadtree chosen
// by distance from the camera) and the water (the plane that follows the
// camera, river ribbons and lake discs).

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "engine/math/vec.h"
#include "engine/mesh/mesh.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {

class Engine;

// A terrain-made entity: into the world under `name` and into the
// terrain-made set.
EntityId add_terrain_entity(Terrain& terrain, Engine& engine, std::string name, const EntityRecord& record);

// Puts a rebuilt mesh into slot `index` of the engine's mesh list; a slot
// past the list's end changes nothing.
void replace_terrain_mesh(Engine& engine, uint32_t index, std::shared_ptr<const MeshShape> shape, Mesh mesh);

// Drops every tile that touches the pending dirty rectangle, so the next
// selection builds them again.
void invalidate_dirty_tiles(Terrain& terrain, Engine& engine);
// The tick's start and the milliseconds from it that chunk and scatter
// building may take.
using TerrainBudget = std::pair<std::chrono::steady_clock::time_point, float>;

// Chooses the tiles the camera wants, builds the missing ones in parallel
// (all at once without a budget; with one, one tile per worker thread per
// batch until the budget is spent), and removes the stale ones no unbuilt
// tile still needs.
void update_terrain_tiles(Terrain& terrain, Engine& engine, Vec3 camera, std::optional<TerrainBudget> budget);

// The plane at the water level, moved in 64 m steps with the camera.
void place_water_plane(Terrain& terrain, Engine& engine, Vec3 camera);
// River ribbons and lake discs made again for the current heights.
void rebuild_rivers_and_lakes(Terrain& terrain, Engine& engine);

// The meshes of one river and one lake, as the water pass builds them.
Mesh river_mesh(const RiverWater& river);
Mesh lake_mesh(const LakeWater& lake);

}  // namespace hv::engine
