/*
 * Rebuilds the script state's copy of cell streaming from scratch on each call, so events and
 * loaded cells of an earlier call do not linger beside the new ones.
 */
#include "play/game/cell_view.h"

namespace hv::play {

void give_scripts_cells(const CellStreaming& cells, ScriptState& state) {
  state.cell_events.clear();
  for (const CellEvent& e : cells.events)
    state.cell_events.push_back(ScriptCellEvent{e.cell.x, e.cell.z, e.count, e.loaded});
  state.cell_size = cells.settings ? std::optional<float>(cells.settings->size) : std::nullopt;
  state.loaded_cells.clear();
  for (const CellKey& cell : cells.loaded)
    if (cells.is_loaded(cell)) state.loaded_cells.insert({cell.x, cell.z});
}

}  // namespace hv::play
