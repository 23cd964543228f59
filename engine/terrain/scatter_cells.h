#pragma once
// The terrain's 32 m cells of scattered and point-placed copies as the
// world keeps them: their keys, and the shared batches in which the copies
// of an instanced rule are drawn without an entity each.

#include <array>
#include <compare>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "engine/math/vec.h"
#include "engine/terrain/scatter_place.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

// A rule (or points set) index and a cell.
struct CellKey {
  uint64_t index = 0;
  int32_t x = 0, z = 0;
  auto operator<=>(const CellKey&) const = default;
};

// The cell holding world (x, z), saturating; not a number gives 0.
std::array<int32_t, 2> camera_cell(float x, float z);
// Distance in x and z from (x, z) to the centre of cell (cx, cz).
float cell_centre_distance(int32_t cx, int32_t cz, float x, float z);
// Whether cell (cx, cz) meets the rectangle; cells that only touch it do.
bool cell_meets_rect(int32_t cx, int32_t cz, float x0, float z0, float x1, float z1);

// The copies of one instanced rule in one cell, drawn with the template's
// mesh and look. Never changed once made; the renderer shares it.
struct InstancedBatch {
  Quat rotation;  // the template's, applied before each copy's own
  std::vector<ScatterInstance> instances;
  float fade_start = 0;    // copies fade out from here ...
  float max_distance = 0;  // ... to here; 0: no limit
  uint32_t mesh = 0;
  uint32_t material = 0;
  Vec3 color;
  float emissive = 0, roughness = 0.6f, metallic = 0, sway = 0;
  Vec3 scale{1, 1, 1};
  Vec3 center;  // bounding sphere of the copies
  float radius = 0;
};

// A batch of the template's look holding `instances`, with `fade` [start,
// end] or none. The sphere holds every copy's position with room for the
// template at the largest copy's scale.
std::shared_ptr<const InstancedBatch> make_instanced_batch(const EntityRecord& tmpl,
                                                           std::vector<ScatterInstance> instances,
                                                           const std::optional<std::array<float, 2>>& fade);

// Orders the drawn batches by mesh, then material, keeping the order of
// equals.
void sort_instanced_batches(std::vector<std::shared_ptr<const InstancedBatch>>& batches);

}  // namespace hv::engine
