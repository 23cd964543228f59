/*
 * Drains two queues one entity at a time while the clock allows, turning live entities into kept
 * descriptions and queued descriptions into live entities. A unit takes from the front record, and
 * filing pops records whose list has run empty, so filing must run before a unit looks at the
 * fronts. Spawns wait until no removal is left.
 */
#include "play/cells/cell_apply.h"

#include "engine/core/engine.h"
#include "engine/terrain/terrain.h"
#include "play/scene/apply_scene.h"

namespace hv::play {

namespace {

float millis_since(std::chrono::steady_clock::time_point start, const CellClock& clock) {
  // Counting nanoseconds keeps the fraction: 1,250,000 ns becomes 1.25 ms.
  const auto passed = std::chrono::duration_cast<std::chrono::nanoseconds>(clock() - start).count();
  return static_cast<float>(static_cast<double>(passed) / 1e6);
}

// One entity of the front removal record: captured, then removed. An id
// that left the world meanwhile is passed over.
void removal_unit(CellStreaming& cells, SceneHost& host, engine::Engine& engine) {
  PendingRemoval& record = cells.removal_queue.front();
  const engine::EntityId id = record.ids.front();
  record.ids.pop_front();
  if (!engine.entities.get(id)) {
    cells.cell_entities.erase(id);
    return;
  }
  // The order matters: the removal takes the entity out of the world and drops its script, which
  // would leave nothing to describe.
  record.captured.push_back(host.capture_entity_desc(engine, id));
  remove_streamed_entity(cells, host, engine, id);
}

// One description of the front spawn record.
void spawn_unit(CellStreaming& cells, SceneHost& host, engine::Engine& engine) {
  PendingSpawn& record = cells.spawn_queue.front();
  // Moved out before the pop destroys the entry. The description is spent even if the spawn fails,
  // so a failure is reported once and not retried.
  const auto [index, desc] = std::move(record.entities.front());
  record.entities.pop_front();
  Result<engine::EntityId> id = host.spawn_scene_entity(engine, desc);
  if (!id) {
    host.report_error(record.label + ": " + scene_entity_label(index, desc.name) + ": " + id.error().message);
    return;
  }
  if (record.fresh) {
    if (desc.ground.value_or(false) && engine.terrain.desc) engine.terrain.ground_when_built(*id);
  } else {
    // Back from kept state: its start ran when it first came.
    host.mark_script_started(*id);
  }
  cells.cell_entities.insert(*id);
}

}  // namespace

void remove_streamed_entity(CellStreaming& cells, SceneHost& host, engine::Engine& engine, engine::EntityId id) {
  engine.entities.swap_remove(id);
  host.forget_entity_script(id);
  cells.cell_entities.erase(id);
}

void finish_cell_records(CellStreaming& cells) {
  while (!cells.removal_queue.empty() && cells.removal_queue.front().ids.empty()) {
    PendingRemoval record = std::move(cells.removal_queue.front());
    cells.removal_queue.pop_front();
    const uint64_t count = record.captured.size();
    // The cell may already have kept state, for instance from wanderers swept out of a cell that
    // never loaded; then the captures are appended. from_file, once true, stays true, because it
    // tells load() that the kept state is the whole cell and the file need not be read.
    auto [it, made] = cells.kept.try_emplace(record.cell);
    Kept& kept = it->second;
    if (made) {
      kept.entities = std::move(record.captured);
      kept.from_file = record.was_loaded;
    } else {
      for (engine::EntityDesc& d : record.captured) kept.entities.push_back(std::move(d));
      kept.from_file = kept.from_file || record.was_loaded;
    }
    // Removing nothing makes no event, yet the kept entry above is still made: it lets an empty
    // cell that was loaded come back without a read.
    if (count > 0) cells.events.push_back(CellEvent{record.cell, count, false});
  }
  while (!cells.spawn_queue.empty() && cells.spawn_queue.front().entities.empty()) {
    const PendingSpawn& record = cells.spawn_queue.front();
    // record refers into the queue, so the event is made before the pop.
    if (record.total > 0) cells.events.push_back(CellEvent{record.cell, record.total, true});
    cells.spawn_queue.pop_front();
  }
}

void apply_within_budget(CellStreaming& cells, SceneHost& host, engine::Engine& engine, float budget_ms,
                         const CellClock& clock) {
  const auto start = clock();
  uint32_t units = 0;
  for (;;) {
    finish_cell_records(cells);
    // A unit is never interrupted, so the last one can overrun: with a budget of 2 ms, a unit
    // begun at 1.9 that takes 0.5 ends at 2.4, and the tick counts as over budget.
    if (millis_since(start, clock) >= budget_ms) break;
    if (!cells.removal_queue.empty() && !cells.removal_queue.front().ids.empty()) {
      removal_unit(cells, host, engine);
    } else if (!cells.spawn_queue.empty() && !cells.spawn_queue.front().entities.empty()) {
      spawn_unit(cells, host, engine);
    } else {
      break;
    }
    ++units;
  }
  finish_cell_records(cells);
  cells.last_apply_units = units;
  cells.last_apply_ms = millis_since(start, clock);
  cells.worst_apply_ms = std::max(cells.worst_apply_ms, cells.last_apply_ms);
  if (cells.last_apply_ms > budget_ms) ++cells.ticks_over_budget;
}

}  // namespace hv::play
