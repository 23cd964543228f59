#pragma once
// Applying cells within the tick's time budget: one entity removed or
// spawned per unit, removals first, until the budget is spent; the rest
// waits in the queues for the next ticks.

#include <chrono>
#include <functional>

#include "engine/world/entity_record.h"
#include "play/scene/cell_streaming.h"
#include "play/scene/scene_host.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The monotonic clock the budget is measured with; read once per unit.
using CellClock = std::function<std::chrono::steady_clock::time_point()>;

// Runs units while less than `budget_ms` has passed (tested before each
// unit, so 0 or less runs none) and sets the timing counters.
void apply_within_budget(CellStreaming& cells, SceneHost& host, engine::Engine& engine, float budget_ms,
                         const CellClock& clock);

// Files the finished records at the fronts of both queues: a removal's
// captures into `kept`, a spawn's loaded event.
void finish_cell_records(CellStreaming& cells);

// Takes a live entity out of the world with what the game keeps beside it
// (script binding, prefab link, variable table) and out of `cell_entities`.
void remove_streamed_entity(CellStreaming& cells, SceneHost& host, engine::Engine& engine, engine::EntityId id);

}  // namespace hv::play
