#include <cstring>

#include "render/scene/scene_renderer.h"

namespace hv::render {

namespace {

// FNV-1a over the bytes given, 64 bits.
struct ContentHash {
  uint64_t value = 14695981039346656037ull;
  void add(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < bytes; ++i) value = (value ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
};

}  // namespace

uint64_t SceneRenderer::layer_contents(const Mat4f* view_proj, uint32_t size, std::span<const MeshDraw> draws,
                                       std::span<const BatchCut> cuts, uint32_t cut_offset,
                                       SlotInstances instances, const engine::Environment& lighting,
                                       float time) const {
  ContentHash h;
  h.add(size);
  if (!view_proj) return h.value;
  h.add(*view_proj);
  bool sways = false;
  for (size_t i = 0; i < draws.size(); ++i) {
    const MeshDraw& d = draws[i];
    h.add(d.mesh);
    h.add(d.material);
    h.add(d.instance_count);
    if (d.mesh < meshes.size()) {
      h.add(meshes[d.mesh].upload_id);
      h.add(meshes[d.mesh].cluster_lod.has_value());
    }
    const size_t end = std::min<size_t>(size_t(d.first_instance) + d.instance_count, instances.size());
    for (size_t k = d.first_instance; k < end; ++k) {
      const GpuInstance& g = instances[k];
      h.add(g.model);
      h.add(g.params[3]);
      sways |= g.params[3] > 0;
    }
    if (i < cuts.size() && cuts[i]) {
      for (const std::vector<IndirectDraw>& part : *cuts[i]) {
        h.add(part.size());
        for (IndirectDraw r : part) {
          r.first_instance -= cut_offset;
          h.add(r);
        }
      }
    }
  }
  // The shadow shader bends swaying casters with the wind, which moves with time.
  if (sways && lighting.wind_speed > 0) {
    h.add(lighting.wind_direction);
    h.add(lighting.wind_speed);
    h.add(time);
  }
  return h.value;
}

}  // namespace hv::render
