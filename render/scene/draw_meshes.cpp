/*
 * Records one pass's draws of the scene's meshes into a command buffer, choosing for every mesh
 * part its material, its pipeline and whether the pass draws it at all. A mesh with a cluster cut
 * goes through lists of indirect commands over the cluster index buffer; the others draw their
 * parts whole. Pipeline and material binds are remembered across the list, so neighbours that
 * share them skip the rebind. The first error ends the list, while the commands recorded and the
 * stats counted before it stay.
 */
#include <string>

#include "render/draw/draw_checked.h"
#include "render/scene/scene_renderer.h"

namespace hv::render {

namespace {

// Decides whether a material belongs to the pass. Lit compares its variant with the first two
// entries of `variants`, so an empty span draws nothing and a third entry is ignored. The two
// shadow kinds split the alpha modes between them, opaque to one and mask or blend to the other,
// so no material casts in both.
bool kind_draws(DrawKind kind, const engine::MaterialRecord& m, std::span<const uint8_t> variants) {
  switch (kind) {
    case DrawKind::Lit: {
      const uint8_t v = material_variant(m);
      for (size_t i = 0; i < variants.size() && i < 2; ++i) {
        if (variants[i] == v) return true;
      }
      return false;
    }
    case DrawKind::ShadowSolid: return m.alpha_mode == engine::kAlphaOpaque;
    case DrawKind::ShadowCutout: return m.alpha_mode == engine::kAlphaMask || m.alpha_mode == engine::kAlphaBlend;
    case DrawKind::Wire: return true;
  }
  return false;
}

// The result is a Resource error whatever kind came in; only the text is carried over.
RenderError indirect_buffer_error(const RenderError& e) {
  return RenderError{RenderErrorKind::Resource, "indirect buffer: " + e.text};
}

}  // namespace

// Plain pointers indexed by material_variant, taken from the row lit_variant selects. They own
// nothing, so they hold only while mesh_pipelines keeps that row.
std::array<const GraphicsPipeline*, 3> SceneRenderer::lit_pipelines() const {
  const std::array<std::shared_ptr<GraphicsPipeline>, 3>& set = mesh_pipelines[lit_variant];
  return {set[0].get(), set[1].get(), set[2].get()};
}

// `cuts` runs parallel to `draws` and may be shorter or hold empty entries; those draws use the
// whole mesh. `layered` matters only to the two shadow kinds.
RenderStatus SceneRenderer::draw_meshes(CommandRecorder& recorder, std::span<const MeshDraw> draws,
                                        std::span<const BatchCut> cuts, DrawKind kind,
                                        std::span<const uint8_t> variants, DrawStats& stats, bool layered) {
  // Without a wireframe pipeline the pass is skipped as a success, not reported as an error.
  if (kind == DrawKind::Wire && !wire_pipeline) return {};
  const std::array<const GraphicsPipeline*, 3> lit = lit_pipelines();
  // Null for Lit alone, which picks a pipeline per material instead.
  const GraphicsPipeline* fixed = kind == DrawKind::ShadowSolid
                                      ? (layered ? shadow_layered_solid : shadow_pipeline_solid).get()
                                  : kind == DrawKind::ShadowCutout
                                      ? (layered ? shadow_layered_cutout : shadow_pipeline_cutout).get()
                                  : kind == DrawKind::Wire         ? wire_pipeline.get()
                                                                   : nullptr;
  const bool binds_material = kind != DrawKind::ShadowSolid;
  std::optional<uint8_t> bound_variant;
  std::optional<uint32_t> bound_material;
  // An id past the table or without data falls back to material 0, which must therefore exist and
  // have data. The id actually used is returned too, so two unknown ids in a row count as the same
  // bound material.
  const auto lookup = [&](uint32_t id) -> std::pair<uint32_t, const MaterialSlot*> {
    if (id < materials.size() && materials[id].data) return {id, &materials[id]};
    return {0, &materials[0]};
  };
  const auto bind_material = [&](uint32_t id, const MaterialSlot& slot, const GraphicsPipeline& pipeline) -> RenderStatus {
    if (!slot.descriptor_set)
      return render_fail(RenderErrorKind::Resource, "material " + std::to_string(id) + " has no descriptor set");
    recorder.bind_descriptor_set(*pipeline.layout, 1, slot.descriptor_set->handle);
    recorder.keep(slot.descriptor_set);
    return {};
  };

  for (size_t i = 0; i < draws.size(); ++i) {
    const MeshDraw& item = draws[i];
    if (item.mesh >= meshes.size()) return render_fail(RenderErrorKind::Resource, "unknown mesh " + std::to_string(item.mesh));
    const GpuMesh& mesh = meshes[item.mesh];
    // A cut counts only if the mesh has cluster data as well, since its commands index the cluster
    // index buffer.
    const bool cut_path = i < cuts.size() && cuts[i] && mesh.cluster_lod;
    if (!cut_path) {
      // Buffers are bound at the first part the pass draws, so a mesh with no matching part binds
      // none. The flag starts over with each draw because the draw before may have bound another
      // mesh.
      bool bound_buffers = false;
      for (const engine::MeshPart& part : mesh.parts) {
        // A non-zero material on the draw overrides that of every part; 0 leaves each part its
        // own.
        const auto [id, slot] = lookup(item.material != 0 ? item.material : part.material);
        if (!kind_draws(kind, *slot->data, variants)) continue;
        const GraphicsPipeline* pipeline = fixed;
        if (kind == DrawKind::Lit) {
          const uint8_t v = material_variant(*slot->data);
          pipeline = lit[v];
          if (bound_variant != v) {
            recorder.bind_pipeline(*pipeline);
            bound_variant = v;
          }
        }
        if (!bound_buffers) {
          recorder.bind_vertex_buffer(0, *mesh.vertex_buffer);
          recorder.bind_index_buffer(*mesh.index_buffer, 0, VK_INDEX_TYPE_UINT32);
          recorder.keep(mesh.vertex_buffer);
          recorder.keep(mesh.index_buffer);
          bound_buffers = true;
        }
        if (binds_material && bound_material != id) {
          if (auto bound = bind_material(id, *slot, *pipeline); !bound) return bound;
          bound_material = id;
        }
        if (auto drawn = draw_indexed_checked(recorder, *pipeline, part.count, item.instance_count, part.first,
                                              item.first_instance);
            !drawn)
          return std::unexpected(draw_render_error(drawn.error()));
        stats.draw_calls += 1;
        // Widened before multiplying so large counts cannot wrap: 10 instances of a 36-index part
        // add 120.
        stats.triangles += uint64_t(item.instance_count) * (part.count / 3);
      }
    } else {
      const GpuClusterLod& cluster = *mesh.cluster_lod;
      const auto& lists = *cuts[i];
      recorder.bind_vertex_buffer(0, *mesh.vertex_buffer);
      recorder.keep(mesh.vertex_buffer);
      const size_t groups = std::min(cluster.lod->parts.size(), lists.size());
      // Indices are 32 bits wide, hence four bytes each.
      const uint64_t index_total = cluster.index_buffer->size / 4;
      for (size_t g = 0; g < groups; ++g) {
        const std::vector<IndirectDraw>& records = lists[g];
        if (records.empty()) continue;
        const auto [id, slot] = lookup(item.material != 0 ? item.material : cluster.lod->parts[g].material);
        if (!kind_draws(kind, *slot->data, variants)) continue;
        const GraphicsPipeline* pipeline = kind == DrawKind::Lit ? lit[material_variant(*slot->data)] : fixed;
        if (binds_material) {
          recorder.bind_pipeline(*pipeline);
          // Without this a later whole-mesh draw could take a stale variant for the bound one and
          // draw with the wrong pipeline.
          if (kind == DrawKind::Lit) bound_variant = material_variant(*slot->data);
          if (auto bound = bind_material(id, *slot, *pipeline); !bound) return bound;
          bound_material = id;
        }
        bool any_first_instance = false;
        for (size_t j = 0; j < records.size(); ++j) {
          const IndirectDraw& r = records[j];
          // Summed in 64 bits: 4294967290 + 12 would wrap to 6 in 32 bits and pass the range
          // check.
          const uint64_t end = uint64_t(r.first_index) + r.index_count;
          if (end > index_total)
            return render_fail(RenderErrorKind::Resource, "indirect command " + std::to_string(j) + " reads indices " +
                                                          std::to_string(r.first_index) + ".." + std::to_string(end) +
                                                          " of " + std::to_string(index_total));
          // The one-by-one fallback below passes no vertex offset on, so a command that has one is
          // refused on either path.
          if (r.vertex_offset != 0)
            return render_fail(RenderErrorKind::Resource, "indirect command " + std::to_string(j) + " has a vertex offset");
          any_first_instance |= r.first_instance != 0;
        }
        // The check above bounds which indices are read, not the vertices those indices name;
        // robust buffer access is what bounds the vertex fetches.
        if (!gpu.device->features.robust_buffer_access)
          return render_fail(RenderErrorKind::Resource, "draw calls need a device with robust_buffer_access enabled");
        recorder.bind_pipeline(*pipeline);
        recorder.bind_index_buffer(*cluster.index_buffer, 0, VK_INDEX_TYPE_UINT32);
        recorder.keep(cluster.index_buffer);
        const EnabledFeatures& f = gpu.device->features;
        // Vulkan allows more than one command per indirect call only with multiDrawIndirect, and a
        // non-zero firstInstance in them only with drawIndirectFirstInstance. Otherwise the same
        // commands are recorded one at a time.
        if (f.multi_draw_indirect && (f.draw_indirect_first_instance || !any_first_instance)) {
          // Indirect offsets must be multiples of 4, hence the alignment.
          auto slice =
              write_slice(frame_allocator->allocator(), records.data(), records.size() * sizeof(IndirectDraw), 4);
          if (!slice) return std::unexpected(indirect_buffer_error(slice.error()));
          vkCmdDrawIndexedIndirect(recorder.handle(), slice->buffer->handle, slice->offset,
                                   static_cast<uint32_t>(records.size()), sizeof(IndirectDraw));
          recorder.keep(slice->buffer);
        } else {
          for (const IndirectDraw& r : records) {
            if (auto drawn = draw_indexed_checked(recorder, *pipeline, r.index_count, r.instance_count, r.first_index,
                                                  r.first_instance);
                !drawn)
              return std::unexpected(draw_render_error(drawn.error()));
          }
        }
        stats.draw_calls += 1;
        for (const IndirectDraw& r : records) stats.triangles += r.index_count / 3;
      }
    }
    // A caster list drawn once as solid and once as cutout counts its instances a single time.
    if (kind != DrawKind::ShadowCutout) stats.instances += item.instance_count;
  }
  return {};
}

}  // namespace hv::render
