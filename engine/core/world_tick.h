#pragma once
// Layer 3 of the engine: the world tick, which runs the world's systems in order.
//
// One fixed step of the world on the thread that owns the engine: the event
// lists of the tick, then the physics (unless the world waits for its
// terrain), then the events of the step into the event log. Sky, stats,
// particles, AI, navigation, motion and animation join this order as they
// are built.

namespace hv::engine {

class Engine;

// Milliseconds of each phase.
struct TickTimes {
  float physics_ms = 0;
  float ai_ms = 0;
  float nav_ms = 0;
  float animation_ms = 0;
};

TickTimes tick_world(Engine& engine);

}  // namespace hv::engine
