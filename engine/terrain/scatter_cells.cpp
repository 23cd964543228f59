#include "engine/terrain/scatter_cells.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace hv::engine {
namespace {

int32_t saturating_cell_index(float v) {
  if (std::isnan(v)) return 0;
  const float c = std::floor(v / kScatterCell);
  if (c <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (c >= static_cast<float>(std::numeric_limits<int32_t>::max())) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(c);
}

}  // namespace

std::array<int32_t, 2> camera_cell(float x, float z) { return {saturating_cell_index(x), saturating_cell_index(z)}; }

float cell_centre_distance(int32_t cx, int32_t cz, float x, float z) {
  const float dx = kScatterCell * (static_cast<float>(cx) + 0.5f) - x;
  const float dz = kScatterCell * (static_cast<float>(cz) + 0.5f) - z;
  return std::sqrt(dx * dx + dz * dz);
}

bool cell_meets_rect(int32_t cx, int32_t cz, float x0, float z0, float x1, float z1) {
  const float left = kScatterCell * static_cast<float>(cx), near = kScatterCell * static_cast<float>(cz);
  const float right = left + kScatterCell, far = near + kScatterCell;
  return !(x0 > right || z0 > far || left > x1 || near > z1);
}

std::shared_ptr<const InstancedBatch> make_instanced_batch(const EntityRecord& tmpl,
                                                           std::vector<ScatterInstance> instances,
                                                           const std::optional<std::array<float, 2>>& fade) {
  auto batch = std::make_shared<InstancedBatch>();
  batch->rotation = tmpl.rotation;
  if (fade) {
    batch->fade_start = (*fade)[0];
    batch->max_distance = (*fade)[1];
  }
  batch->mesh = tmpl.mesh;
  batch->material = tmpl.material;
  batch->color = tmpl.color;
  batch->emissive = tmpl.emissive;
  batch->roughness = tmpl.roughness;
  batch->metallic = tmpl.metallic;
  batch->sway = tmpl.sway;
  batch->scale = tmpl.scale;
  const float widest = std::max({tmpl.scale.x, tmpl.scale.y, tmpl.scale.z});
  if (instances.empty()) {
    batch->radius = 2 * widest;
  } else {
    double sx = 0, sy = 0, sz = 0;
    float largest = 1;
    for (const ScatterInstance& i : instances) {
      sx += i.x;
      sy += i.y;
      sz += i.z;
      largest = std::max(largest, i.scale);
    }
    const double n = static_cast<double>(instances.size());
    batch->center = {static_cast<float>(sx / n), static_cast<float>(sy / n), static_cast<float>(sz / n)};
    float reach = 0;
    for (const ScatterInstance& i : instances)
      reach = std::max(reach, length(Vec3{i.x, i.y, i.z} - batch->center));
    batch->radius = reach + 2 * widest * largest;
  }
  batch->instances = std::move(instances);
  return batch;
}

void sort_instanced_batches(std::vector<std::shared_ptr<const InstancedBatch>>& batches) {
  std::stable_sort(batches.begin(), batches.end(), [](const auto& a, const auto& b) {
    return std::pair(a->mesh, a->material) < std::pair(b->mesh, b->material);
  });
}

}  // namespace hv::engine
