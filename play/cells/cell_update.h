#pragma once
// The per-tick step of cell streaming: take in what the reader read, unload
// cells beyond the unload distance, request cells within the load distance
// (nearest first, at most 4 reads in flight), then apply within the budget.

#include "play/cells/cell_apply.h"
#include "play/cells/cell_reader.h"
#include "play/scene/cell_streaming.h"
#include "play/scene/cells_desc.h"
#include "play/scene/scene_host.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

inline constexpr std::size_t kMaxCellReads = 4;

// What the step reaches outside the world; tests stand in their own.
struct CellStreamingHooks {
  CellThreadStart start_thread = start_cells_thread;
  CellClock clock = [] { return std::chrono::steady_clock::now(); };
};
const CellStreamingHooks& default_cell_hooks();

// The game's one call per playing tick: empties last tick's events, runs
// the update while the scene streams cells and streaming is not stopped,
// and adds this tick's cell events to the engine's event log. `events`
// stays filled for the game to hand to the scripts. Problems are reported
// through the host.
void step_cell_streaming(CellStreaming& cells, SceneHost& host, engine::Engine& engine,
                         const CellStreamingHooks& hooks = default_cell_hooks());

// One update with these settings, the camera read once at the start.
void update_cells(CellStreaming& cells, SceneHost& host, engine::Engine& engine, const CellsDesc& settings,
                  const CellStreamingHooks& hooks = default_cell_hooks());

// "<dir>/<x>_<z>.json" with dir's slashes normalized.
std::string cell_file_label(std::string_view dir, CellKey cell);

}  // namespace hv::play
