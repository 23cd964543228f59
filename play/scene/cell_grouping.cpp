#include "play/scene/cell_grouping.h"

#include <cmath>
#include <limits>

#include "engine/core/engine.h"

namespace hv::play {

int32_t cell_index(float v, float size) {
  // In 32-bit floats, as everywhere cells are computed, so an entity that a
  // cell file accepts is grouped into that same cell.
  const float cell = std::floor(v / size);
  if (std::isnan(cell)) return 0;
  if (cell >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (cell <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(cell);
}

std::unordered_map<CellKey, std::vector<engine::EntityId>, CellKeyHash> entities_by_cell(
    const CellStreaming& cells, const engine::Engine& engine, float cell_size) {
  std::unordered_map<CellKey, std::vector<engine::EntityId>, CellKeyHash> out;
  if (!cells.active()) return out;
  const auto ids = engine.entities.ids();
  const auto records = engine.entities.records();
  for (std::size_t i = 0; i < ids.size(); ++i) {
    if (cells.scene_entities.contains(ids[i])) continue;
    const engine::Vec3 p = records[i].position;
    out[CellKey{cell_index(p.x, cell_size), cell_index(p.z, cell_size)}].push_back(ids[i]);
  }
  return out;
}

}  // namespace hv::play
