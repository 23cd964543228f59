/*
 * Answers the cells command in three stages: every cell argument is parsed, then the actions
 * change the streaming state, then a status object is built from what they left. Forcing a cell in
 * or out edits just two sets of requests, while a reset goes through remove_cell and acts at once
 * on entities and queues. A changed cell file takes another path: a cell with state is marked as
 * waiting for a reset, and remove_cell is what lifts that mark.
 */
#include "play/cells/cells_command.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>

#include "engine/core/engine.h"
#include "play/cells/cell_apply.h"
#include "play/cells/cell_geometry.h"
#include "play/cells/cell_key.h"
#include "play/scene/cell_grouping.h"

namespace hv::play {

namespace {

// A whole number as JSON writes it (no fraction, no exponent), within 64 bits.
std::optional<int64_t> signed_whole_number(const json::Value& v) {
  if (v.kind() == json::Kind::NegInt) return v.number().i;
  // Non-negative numbers are held unsigned, so they are compared with the int64 maximum first; the
  // cast would turn 2^63 into a negative number.
  if (v.kind() == json::Kind::PosInt && v.number().u <= uint64_t(std::numeric_limits<int64_t>::max()))
    return static_cast<int64_t>(v.number().u);
  return std::nullopt;
}

// Tested on the 64-bit value before narrowing: 2147483648 is refused here, where a cast would give
// -2147483648.
bool fits_32(int64_t v) { return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max(); }

// A 32-bit float widened; null when it is not finite.
json::Value float_value(float v) { return std::isfinite(v) ? json::Value(v) : json::Value(nullptr); }

json::Value cell_value(CellKey c) { return json::Value::array({json::Value(c.x), json::Value(c.z)}); }

template <class Cells>
json::Value cell_list(const Cells& cells) {
  json::Value out = json::Value::array();
  for (CellKey c : cells) out.push_back(cell_value(c));
  return out;
}

json::Value status(const CellStreaming& cells, const engine::Engine& engine) {
  json::Value out = json::Value::object();
  // Without settings there is no cell size to place the camera with, so the answer ends at
  // enabled: false.
  if (!cells.settings) {
    out.set("enabled", false);
    return out;
  }
  const CellsDesc& s = *cells.settings;
  json::Value settings = json::Value::object();
  settings.set("size", float_value(s.size));
  settings.set("load", float_value(s.load));
  settings.set("unload", float_value(s.unload));
  settings.set("budget_ms", float_value(s.budget_ms));
  settings.set("dir", s.dir);

  json::Value loaded = json::Value::array();
  for (CellKey c : cells.loaded) {
    // Being in the set is not enough: a cell that is_loaded denies is left out of the list.
    if (cells.is_loaded(c)) loaded.push_back(cell_value(c));
  }
  json::Value loading = json::Value::array();
  // Counts entities, not cells: two queued cells with 30 and 12 entities give 42. The removals
  // below are counted the same way.
  uint64_t queued_spawns = 0;
  for (const PendingSpawn& p : cells.spawn_queue) {
    loading.push_back(cell_value(p.cell));
    queued_spawns += p.entities.size();
  }
  json::Value unloading = json::Value::array();
  uint64_t queued_removals = 0;
  for (const PendingRemoval& r : cells.removal_queue) {
    unloading.push_back(cell_value(r.cell));
    queued_removals += r.ids.size();
  }
  std::set<CellKey> kept;
  for (const auto& [c, k] : cells.kept) kept.insert(c);

  // A scene that has settings but was stopped also answers enabled: false, yet with the full state
  // beside it.
  out.set("enabled", !cells.stopped);
  out.set("settings", std::move(settings));
  out.set("camera_cell", cell_value(cell_of(engine.camera.position.x, engine.camera.position.z, s.size)));
  out.set("loaded", std::move(loaded));
  out.set("loading", std::move(loading));
  out.set("unloading", std::move(unloading));
  out.set("kept", cell_list(kept));
  out.set("forced_in", cell_list(cells.forced_in));
  out.set("forced_out", cell_list(cells.forced_out));
  out.set("waiting_for_reset", cell_list(cells.waiting_for_reset));
  out.set("pending_reads", uint64_t{cells.pending_reads.size()});
  out.set("queued_spawns", queued_spawns);
  out.set("queued_removals", queued_removals);
  out.set("last_apply_ms", float_value(cells.last_apply_ms));
  out.set("last_apply_units", cells.last_apply_units);
  out.set("worst_apply_ms", float_value(cells.worst_apply_ms));
  out.set("ticks_over_budget", cells.ticks_over_budget);
  return out;
}

}  // namespace

// The two layers keep a bad value (an error) apart from no value (an empty optional), so callers
// check the Result before they look inside.
Result<std::optional<CellKey>> read_cell_arg(const json::Value& args, std::string_view key) {
  const json::Value* v = args.is_object() ? args.find(key) : nullptr;
  if (!v || v->is_null()) return std::optional<CellKey>();
  const std::string name = "\"" + std::string(key) + "\"";
  if (!v->is_array() || v->size() != 2) return fail(name + " must be [x, z]");
  const std::optional<int64_t> x = signed_whole_number((*v)[0]);
  const std::optional<int64_t> z = signed_whole_number((*v)[1]);
  // Checked before the 32-bit range, so [1.5, 0] and [3000000000, 0] get different messages.
  if (!x || !z) return fail(name + " must be two whole numbers [x, z]");
  if (!fits_32(*x) || !fits_32(*z)) return fail(name + " is out of range");
  return std::optional<CellKey>(CellKey{static_cast<int32_t>(*x), static_cast<int32_t>(*z)});
}

Result<json::Value> cells_command(CellStreaming& cells, SceneHost& host, engine::Engine& engine,
                                  const json::Value& args) {
  Result<std::optional<CellKey>> load = read_cell_arg(args, "load");
  if (!load) return std::unexpected(std::move(load.error()));
  Result<std::optional<CellKey>> unload = read_cell_arg(args, "unload");
  if (!unload) return std::unexpected(std::move(unload.error()));
  Result<std::optional<CellKey>> reset = read_cell_arg(args, "reset");
  if (!reset) return std::unexpected(std::move(reset.error()));

  // A call without actions passes even when streaming is not active, so the status can still be
  // asked for.
  if ((*load || *unload || *reset) && !cells.active())
    return fail("the scene has no \"cells\" setting, or `clear` stopped it");
  // Each action takes the cell out of the opposite set, so it never stays in both. If load and
  // unload name the same cell, unload runs second and the cell ends in forced_out.
  if (*load) {
    cells.forced_out.erase(**load);
    cells.forced_in.insert(**load);
  }
  if (*unload) {
    cells.forced_in.erase(**unload);
    cells.forced_out.insert(**unload);
  }
  if (*reset) remove_cell(cells, host, engine, **reset);
  return status(cells, engine);
}

bool remove_cell(CellStreaming& cells, SceneHost& host, engine::Engine& engine, CellKey cell) {
  // With no settings there is no size to read, so 1 stands in to give the grouping a number.
  const float size = cells.settings ? cells.settings->size : 1.0f;
  auto groups = entities_by_cell(cells, engine, size);
  if (auto it = groups.find(cell); it != groups.end()) {
    for (engine::EntityId id : it->second) remove_streamed_entity(cells, host, engine, id);
  }
  // Queued work for the cell goes too; a spawn left in the queue would bring back entities from
  // the old data after the reset.
  std::erase_if(cells.spawn_queue, [&](const PendingSpawn& s) { return s.cell == cell; });
  std::erase_if(cells.removal_queue, [&](const PendingRemoval& r) { return r.cell == cell; });
  cells.loaded.erase(cell);
  cells.kept.erase(cell);
  return cells.waiting_for_reset.erase(cell) > 0;
}

// The mark is a set entry, so a second change to the file adds nothing to the state but returns
// the message again.
std::optional<std::string> hold_changed_cell(CellStreaming& cells, CellKey cell, std::string_view path) {
  if (!cells.loaded.contains(cell) && !cells.kept.contains(cell)) return std::nullopt;
  cells.waiting_for_reset.insert(cell);
  const std::string key = cell_key_text(cell);
  return std::string(path) + ": changed while cell " + key +
         " has state; the game keeps its state until you run the cells command with reset [" +
         std::to_string(cell.x) + ", " + std::to_string(cell.z) + "]";
}

}  // namespace hv::play
