#include "play/cells/cell_update.h"

#include <algorithm>
#include <cmath>
#include <tuple>
#include <vector>

#include "engine/core/engine.h"
#include "platform/fs/inside.h"
#include "play/cells/cell_geometry.h"
#include "play/cells/cell_key.h"
#include "play/scene/apply_scene.h"
#include "play/scene/cell_grouping.h"

namespace hv::play {

namespace {

using Grouping = std::unordered_map<CellKey, std::vector<engine::EntityId>, CellKeyHash>;

struct Chooser {
  CellStreaming& cells;
  SceneHost& host;
  engine::Engine& engine;
  const CellsDesc& settings;
  const CellStreamingHooks& hooks;
  std::string dir;  // normalized
  float px = 0, pz = 0;

  float distance(CellKey c) const { return cell_distance(c, px, pz, settings.size); }
  bool removing(CellKey c) const {
    return std::any_of(cells.removal_queue.begin(), cells.removal_queue.end(),
                       [&](const PendingRemoval& r) { return r.cell == c; });
  }
  bool beyond_unload(CellKey c) const { return distance(c) > settings.unload && !cells.forced_in.contains(c); }

  // Every result waiting, in arrival order.
  void take_results() {
    if (!cells.reader) return;
    while (std::optional<CellResult> result = cells.reader->try_recv()) {
      const CellKey cell = result->cell;
      cells.pending_reads.erase(cell);
      for (const std::string& error : result->errors) host.report_error(error);
      // Out of range by now: the cell stays not loaded.
      if (beyond_unload(cell)) continue;
      std::deque<std::pair<uint64_t, engine::EntityDesc>> queue(std::make_move_iterator(result->entities.begin()),
                                                                std::make_move_iterator(result->entities.end()));
      bool had_kept = false;
      if (auto it = cells.kept.find(cell); it != cells.kept.end()) {
        had_kept = true;
        uint64_t index = result->entities.size();
        for (engine::EntityDesc& d : it->second.entities) queue.emplace_back(index++, std::move(d));
        cells.kept.erase(it);
      }
      cells.loaded.insert(cell);
      const uint64_t total = queue.size();
      cells.spawn_queue.push_back(
          PendingSpawn{cell_file_label(dir, cell), std::move(queue), cell, total, !had_kept && result->existed});
    }
  }

  // Cells beyond the unload distance, or forced out, start unloading.
  void unload() {
    std::set<CellKey> leaving;
    for (CellKey c : cells.loaded) {
      if (beyond_unload(c)) leaving.insert(c);
    }
    for (CellKey c : cells.forced_out) {
      if (cells.loaded.contains(c)) leaving.insert(c);
    }
    // Grouping passes over every entity: only when something leaves, or
    // every 10 ticks to catch entities that wandered beyond the unload
    // distance, into cells that may never have loaded.
    const bool sweep = cells.ticks % 10 == 1;
    Grouping groups;
    if (!leaving.empty() || sweep) groups = entities_by_cell(cells, engine, settings.size);
    if (sweep) {
      for (const auto& [c, ids] : groups) {
        if (beyond_unload(c) && !removing(c)) leaving.insert(c);
      }
    }
    for (CellKey c : leaving) {
      if (removing(c)) continue;
      PendingRemoval record;
      record.cell = c;
      // A cell still spawning hands its unspawned descriptions straight to
      // its kept state.
      auto spawning = std::find_if(cells.spawn_queue.begin(), cells.spawn_queue.end(),
                                   [&](const PendingSpawn& s) { return s.cell == c; });
      if (spawning != cells.spawn_queue.end()) {
        for (auto& [index, desc] : spawning->entities) record.captured.push_back(std::move(desc));
        cells.spawn_queue.erase(spawning);
      }
      record.was_loaded = cells.loaded.erase(c) > 0;
      cells.forced_in.erase(c);
      if (auto g = groups.find(c); g != groups.end()) record.ids.assign(g->second.begin(), g->second.end());
      cells.removal_queue.push_back(std::move(record));
    }
  }

  // The square around the camera's cell, then the forced cells.
  // Cells that load() passes over anyway (loaded, being read or unloading)
  // are left out before sorting.
  std::vector<std::pair<float, CellKey>> candidates(const std::unordered_set<CellKey, CellKeyHash>& busy) const {
    // ceil(load / size) held to 32 bits, as a cell index is.
    const int64_t r = cell_index(std::ceil(settings.load / settings.size), 1.0f);
    const CellKey centre = cell_of(px, pz, settings.size);
    std::vector<std::pair<float, CellKey>> out;
    for (int64_t dx = -(r + 1); dx <= r + 1; ++dx) {
      for (int64_t dz = -(r + 1); dz <= r + 1; ++dz) {
        const CellKey c{saturating_add(centre.x, dx), saturating_add(centre.z, dz)};
        const float d = distance(c);
        if (d <= settings.load && !cells.forced_out.contains(c) && !busy.contains(c)) out.emplace_back(d, c);
      }
    }
    for (CellKey c : cells.forced_in) {
      if (!busy.contains(c)) out.emplace_back(-1.0f, c);
    }
    std::sort(out.begin(), out.end());
    return out;
  }

  // The nearest candidates load, from their kept state or read a few at a time.
  void load() {
    std::unordered_set<CellKey, CellKeyHash> busy(cells.pending_reads);
    busy.insert(cells.loaded.begin(), cells.loaded.end());
    for (const PendingRemoval& r : cells.removal_queue) busy.insert(r.cell);
    for (const auto& [key, c] : candidates(busy)) {
      // A cell listed twice (forced and near) is handled once.
      if (cells.loaded.contains(c) || cells.pending_reads.contains(c)) continue;
      if (auto it = cells.kept.find(c); it != cells.kept.end() && it->second.from_file) {
        // Its kept state is the whole cell: the file is not read again.
        PendingSpawn spawn{"kept state of cell " + cell_key_text(c), {}, c, it->second.entities.size(), false};
        uint64_t index = 0;
        for (engine::EntityDesc& d : it->second.entities) spawn.entities.emplace_back(index++, std::move(d));
        cells.kept.erase(it);
        cells.loaded.insert(c);
        cells.spawn_queue.push_back(std::move(spawn));
        continue;
      }
      if (cells.pending_reads.size() >= kMaxCellReads) continue;
      if (!cells.reader) {
        Result<CellReaderLink> reader = start_cell_reader(hooks.start_thread);
        if (!reader) {
          host.report_error("cells: cannot start the reading thread: " + reader.error().message);
          cells.stopped = true;
          continue;
        }
        cells.reader.emplace(std::move(*reader));
      }
      std::string label = cell_file_label(dir, c);
      // The reader opens the file below the project folder without
      // following links; the text is checked here so a label that could
      // never be inside the project stops streaming.
      Status inside = check_project_path(label);
      if (!inside) {
        host.report_error("cells: " + inside.error().message);
        cells.stopped = true;
        continue;
      }
      if (cells.reader->send(CellRequest{engine.project_root, std::move(label), c, settings.size}))
        cells.pending_reads.insert(c);
    }
  }
};

}  // namespace

const CellStreamingHooks& default_cell_hooks() {
  static const CellStreamingHooks hooks;
  return hooks;
}

std::string cell_file_label(std::string_view dir, CellKey cell) {
  return normalize_slashes(dir) + "/" + cell_key_text(cell) + ".json";
}

void update_cells(CellStreaming& cells, SceneHost& host, engine::Engine& engine, const CellsDesc& settings,
                  const CellStreamingHooks& hooks) {
  Chooser chooser{cells, host, engine, settings, hooks, normalize_slashes(settings.dir), engine.camera.position.x,
                  engine.camera.position.z};
  ++cells.ticks;
  chooser.take_results();
  chooser.unload();
  chooser.load();
  apply_within_budget(cells, host, engine, settings.budget_ms, hooks.clock);
}

void step_cell_streaming(CellStreaming& cells, SceneHost& host, engine::Engine& engine,
                         const CellStreamingHooks& hooks) {
  cells.events.clear();
  if (cells.active()) {
    const CellsDesc settings = *cells.settings;
    update_cells(cells, host, engine, settings, hooks);
  }
  for (const CellEvent& e : cells.events)
    engine.event_log.push(engine::CellEvent{e.cell.x, e.cell.z, e.loaded, e.count}, engine.tick);
}

}  // namespace hv::play
