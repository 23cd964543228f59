/*
 * Computes a 64-bit fingerprint of what a shadow layer would show: its size, area, matrix,
 * casters, cluster cuts and, where it matters, the wind. Equal inputs give equal values, so two
 * fingerprints can be compared in place of the contents. ContentHash mixes the raw bytes in order,
 * which makes the order of the draws part of the result.
 */
#include <cstring>

#include "render/scene/scene_renderer.h"

namespace hv::render {

namespace {

// A 64-bit hash over the bytes given, eight at a time (a frame's casters
// are many, and this runs on the frame's own thread).
struct ContentHash {
  uint64_t value = 14695981039346656037ull;
  void word(uint64_t w) {
    value = (value ^ w) * 0x9E3779B97F4A7C15ull;
    value ^= value >> 29;
  }
  // The tail of 0 to 7 bytes is always mixed in, with its length in the top byte, which on a
  // little-endian machine the tail never reaches. So three zero bytes and four hash differently.
  void add(const void* data, size_t bytes) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (; bytes >= 8; bytes -= 8, p += 8) {
      uint64_t w;
      std::memcpy(&w, p, 8);
      word(w);
    }
    uint64_t rest = 0;
    std::memcpy(&rest, p, bytes);
    word(rest ^ (uint64_t(bytes) << 56));
  }
  // Hashes the object's bytes as they lie in memory, so T should have neither padding nor
  // pointers, or equal values could hash apart.
  template <typename T>
  void add(const T& v) {
    add(&v, sizeof v);
  }
};

}  // namespace

uint64_t SceneRenderer::layer_contents(const Mat4f* view_proj, uint32_t size, const LayerArea& area,
                                       std::span<const MeshDraw> draws,
                                       std::span<const BatchCut> cuts, uint32_t cut_offset,
                                       SlotInstances instances, const engine::Environment& lighting,
                                       float time) const {
  ContentHash h;
  h.add(size);
  h.add(area);
  // With no matrix the layer has no view to draw, and the casters are left out of the value.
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
    // Added in size_t and cut to the slots present, so a draw reaching past the list reads nothing
    // beyond it.
    const size_t end = std::min<size_t>(size_t(d.first_instance) + d.instance_count, instances.size());
    for (size_t k = d.first_instance; k < end; ++k) {
      const GpuInstance& g = instances[k];
      h.add(g.model);
      // Only the sway is taken from params, and colour not at all, so a change of tint leaves the
      // value as it was.
      h.add(g.params[3]);
      sways |= g.params[3] > 0;
    }
    if (i < cuts.size() && cuts[i]) {
      for (const std::vector<IndirectDraw>& part : *cuts[i]) {
        h.add(part.size());
        for (IndirectDraw r : part) {
          // Taken relative to cut_offset, so the same cut placed elsewhere in the frame's slots
          // hashes the same. `r` is a copy; the caller's commands stay untouched.
          r.first_instance -= cut_offset;
          h.add(r);
        }
      }
    }
  }
  // The shadow shader bends swaying casters with the wind, which moves with time.
  if (sways && lighting.wind_speed > 0) {
    // Time goes in only here: with a swaying caster in wind the value changes as time does, while
    // a still scene keeps its value.
    h.add(lighting.wind_direction);
    h.add(lighting.wind_speed);
    h.add(time);
  }
  return h.value;
}

}  // namespace hv::render
