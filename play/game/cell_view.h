#pragma once
// What the scripts see of cell streaming, handed over every tick before
// they run.

#include "play/scene/cell_streaming.h"
#include "play/script/script_state.h"

namespace hv::play {

// This tick's cell events (replacing the last tick's), the cell size while
// the scene streams cells, and the cells whose entities have all spawned.
void give_scripts_cells(const CellStreaming& cells, ScriptState& state);

}  // namespace hv::play
