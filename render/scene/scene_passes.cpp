/*
 * Records a prepared frame into Vulkan commands: record_shadows draws the sun and local shadow
 * layers, then record_scene draws the lit or wireframe picture and hands it to the post passes.
 * Both first flush uploads and make missing material sets, since draws depend on them. Shadow
 * layers persist between frames, each with a hash of what it holds, and are drawn again only when
 * that hash differs from the frame's. Buffers, sets and images in use are handed to the recorder
 * to keep, because the renderer may replace its own references before the GPU is done.
 */
#include <algorithm>
#include <array>
#include <string>

#include "render/draw/draw_checked.h"
#include "render/gpu/vk_text.h"
#include "render/scene/scene_renderer.h"

namespace hv::render {

namespace {

constexpr VkFormat kPassHdrFormat = VK_FORMAT_R16G16B16A16_SFLOAT;

// Keeps the text and replaces the kind, so that callers see a resource failure whatever the lower
// call named it.
RenderError as_resource(RenderError e) {
  e.kind = RenderErrorKind::Resource;
  return e;
}

// A list of fixed-size records in the frame's buffers; never empty (one
// zero-filled element stands for none).
RenderResult<BufferSlice> upload_storage(FrameArena& arena, const void* data, size_t count, size_t element,
                                         VkDeviceSize alignment) {
  // An empty list still needs a buffer to bind, as Vulkan takes no descriptor range of zero bytes:
  // a count of 0 with 64-byte elements gives 64 bytes, with null passed as the source.
  return write_slice(arena.allocator(), count == 0 ? nullptr : data, std::max<size_t>(count, 1) * element, alignment);
}

// Allocates a set for layout slot `set`, writes it and lets the recorder hold it, so the caller
// may drop its own reference. What the writes point at is not kept here; callers do that
// themselves.
RenderResult<std::shared_ptr<DescriptorSet>> make_set(const GpuContext& gpu, CommandRecorder& recorder,
                                                      const PipelineLayout& layout, uint32_t set,
                                                      const std::vector<DescriptorWrite>& writes) {
  auto made = allocate_descriptor_set(gpu.descriptors, layout.set_layouts[set]);
  if (!made) return std::unexpected(as_resource(made.error()));
  write_descriptor_set(*gpu.device, (*made)->handle, writes);
  recorder.keep(*made);
  return *made;
}

DescriptorWrite buffer_write(uint32_t binding, VkDescriptorType type, const BufferSlice& slice) {
  DescriptorWrite w;
  w.binding = binding;
  w.type = type;
  w.buffer = slice.buffer->handle;
  w.offset = slice.offset;
  w.range = slice.size;
  return w;
}

// Set 0 of a pass that draws meshes: the view's uniforms, the instance
// records and the slots naming them; the recording keeps both buffers.
std::vector<DescriptorWrite> mesh_set0_writes(CommandRecorder& recorder, const BufferSlice& uniforms,
                                              const PreparedFrame& frame) {
  // Both buffers are read without a test. Callers check instance_buffer first, and prepare_frame
  // sets the two together.
  recorder.keep(frame.instance_buffer->buffer);
  recorder.keep(frame.slot_buffer->buffer);
  return {buffer_write(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uniforms),
          buffer_write(1, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *frame.instance_buffer),
          buffer_write(4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *frame.slot_buffer)};
}

DescriptorWrite image_write(uint32_t binding, VkImageView view) {
  DescriptorWrite w;
  w.binding = binding;
  w.type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  w.view = view;
  return w;
}

DescriptorWrite sampler_write(uint32_t binding, VkSampler sampler) {
  DescriptorWrite w;
  w.binding = binding;
  w.type = VK_DESCRIPTOR_TYPE_SAMPLER;
  w.sampler = sampler;
  return w;
}

// A material set with what it names: a frame that still draws with the set
// keeps its uniform and textures alive after the slot or a texture is replaced.
struct MaterialSetHold {
  std::shared_ptr<DescriptorSet> set;
  std::shared_ptr<Buffer> uniform;
  std::array<std::shared_ptr<Image>, 5> textures;
};

VkViewport square_viewport(float width, float height) { return VkViewport{0, 0, width, height, 0, 1}; }

// The layer trackers of an array made since they were last set up.
void track_layers(TrackedShadowArray& array) {
  if (!array.layers.empty() || !array.maps.array_view) return;
  const ShadowMapImage& image = *array.maps.array_view->image;
  array.whole = TrackedImage{image.handle, array.maps.array_view->handle, kShadowMapFormat,
                             {image.size, image.size}, VK_IMAGE_ASPECT_DEPTH_BIT,
                             VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT, {}, 0,
                             image.layers};
  for (const auto& view : array.maps.layer_views) {
    // Each layer starts as a copy of the whole array's tracker, then is narrowed to its own view
    // and a single layer, so that its layout can change apart from the others.
    TrackedImage layer = array.whole;
    layer.view = view->handle;
    layer.base_layer = view->first_layer;
    layer.layer_count = 1;
    array.layers.push_back(layer);
  }
  // An empty optional differs from every hash, so a new layer is drawn the first time a frame uses
  // it.
  array.contents.assign(array.layers.size(), std::nullopt);
}

// The whole array becomes readable by the main pass: the layers drawn now,
// and those never drawn, are moved; the ones kept from earlier frames are
// readable already.
void finish_layers(CommandRecorder& recorder, TrackedShadowArray& array) {
  if (array.layers.empty()) return;
  std::vector<TrackedImage*> drawn, never_drawn;
  for (TrackedImage& layer : array.layers) {
    if (layer.state.layout == VK_IMAGE_LAYOUT_UNDEFINED)
      never_drawn.push_back(&layer);
    else if (layer.state.layout != VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL)
      drawn.push_back(&layer);
  }
  recorder.transition_together(drawn, ImageUse::Sampled);
  recorder.transition_together(never_drawn, ImageUse::Sampled, true);
  // By now the layers share one layout, so the first one's state stands for the whole array.
  array.whole.state = array.layers.front().state;
}

// The layers of the array whose contents are not `contents` (those to be
// drawn) become depth attachments in one barrier, so that each is drawn
// after the other without waiting for it.
void move_layers_to_draw(CommandRecorder& recorder, TrackedShadowArray& array, std::span<const uint64_t> contents) {
  std::vector<TrackedImage*> drawn;
  // The frame may use fewer layers than the array has; those past the end of `contents` are left
  // as they are.
  for (size_t i = 0; i < array.layers.size() && i < contents.size(); ++i)
    if (array.contents[i] != contents[i]) drawn.push_back(&array.layers[i]);
  // What these layers held need not survive the move, because record_layers clears each of them
  // before drawing.
  recorder.transition_together(drawn, ImageUse::DepthAttachment, true);
}

// The layer's contents once the recording that draws it is submitted.
void note_contents(CommandRecorder& recorder, TrackedShadowArray& array, size_t layer, uint64_t contents) {
  // The hash is noted at submission and not while recording: if the recording is never submitted,
  // the old value stays and the layer is drawn again. The lambda refers to `array` itself, which
  // must outlive the submission; the raw maps pointer is compared but not followed.
  recorder.after_submit([&array, layer, contents, maps = array.maps.array_view.get()] {
    // A frame made no new array between its recording and its submission.
    if (array.maps.array_view.get() == maps && layer < array.contents.size()) array.contents[layer] = contents;
  });
}

// The frame's contents with the materials' changes, known only once the
// recording has made the frame's material sets.
uint64_t with_materials(uint64_t contents, uint64_t material_changes) {
  // Multiplying by an odd number modulo 2^64 can be undone, so for one value of material_changes
  // two different contents stay different.
  return (contents ^ material_changes) * 1099511628211ull;
}

}  // namespace

// Records the pending mesh, texture and probe copies. It runs before any pass begins, since Vulkan
// does not allow transfer copies inside rendering, and after prepare_frame, whose staging job has
// then been joined.
RenderStatus SceneRenderer::flush_uploads(CommandRecorder& recorder) {
  record_pending_uploads(recorder, pending_copies);
  flush_texture_uploads(recorder);
  no_probes->record_copy(recorder);
  if (probe_field) probe_field->record_copy(recorder);
  return {};
}

// Makes a descriptor set for each material that has data but no set yet. A changed material or
// texture is therefore noticed only if its slot's descriptor_set has been reset. A failure returns
// at once; slots finished before it keep their sets, so a later call carries on from there.
RenderStatus SceneRenderer::refresh_material_sets() {
  const auto& layout = *mesh_pipelines[0][0]->layout;
  const auto image_of = [&](const engine::TextureSlot& slot,
                            const std::shared_ptr<Image>& fallback) -> const std::shared_ptr<Image>& {
    if (slot.present && slot.id < textures.size() && textures[slot.id]) return textures[slot.id];
    return fallback;
  };
  for (MaterialSlot& slot : materials) {
    if (!slot.data || slot.descriptor_set) continue;
    const engine::MaterialRecord& m = *slot.data;
    // These are the tests image_of makes. gpu_material has to know when they fail, because the
    // image then bound is a fallback and holds no normals.
    const bool normal_loaded = m.normal_texture.present && m.normal_texture.id < textures.size() &&
                               textures[m.normal_texture.id];
    const GpuMaterial record = gpu_material(m, normal_loaded);
    // Running out of memory here leaves the slot without a set; the draw
    // that needs it then fails the frame, not the program.
    auto uniform = create_filled_buffer(gpu.memory, &record, sizeof(record), VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT);
    if (!uniform) return std::unexpected(uniform.error());
    auto set = allocate_descriptor_set(gpu.descriptors, layout.set_layouts[1]);
    if (!set) return std::unexpected(as_resource(set.error()));
    auto hold = std::make_shared<MaterialSetHold>(MaterialSetHold{
        *set,
        *uniform,
        {image_of(m.base_color_texture, white_texture_srgb), image_of(m.normal_texture, white_texture_linear),
         image_of(m.metallic_roughness_texture, white_texture_linear), image_of(m.emissive_texture, white_texture_srgb),
         image_of(m.occlusion_texture, white_texture_linear)}});
    DescriptorWrite material_write;
    material_write.binding = 0;
    material_write.type = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    material_write.buffer = (*uniform)->handle;
    material_write.range = sizeof(GpuMaterial);
    std::vector<DescriptorWrite> writes{material_write};
    // The order in the hold fixes the bindings: base color 1, normal 2, metallic-roughness 3,
    // emissive 4 and occlusion 5. Binding 0 is the uniform and 6 the sampler, so reordering the
    // array would swap textures in the shader.
    for (uint32_t i = 0; i < hold->textures.size(); ++i)
      writes.push_back(image_write(i + 1, hold->textures[i]->image.view));
    // The choice is made for the whole set: a single texture larger than one texel, or with more
    // mip levels, brings the ordinary material sampler.
    const bool single_texels = std::all_of(hold->textures.begin(), hold->textures.end(), [](const auto& t) {
      return t->image.extent.width == 1 && t->image.extent.height == 1 && t->image.mip_levels == 1;
    });
    writes.push_back(sampler_write(6, (single_texels ? single_texel_sampler : material_sampler)->handle));
    write_descriptor_set(*gpu.device, (*set)->handle, writes);
    // The count is mixed into the shadow hashes, so one new material set causes all the shadow
    // layers of the frame to be drawn again.
    ++material_changes;
    slot.uniform = *uniform;
    // This aliasing pointer looks like the set but owns the whole hold: whoever keeps the set also
    // keeps its uniform and its five textures.
    slot.descriptor_set = std::shared_ptr<DescriptorSet>(hold, hold->set.get());
  }
  return {};
}

// Fills the uniforms for one view of the frame and has the recorder keep their buffer. The source
// holds pointers into `frame`, which are needed only during this call.
RenderResult<BufferSlice> SceneRenderer::write_uniforms(CommandRecorder& recorder, const PreparedFrame& frame,
                                                        const FrameUniformView& view) {
  FrameUniformSource source;
  source.lighting = &frame.lighting;
  source.cascades = &frame.cascades;
  source.gi_grids = frame.gi_grids;
  source.has_probes = frame.probe_field != nullptr;
  source.time = frame.time;
  source.view_mode = view_mode;
  const FrameUniforms u = fill_frame_uniforms(source, view);
  auto slice = write_slice(frame_allocator->allocator(), &u, sizeof(u), 16);
  if (!slice) return std::unexpected(slice.error());
  recorder.keep(slice->buffer);
  return *slice;
}

// Draws a shadow layer's solid and cutout casters inside a pass that record_layers has begun.
// `layer.view_proj` must not be null. With `layered` the target layer comes from the uniforms'
// layer index, otherwise from the attachment.
RenderStatus SceneRenderer::draw_casters(CommandRecorder& recorder, const PreparedFrame& frame, const LayerDraw& layer,
                                         bool layered, DrawStats& stats) {
  FrameUniformView view{*layer.view_proj, mat_identity(), {0, 0, 0}, {0, 0, 0, 0}};
  view.layer = uint32_t(layer.index);
  auto uniforms = write_uniforms(recorder, frame, view);
  if (!uniforms) return std::unexpected(uniforms.error());
  const GraphicsPipeline& pipeline = layered ? *shadow_layered_cutout : *shadow_pipeline_cutout;
  auto set = make_set(gpu, recorder, *pipeline.layout, 0, mesh_set0_writes(recorder, *uniforms, frame));
  if (!set) return std::unexpected(set.error());
  recorder.set_viewport(square_viewport(float(layer.size), float(layer.size)));
  // The viewport spans the full layer, so that the projection keeps its scale, while the scissor
  // limits drawing to the area that will be read.
  recorder.set_scissor({{0, 0}, {layer.area.width, layer.area.height}});
  // The set is bound once and serves both kinds, so the solid and cutout pipelines must have
  // compatible layouts for set 0.
  recorder.bind_descriptor_set(*pipeline.layout, 0, (*set)->handle);
  for (DrawKind kind : {DrawKind::ShadowSolid, DrawKind::ShadowCutout})
    if (auto drawn = draw_meshes(recorder, layer.draws, layer.cuts, kind, {}, stats, layered); !drawn) return drawn;
  return {};
}

// Clears and draws the given layers, either one pass each or all in a single pass over the array.
// The caller has already moved them to the depth attachment layout with move_layers_to_draw, and
// afterwards calls finish_layers to make them readable.
RenderResult<DrawStats> SceneRenderer::record_layers(CommandRecorder& recorder, const PreparedFrame& frame,
                                                     TrackedShadowArray& array, std::span<const LayerDraw> layers) {
  DrawStats stats;
  const auto drawing = [&](RenderingSetup setup, auto&& draw) -> RenderStatus {
    recorder.begin_rendering(setup);
    RenderStatus done = draw();
    recorder.end_rendering();
    return done;
  };
  // Each layer a pass of its own, where the device cannot pick the layer
  // in the vertex stage or only one is drawn.
  if (!shadow_layered_cutout || layers.size() < 2) {
    for (const LayerDraw& layer : layers) {
      RenderingSetup setup;
      setup.depth = DepthAttachment{&array.layers[layer.index], 1.0f, true, true};
      setup.extent = {layer.area.width, layer.area.height};
      auto done = drawing(setup, [&]() -> RenderStatus {
        // Without a view the pass does nothing but clear, which leaves a layer that casts no
        // shadow.
        return layer.view_proj ? draw_casters(recorder, frame, layer, false, stats) : RenderStatus{};
      });
      if (!done) return std::unexpected(done.error());
    }
    return stats;
  }
  // One pass over the whole array: the layers drawn are cleared where they
  // are read, the others keep what they hold.
  std::vector<TrackedImage*> kept, fresh;
  for (size_t i = 0; i < array.layers.size(); ++i) {
    TrackedImage& t = array.layers[i];
    // Layers to be drawn are in this layout already. The rest must join them, because the pass
    // attaches the whole array: kept ones with their contents, undrawn ones without any.
    if (t.state.layout == VK_IMAGE_LAYOUT_DEPTH_ATTACHMENT_OPTIMAL) continue;
    (t.state.layout == VK_IMAGE_LAYOUT_UNDEFINED ? fresh : kept).push_back(&t);
  }
  recorder.transition_together(kept, ImageUse::DepthAttachment);
  recorder.transition_together(fresh, ImageUse::DepthAttachment, true);
  RenderingSetup setup;
  VkExtent2D extent{0, 0};
  for (const LayerDraw& layer : layers) {
    extent.width = std::max(extent.width, layer.area.width);
    extent.height = std::max(extent.height, layer.area.height);
  }
  // If every layer is drawn, the attachment's clear does the work. If only some are, say 2 of 4, a
  // clear would wipe the other two, so the pass loads the array and the drawn layers are filled
  // one by one.
  const bool all = layers.size() == array.layers.size();
  setup.depth = DepthAttachment{&array.whole, all ? std::optional<float>(1.0f) : std::nullopt, true, true};
  setup.extent = extent;
  setup.layers = uint32_t(array.layers.size());
  // The transitions above went through the single-layer trackers, so the whole array's tracker has
  // to be brought up to date before the pass uses it.
  array.whole.state = array.layers.front().state;
  auto done = drawing(setup, [&]() -> RenderStatus {
    if (!all) {
      std::vector<std::pair<VkRect2D, uint32_t>> cleared;
      for (const LayerDraw& layer : layers)
        cleared.push_back({{{0, 0}, {layer.area.width, layer.area.height}}, uint32_t(layer.index)});
      recorder.fill_depth_layers(cleared, 1.0f);
    }
    for (const LayerDraw& layer : layers)
      if (layer.view_proj)
        if (auto drawn = draw_casters(recorder, frame, layer, true, stats); !drawn) return drawn;
    return {};
  });
  if (!done) return std::unexpected(done.error());
  return stats;
}

// Brings the shadow maps up to date for the frame and returns the summed stats of the layers
// drawn. It belongs before record_scene, which reads the maps. Uploads and material sets come
// first, as the hashes below need the final material_changes.
RenderResult<DrawStats> SceneRenderer::record_shadows(CommandRecorder& recorder, const PreparedFrame& frame) {
  if (auto done = flush_uploads(recorder); !done) return std::unexpected(done.error());
  if (auto done = refresh_material_sets(); !done) return std::unexpected(done.error());
  recorder.end_pass(kPassUploads);
  DrawStats total;
  const auto add = [&](const DrawStats& s) {
    total.triangles += s.triangles;
    total.draw_calls += s.draw_calls;
    total.instances += s.instances;
  };
  // A layer is drawn when what it holds is not what the frame would draw
  // into it; a local layer no light of the frame has is left alone, as no
  // pixel reads it.
  track_layers(sun_shadow);
  const bool sun_on = frame.instance_buffer && frame.lighting.shadows;
  std::array<uint64_t, kCascadeCount> sun_contents{};
  for (size_t c = 0; c < kCascadeCount; ++c)
    sun_contents[c] = with_materials(frame.cascade_contents[c], material_changes);
  move_layers_to_draw(recorder, sun_shadow, sun_contents);
  std::vector<LayerDraw> sun_layers;
  for (size_t c = 0; c < kCascadeCount && c < sun_shadow.layers.size(); ++c) {
    // A cascade that still holds the right depth is skipped, which for a sun and casters that
    // stand still saves the whole pass. With the sun off a null view is passed, so a differing
    // layer is merely cleared.
    if (sun_shadow.contents[c] == sun_contents[c]) continue;
    sun_layers.push_back({c, sun_shadow_size, frame.cascades[c].read, sun_on ? &frame.cascades[c].view_proj : nullptr,
                          frame.cascade_draws[c], frame.cascade_cuts[c]});
  }
  auto sun_drawn = record_layers(recorder, frame, sun_shadow, sun_layers);
  if (!sun_drawn) return std::unexpected(sun_drawn.error());
  add(*sun_drawn);
  // Noted only after record_layers has succeeded; a failed recording returned above and must not
  // claim contents it did not draw.
  for (const LayerDraw& layer : sun_layers) note_contents(recorder, sun_shadow, layer.index, sun_contents[layer.index]);
  finish_layers(recorder, sun_shadow);
  recorder.end_pass(kPassSunShadows);
  // The frame's local array is the renderer's current one.
  track_layers(local_shadow);
  std::vector<uint64_t> local_contents;
  // Layer i of the frame belongs to layer i of the array. Both limits matter: the array may be
  // larger than this frame needs.
  for (size_t i = 0; i < local_shadow.layers.size() && i < frame.local_layers.size(); ++i)
    local_contents.push_back(with_materials(frame.local_layers[i].contents, material_changes));
  move_layers_to_draw(recorder, local_shadow, local_contents);
  std::vector<LayerDraw> local_layers;
  for (size_t i = 0; i < local_contents.size(); ++i) {
    const LocalLayer& layer = frame.local_layers[i];
    if (local_shadow.contents[i] == local_contents[i]) continue;
    // A local layer without casters is passed with a null view and empty spans, so it is cleared
    // and whatever it showed before disappears.
    const bool draw = frame.instance_buffer && !layer.casters.empty();
    const uint32_t size = local_shadow.maps.size;
    local_layers.push_back({i, size, {size, size}, draw ? &layer.view_proj : nullptr,
                            draw ? std::span<const MeshDraw>(layer.casters) : std::span<const MeshDraw>{},
                            draw ? std::span<const BatchCut>(layer.cut) : std::span<const BatchCut>{}});
  }
  auto local_drawn = record_layers(recorder, frame, local_shadow, local_layers);
  if (!local_drawn) return std::unexpected(local_drawn.error());
  add(*local_drawn);
  for (const LayerDraw& layer : local_layers)
    note_contents(recorder, local_shadow, layer.index, local_contents[layer.index]);
  finish_layers(recorder, local_shadow);
  recorder.end_pass(kPassLocalShadows);
  return total;
}

// Finds or makes the render targets for an extent and bloom level count. The pointer reaches into
// the cache, so it must not be held across another call, which may empty the cache. A failure adds
// no entry.
RenderResult<ViewTargets*> SceneRenderer::view_targets_for(VkExtent2D extent, uint32_t bloom_levels) {
  const ExtentKey key{extent.width, extent.height, bloom_levels};
  if (auto found = view_targets.find(key); found != view_targets.end()) return &found->second;
  // A full cache is emptied as a whole, not by age. Recordings still using the old images are
  // unaffected, since record_scene has them kept.
  if (view_targets.size() >= kMaxViewTargets) view_targets.clear();
  ViewTargets made;
  const auto flags = static_cast<VkSampleCountFlagBits>(samples);
  // With one sample there is no multisampled image, and the scene is drawn straight into the HDR
  // target. Otherwise that target receives the resolve, and the multisampled color lives only
  // during the pass.
  if (samples > 1) {
    auto color = create_image(gpu.memory, kPassHdrFormat, extent,
                              VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, flags);
    if (!color) return std::unexpected(as_resource(color.error()));
    made.msaa_color = *color;
  }
  auto depth = create_image(gpu.memory, VK_FORMAT_D32_SFLOAT, extent,
                            VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSIENT_ATTACHMENT_BIT, flags);
  if (!depth) return std::unexpected(as_resource(depth.error()));
  made.depth = *depth;
  auto post_targets = create_post_targets(gpu.memory, extent, output_format, smaa, bloom_levels);
  if (!post_targets) return std::unexpected(as_resource(post_targets.error()));
  made.post = std::move(*post_targets);
  return &view_targets.emplace(key, std::move(made)).first->second;
}

// Draws the particle ranges, in list order, from one storage buffer, switching between the alpha
// and additive pipelines. The set is made from the alpha layout and bound once, so both pipelines
// must accept it.
RenderStatus SceneRenderer::record_particles(CommandRecorder& recorder, const PreparedFrame& frame,
                                             const BufferSlice& uniforms, DrawStats& stats) {
  if (!frame.particle_buffer) return {};
  const PipelineLayout& layout = *particle_pipeline_alpha->layout;
  auto set = make_set(gpu, recorder, layout, 0,
                      {buffer_write(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uniforms),
                       buffer_write(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *frame.particle_buffer)});
  if (!set) return std::unexpected(set.error());
  recorder.keep(frame.particle_buffer->buffer);
  recorder.bind_descriptor_set(layout, 0, (*set)->handle);
  for (const ParticleRange& range : frame.particle_ranges) {
    if (range.count == 0) continue;
    const GraphicsPipeline& pipeline = range.additive ? *particle_pipeline_additive : *particle_pipeline_alpha;
    if (auto drawn = draw_checked(recorder, pipeline, 6, range.count, range.first); !drawn)
      return std::unexpected(draw_render_error(drawn.error()));
    stats.draw_calls += 1;
    stats.instances += range.count;
    // Each particle is an instance of six vertices, that is two triangles: a range of 3 adds one
    // draw call, 3 instances and 6 triangles.
    stats.triangles += 2ull * range.count;
  }
  return {};
}

RenderStatus SceneRenderer::record_lines(CommandRecorder& recorder, const PreparedFrame& frame,
                                         const BufferSlice& uniforms, DrawStats& stats) {
  if (!frame.line_buffer) return {};
  const PipelineLayout& layout = *lines_pipeline->layout;
  auto set = make_set(gpu, recorder, layout, 0,
                      {buffer_write(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, uniforms),
                       buffer_write(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *frame.line_buffer)});
  if (!set) return std::unexpected(set.error());
  recorder.keep(frame.line_buffer->buffer);
  recorder.bind_descriptor_set(layout, 0, (*set)->handle);
  // The vertex count comes from the slice's size; prepare_frame wrote whole pairs, so no line
  // lacks its end. Lines count as a draw call but add no triangles.
  if (auto drawn = draw_checked(recorder, *lines_pipeline, static_cast<uint32_t>(frame.line_buffer->size / sizeof(LineVertex)), 1, 0);
      !drawn)
    return std::unexpected(draw_render_error(drawn.error()));
  stats.draw_calls += 1;
  return {};
}

// Sorts the frame's lights into clusters for the camera. A caller may do this ahead and pass the
// result to record_scene, which otherwise calls it itself; frame and camera must then be the same
// in both places.
LightClusters frame_light_clusters(const PreparedFrame& frame, const CameraView& camera) {
  return build_light_clusters(frame.lights, camera.view, camera.proj, camera.position);
}

// Records the main pass and the post passes into `target`, or into just the part given by `area`.
// Wireframe mode is used only if its pipeline exists; otherwise the lit path runs. Once rendering
// has begun, errors must leave through fail_inside.
RenderResult<DrawStats> SceneRenderer::record_scene(CommandRecorder& recorder, const PreparedFrame& frame,
                                                    const CameraView& camera, TrackedImage& target,
                                                    const LightClusters* built, PostOverlay* overlay,
                                                    std::optional<VkRect2D> area) {
  if (target.format != output_format)
    return render_fail(RenderErrorKind::Resource, "target is " + vk_format_name(target.format) +
                                                              ", the renderer was made for " +
                                                              vk_format_name(output_format));
  // The whole picture is the target's; the passes draw the part shown.
  const VkExtent2D picture = target.extent;
  const VkRect2D shown = area ? clipped_rect(*area, picture) : VkRect2D{{0, 0}, picture};
  if (shown.extent.width == 0 || shown.extent.height == 0)
    return render_fail(RenderErrorKind::Resource, "the area to draw lies outside the target");
  const VkExtent2D extent = shown.extent;
  // The height of the whole picture, not of the part, so that prepare_frame chooses the same
  // detail for every part of one picture.
  view_height = float(picture.height);
  if (auto done = flush_uploads(recorder); !done) return std::unexpected(done.error());
  if (auto done = refresh_material_sets(); !done) return std::unexpected(done.error());
  // A part's bloom has as many levels as the whole picture's, so that its
  // glow is weighed and reaches as the picture's does.
  const bool part = extent.width != picture.width || extent.height != picture.height;
  auto targets = view_targets_for(extent, part ? uint32_t(bloom_level_sizes(picture).size()) : 0);
  if (!targets) return std::unexpected(targets.error());
  ViewTargets& view = **targets;
  if (part && view.post.smaa_mask) {
    if (auto made = ensure_output_mask(gpu.memory, view.post, picture); !made)
      return std::unexpected(as_resource(made.error()));
  }
  // The cache may drop these targets for another extent while the GPU still draws this frame, so
  // the recording holds them itself.
  recorder.keep(view.post.hdr);
  if (view.msaa_color) recorder.keep(view.msaa_color);
  recorder.keep(view.depth);

  // Shadow maps that no shadow pass has drawn yet are still made readable.
  for (TrackedShadowArray* array : {&sun_shadow, &local_shadow}) {
    track_layers(*array);
    finish_layers(recorder, *array);
  }

  const bool lit = !(view_mode == ShadingMode::Wireframe && wire_pipeline);
  RenderingSetup setup;
  ColorAttachment color;
  if (view.msaa_color) {
    color.image = &view.msaa_color->image;
    color.resolve = &view.post.hdr->image;
    color.store = false;
  } else {
    color.image = &view.post.hdr->image;
  }
  if (lit) {
    // The old color can be discarded because the sky covers every pixel the meshes leave open.
    // Wireframe draws no sky and therefore needs the clear color below.
    color.discard = true;
  } else {
    color.clear = VkClearColorValue{{0.018f, 0.019f, 0.022f, 1.0f}};
  }
  setup.colors = {color};
  // Depth here is cleared to 0, the far end, whereas the shadow maps are cleared to 1; the two use
  // opposite depth directions.
  setup.depth = DepthAttachment{&view.depth->image, 0.0f, false};
  setup.extent = extent;

  std::vector<Mat4f> light_views;
  for (const LocalLayer& l : frame.local_layers) light_views.push_back(l.view_proj);
  std::optional<LightClusters> binned_here;
  if (!built) binned_here.emplace(frame_light_clusters(frame, camera));
  const LightClusters& clusters = built ? *built : *binned_here;
  const Mat4f view_proj = mat_mul(camera.proj, camera.view);
  // The screen is split into 16 by 9 tiles: at 1920 x 1080 each is 120 by 120 pixels. The sizes
  // come from the whole picture, and `origin` tells the shader where the part lies in it, so a
  // part finds the same clusters.
  const Vec4f cluster{float(picture.width) * 0.0625f, float(picture.height) / 9.0f, kSliceScale,
                      float(clusters.lights.size())};
  const Vec4f origin{float(shown.offset.x), float(shown.offset.y), 0, 0};

  DrawStats stats;
  auto uniforms = write_uniforms(recorder, frame, {view_proj, camera.view, camera.position, cluster, origin});
  if (!uniforms) return std::unexpected(uniforms.error());
  // Everything the pass reads is written before it begins.
  std::optional<std::shared_ptr<DescriptorSet>> mesh_set0, mesh_set2;
  // Without instances no mesh sets are made, and the empty optionals later skip both mesh draws;
  // the sky and particles are still drawn.
  if (lit && frame.instance_buffer) {
    FrameArena& arena = *frame_allocator;
    auto lights = upload_storage(arena, clusters.lights.data(), clusters.lights.size(), 64, 16);
    if (!lights) return std::unexpected(lights.error());
    auto cells = upload_storage(arena, clusters.cells.data(), clusters.cells.size(), 8, 4);
    if (!cells) return std::unexpected(cells.error());
    auto index = upload_storage(arena, clusters.light_index.data(), clusters.light_index.size(), 4, 4);
    if (!index) return std::unexpected(index.error());
    // Without probes the volumes are one zero texel each.
    const std::shared_ptr<ProbeField>& probes = frame.probe_field ? frame.probe_field : no_probes;
    recorder.keep(probes);
    // One matrix per local layer, in layer order, so the shader's layer index finds both the map
    // and its view. With no local layers one zero matrix is bound.
    auto views = upload_storage(arena, light_views.data(), light_views.size(), 64, 16);
    if (!views) return std::unexpected(views.error());
    for (const BufferSlice* s : {&*lights, &*cells, &*index, &*views}) recorder.keep(s->buffer);
    const PipelineLayout& layout = *mesh_pipelines[0][0]->layout;
    auto set0 = make_set(gpu, recorder, layout, 0, mesh_set0_writes(recorder, *uniforms, frame));
    if (!set0) return std::unexpected(set0.error());
    auto set2 = make_set(gpu, recorder, layout, 2,
                         {image_write(0, sun_shadow.maps.array_view->handle),
                          sampler_write(1, shadow_sampler->handle),
                          buffer_write(2, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *lights),
                          buffer_write(3, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *cells),
                          buffer_write(4, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *index),
                          image_write(5, probes->volume->image.view),
                          image_write(6, frame.local_shadow_maps.array_view->handle),
                          buffer_write(7, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, *views),
                          sampler_write(9, probe_sampler->handle)});
    if (!set2) return std::unexpected(set2.error());
    recorder.keep(frame.local_shadow_maps.array_view);
    recorder.keep(sun_shadow.maps.array_view);
    mesh_set0 = *set0;
    mesh_set2 = *set2;
  }

  recorder.begin_rendering(setup);
  // Ends the pass before handing on an error, so the recorder is not left with rendering open.
  const auto fail_inside = [&](RenderError e) -> RenderResult<DrawStats> {
    recorder.end_rendering();
    return std::unexpected(std::move(e));
  };
  // The picture's own viewport, moved so that the part shown falls on the
  // target: every vertex lands where it does in the whole picture.
  recorder.set_viewport(VkViewport{-float(shown.offset.x), -float(shown.offset.y), float(picture.width),
                                   float(picture.height), 0, 1});
  // The probes are read where the frame's uniforms give them a strength;
  // the shader's loop runs from a light count of 0.5 up; the cascades are
  // read where the uniforms mark sun shadows on.
  lit_variant = (frame.probe_field && frame.lighting.gi > 0 ? 0 : kMeshWithoutProbes) |
                (cluster[3] >= 0.5f ? 0 : kMeshWithoutLights) |
                (frame.lighting.shadows ? 0 : kMeshWithoutSunShadows);
  if (lit) {
    // The sky fills what the opaque meshes left at the far depth, before
    // anything is blended over it.
    const PipelineLayout& layout = *mesh_pipelines[0][0]->layout;
    const auto bind_mesh_sets = [&] {
      recorder.bind_descriptor_set(layout, 0, (*mesh_set0)->handle);
      recorder.bind_descriptor_set(layout, 2, (*mesh_set2)->handle);
    };
    if (mesh_set0) {
      recorder.bind_pipeline(*lit_pipelines()[0]);
      bind_mesh_sets();
      const std::array<uint8_t, 2> opaque{0, 1};
      if (auto drawn = draw_meshes(recorder, frame.batches, frame.main_cut, DrawKind::Lit, opaque, stats); !drawn)
        return fail_inside(drawn.error());
    }
    const GraphicsPipeline& sky = *sky_pipelines[sky_variant(frame.lighting)];
    auto set = make_set(gpu, recorder, *sky.layout, 0, {buffer_write(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, *uniforms)});
    if (!set) return fail_inside(set.error());
    recorder.bind_pipeline(sky);
    recorder.bind_descriptor_set(*sky.layout, 0, (*set)->handle);
    // Three vertices make one triangle over the whole view. It counts as a draw call but not in
    // the triangle total.
    if (auto drawn = draw_checked(recorder, sky, 3, 1, 0); !drawn)
      return fail_inside(draw_render_error(drawn.error()));
    stats.draw_calls += 1;
    if (mesh_set0) {
      // The sky's set 0 took the place of the meshes'.
      recorder.bind_pipeline(*lit_pipelines()[2]);
      bind_mesh_sets();
      const std::array<uint8_t, 1> blended{2};
      if (auto drawn = draw_meshes(recorder, frame.batches, frame.main_cut, DrawKind::Lit, blended, stats); !drawn)
        return fail_inside(drawn.error());
      // The lit meshes are drawn in two calls over the same batches, so the instance count is set
      // afresh from the batches instead of summed over both. This must stay ahead of
      // record_particles, which adds its own.
      stats.instances = 0;
      for (const MeshDraw& d : frame.batches) stats.instances += d.instance_count;
    }
    if (auto drawn = record_particles(recorder, frame, *uniforms, stats); !drawn) return fail_inside(drawn.error());
  } else if (frame.instance_buffer) {
    const PipelineLayout& layout = *wire_pipeline->layout;
    auto set = make_set(gpu, recorder, layout, 0, mesh_set0_writes(recorder, *uniforms, frame));
    if (!set) return fail_inside(set.error());
    recorder.bind_pipeline(*wire_pipeline);
    recorder.bind_descriptor_set(layout, 0, (*set)->handle);
    if (auto drawn = draw_meshes(recorder, frame.batches, frame.main_cut, DrawKind::Wire, {}, stats); !drawn)
      return fail_inside(drawn.error());
  }
  if (auto drawn = record_lines(recorder, frame, *uniforms, stats); !drawn) return fail_inside(drawn.error());
  recorder.end_rendering();
  recorder.end_pass(kPassScene);

  // Post processing reads the HDR target, so it can start only after the pass has ended. It gets
  // the part's offset to place the result in the target, and wireframe turns the bloom off.
  auto posted = record_post(post, recorder, frame_allocator->allocator(), view.post, target, frame.lighting.exposure,
                            lit ? frame.lighting.bloom : 0.0f, overlay, shown.offset);
  if (!posted) return std::unexpected(as_resource(posted.error()));
  return stats;
}

}  // namespace hv::render
