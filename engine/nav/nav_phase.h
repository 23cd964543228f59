#pragma once
// The navigation phase of the world tick: drop the tiles under changed
// static geometry, step every agent (on the worker pool above 255 agents,
// searches and tile building always on the calling thread) with a fair
// share of the planning budget, write the agents' transforms to their
// entities, then build queued tiles with what is left of the build budget.

#include <span>
#include <vector>

#include "engine/events/event_log.h"
#include "engine/nav/nav_grid.h"

namespace hv::engine {

class EntityTable;

inline constexpr size_t kSerialAgentLimit = 255;

void run_nav_phase(NavGrid& grid, EntityTable& entities, const NavProbe& probe, std::span<const Aabb> changed,
                   bool everything, float dt, std::vector<NavEvent>& events);

}  // namespace hv::engine
