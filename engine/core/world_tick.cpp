#include "engine/core/world_tick.h"

#include <chrono>

#include "engine/core/engine.h"
#include "engine/physics/physics_step.h"

namespace hv::engine {

namespace {
float ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<float, std::milli>(std::chrono::steady_clock::now() - start).count();
}
}  // namespace

TickTimes tick_world(Engine& engine) {
  TickTimes times;
  engine.world_stepped = false;
  // Events that commands and scripts added since the last tick reach the log
  // before the lists are emptied for this one.
  engine.event_log.collect(engine.tick_events, engine.tick);
  engine.tick_events = {};
  engine.event_log.cursors = {};

  const auto physics_start = std::chrono::steady_clock::now();
  if (!engine.terrain.pending()) {
    step_physics(engine.physics, engine.entities, engine.mesh_shapes, engine.seconds_per_tick);
    // Navigation takes the changed static geometry; until it exists the
    // record is only emptied, so that it does not grow without bound.
    engine.physics.changed_regions.clear();
    engine.physics.all_changed = false;
  }
  times.physics_ms = ms_since(physics_start);

  const auto animation_start = std::chrono::steady_clock::now();
  engine.event_log.collect(engine.tick_events, engine.tick);
  times.animation_ms = ms_since(animation_start);
  return times;
}

}  // namespace hv::engine
