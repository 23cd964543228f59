#pragma once
// Layer 3 of the engine: the terrain's passes that follow the camera with
// copies of things: scatter rules and points sets placed in 32 m cells
// near it (as entities, or as instanced batches for the renderer), and the
// scene's own entities parked beyond the streaming radius and brought back.

#include <chrono>
#include <optional>

#include "engine/math/vec.h"
#include "engine/terrain/terrain.h"

namespace hv::engine {

class Engine;

// Non-instanced scatter creates about this many entities a tick at most.
inline constexpr uint32_t kScatterEntitiesPerTick = 512;

// The scatter pass, when the camera entered a new cell or cells were
// cleared. With `deadline` (the tick's start and its terrain budget in
// milliseconds) it stops between batches once the budget is spent.
void stream_scatter(Terrain& terrain, Engine& engine, const TerrainDesc& desc, Vec3 camera,
                    std::optional<std::pair<std::chrono::steady_clock::time_point, float>> deadline);
// The point pass, likewise, for the points sets of the build.
void stream_points(Terrain& terrain, Engine& engine, const TerrainDesc& desc, Vec3 camera);

// Removes every scatter, point and instanced cell meeting the rectangle
// (cells that only touch it too), their entities with them, and makes the
// next passes place those cells again.
void refresh_terrain_cells(Terrain& terrain, Engine& engine, WorldRect rect);

// The parking pass of a playing tick, every quarter second (at once again
// when moves were deferred); sets the three streaming counters when it ran.
void run_parking_pass(Terrain& terrain, Engine& engine, float tick_seconds);

}  // namespace hv::engine
