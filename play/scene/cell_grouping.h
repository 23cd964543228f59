#pragma once
// Helpers beside the scene writer for the game save and cell streaming.

#include <cstdint>
#include <functional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/world/entity_record.h"
#include "json/value/value.h"
#include "play/scene/scene_state.h"

namespace hv::engine {
class Engine;
}

namespace hv::play {

// The live entities grouped by the cell they stand in now, each list in
// table order. Empty without active cells; scene-global entities and those
// the terrain made are never grouped.
std::unordered_map<CellKey, std::vector<engine::EntityId>, CellKeyHash> entities_by_cell(
    const CellStreaming& cells, const engine::Engine& engine, float cell_size);

// floor(v / size) as a saturating 32-bit integer (NaN gives 0).
int32_t cell_index(float v, float size);

}  // namespace hv::play
