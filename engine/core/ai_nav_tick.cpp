/*
 * Runs the AI and navigation phases on the engine's parts, each with a physics probe made for that
 * one call. Static changes are first taken out of physics, then handed to the navigation step.
 */
#include "engine/core/ai_nav_tick.h"

#include <cmath>
#include <utility>

#include "engine/ai/ai_tick.h"
#include "engine/core/engine.h"
#include "engine/nav/nav_phase.h"
#include "engine/nav/physics_probe.h"

namespace hv::engine {
namespace {

// A zero, negative, NaN or infinite tick length becomes a step of 0.
float tick_step(const Engine& e) {
  const float dt = e.seconds_per_tick;
  return dt > 0 && std::isfinite(dt) ? dt : 0.0f;
}

}  // namespace

StaticChanges take_static_changes(Engine& engine) {
  StaticChanges out;
  // Taking the list and the flag also resets them, so the next call returns only later changes.
  out.boxes = std::exchange(engine.physics.changed_regions, {});
  out.everything = std::exchange(engine.physics.all_changed, false);
  return out;
}

void step_ai(Engine& e) {
  // Both phases lower their budgets to a quarter of the real tick period.
  e.nav.tick_period_ms = e.planning_cap_ms;
  // Without running AIs the per-tick state is still reset, so no old rays or tag grids remain.
  if (e.ai.states.empty()) {
    e.ai.rays_left = kSightRaysPerTick;
    e.ai.rays_used = 0;
    e.ai.tag_grids.clear();
    return;
  }
  // Until the move back, e.ai is an empty runtime, and whatever is written to it meanwhile is
  // overwritten.
  AiRuntime ai = std::exchange(e.ai, AiRuntime{});
  PhysicsNavProbe probe(e.physics);
  AiWorld world{.entities = e.entities,
                .physics = e.physics,
                .nav = e.nav,
                .probe = probe,
                .player = e.camera.position,
                .dt = tick_step(e),
                .events = e.tick_events.ai,
                .effects = &e.effects,
                .particles = &e.particles,
                .audio = &e.audio,
                .sound_attachments = &e.sound_attachments};
  run_ai_tick(ai, world);
  e.ai = std::move(ai);
}

void step_navigation(Engine& e, const StaticChanges& changes) {
  e.nav.tick_period_ms = e.planning_cap_ms;
  PhysicsNavProbe probe(e.physics);
  run_nav_phase(e.nav, e.entities, probe, changes.boxes, changes.everything, tick_step(e), e.tick_events.nav);
}

}  // namespace hv::engine
