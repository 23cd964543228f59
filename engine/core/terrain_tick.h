#pragma once
// Layer 3 of the engine: the terrain's tick, which reaches past the terrain
// into the rest of the world (entities, camera, physics, the error list).

#include "engine/terrain/terrain.h"

namespace hv::engine {

class Engine;

// Once per tick wherever the world advances, on the thread that owns the
// engine: the build driver, then the terrain's messages published and the
// physics world's ground brought in step with the heights.
void update_terrain(Engine& engine, bool paused);
// The driver: takes a finished build, grounds queued entities, follows
// edits, places the camera once, keeps the drawn tiles and the water.
// Never touches physics.
void drive_terrain_build(Terrain& terrain, Engine& engine, StreamTiming& timing);

}  // namespace hv::engine
