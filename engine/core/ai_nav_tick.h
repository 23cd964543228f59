#pragma once
// The world tick's AI and navigation phases, in the order the tick calls
// them after physics.

#include <vector>

#include "engine/physics/physics_world.h"

namespace hv::engine {

class Engine;

// The static geometry that changed in this tick's physics step, taken out
// of the physics world for the navigation phase.
struct StaticChanges {
  std::vector<Aabb> boxes;
  bool everything = false;
};
StaticChanges take_static_changes(Engine& engine);

// The AI tick, with the AI part moved out of the engine while it runs; its
// events join the tick's AI events.
void step_ai(Engine& engine);
// Tiles under changed geometry dropped, agents stepped and written back,
// queued tiles built with what is left of the budget.
void step_navigation(Engine& engine, const StaticChanges& changes);

}  // namespace hv::engine
