/*
 * Builds on the CPU all that the recording code needs for a frame: prepare_frame checks the draw
 * list, takes in finished background work, fits shadow views, chooses casters and levels of
 * detail, and fills the frame's buffers. The calling thread shares this with pool jobs started
 * through one FrameJobs, and what a job writes must be left alone until the join. Cluster and GI
 * results of earlier requests are taken from channels first, since they decide what may be
 * requested and drawn now. Shadow cuts, slot offsets and content hashes depend on the chosen
 * casters and so come after the join.
 */
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <string>

#include "platform/threads/pool.h"
#include "render/scene/scene_renderer.h"

namespace hv::render {

// Drains the finished cluster builds and gives each mesh that still matches its index buffer. A
// failed buffer returns at once: the result just taken is lost, and those still queued wait for
// the next call.
RenderStatus SceneRenderer::take_cluster_results() {
  while (auto result = lod_results->try_recv()) {
    if (lod_builds_pending > 0) --lod_builds_pending;
    // A build can finish after its mesh slot went to another upload, so the upload id must match
    // as well as the index: a result for mesh 4 with id 7 is dropped once slot 4 holds id 9. The
    // pending count has already gone down, so dropped builds count as finished too.
    if (!result->lod || result->mesh >= meshes.size() || meshes[result->mesh].upload_id != result->upload_id ||
        result->lod->indices.empty())
      continue;
    auto buffer = create_filled_buffer(gpu.memory, result->lod->indices.data(),
                                       result->lod->indices.size() * sizeof(uint32_t), VK_BUFFER_USAGE_INDEX_BUFFER_BIT,
                                       MemoryUse::Stream);
    if (!buffer) return std::unexpected(buffer.error());
    meshes[result->mesh].cluster_lod = GpuClusterLod{result->lod, *buffer};
    // The GI cache is a copy of mesh_sources, so it is dropped here for request_gi to copy the new
    // state. Requests that hold the old copy share its ownership and are not disturbed.
    if (mesh_sources[result->mesh].mesh) {
      mesh_sources[result->mesh].cluster_lod = result->lod;
      gi_mesh_cache = nullptr;
    }
  }
  return {};
}

// Makes the newest GI result the current probe field. `newest` belongs to the caller because the
// staging job reads its probes through a span: it must stay alive and unchanged until the jobs are
// joined.
RenderStatus SceneRenderer::take_gi_results(FrameJobs& jobs, std::optional<GiResult>& newest) {
  while (auto result = gi.results->try_recv()) {
    // Clearing the flag here lets request_gi, called later in the same frame, send again at once.
    // If several results are queued, each replaces the one before and the last is staged.
    gi.in_flight = false;
    newest = std::move(result);
  }
  if (!newest) return {};
  // A field nothing else holds is no longer read by any frame, nor copied by one.
  std::shared_ptr<ProbeField> next;
  // A use count of 1 means that the spare list holds the only reference. The staging memory is
  // counted apart from the field because it has an owner count of its own.
  auto idle = std::find_if(spare_probe_fields.begin(), spare_probe_fields.end(), [](const auto& f) {
    return f.use_count() == 1 && f->staging.use_count() == 1;
  });
  if (idle != spare_probe_fields.end()) {
    next = std::move(*idle);
    spare_probe_fields.erase(idle);
  } else {
    auto made = create_probe_field(gpu.memory, true);
    if (!made) return render_fail(RenderErrorKind::Resource, made.error().text);
    next = std::move(*made);
  }
  // The old field may still belong to a frame; it joins the spares now and is reused once its
  // count falls to 1. A failed allocation above returns before this, leaving the current field in
  // place.
  if (probe_field) spare_probe_fields.push_back(std::move(probe_field));
  probe_field = std::move(next);
  // Frames in flight keep their own; three spares cover them.
  if (spare_probe_fields.size() > 3) spare_probe_fields.erase(spare_probe_fields.begin());
  jobs.start([field = probe_field.get(), from = std::span<const GpuProbe>(newest->probes)] { field->stage(from); });
  gi_grids = newest->cascades;
  gi_stats = {newest->voxel_count, newest->lit_probes, newest->millis, newest->pass, newest->threads};
  return {};
}

// Sends a snapshot of the scene for GI, with no second one while one is in flight. The shared mesh
// and material tables are built on this thread; copying the instances is left to a job, which
// borrows `list` and `lighting` until the join.
void SceneRenderer::request_gi(FrameJobs& jobs, const DrawList& list, const engine::Environment& lighting,
                               Vec3f camera) {
  using namespace std::chrono;
  const auto now = steady_clock::now();
  // The negated comparison refuses a NaN strength along with zero and negative ones.
  if (!(lighting.gi > 0) || gi.in_flight) return;
  // The limit lies one nanosecond under 33 ms, so a gap of exactly 33,000,000 ns is long enough.
  if (gi.last_sent && now - *gi.last_sent <= nanoseconds(32'999'999)) return;
  if (!gi_mesh_cache) gi_mesh_cache = std::make_shared<const std::vector<GiMesh>>(mesh_sources);
  if (!gi_material_cache) {
    auto table = std::make_shared<std::vector<GiMaterial>>();
    const auto grid = [&](const engine::TextureSlot& t) -> std::shared_ptr<const engine::AlbedoGrid> {
      return t.present && t.id < texture_albedo.size() ? texture_albedo[t.id] : nullptr;
    };
    // Batches name materials by index, so a slot without data still adds an entry; skipping it
    // would shift every later material. The table is built when the cache is null, so whatever
    // changes a material must reset the cache.
    for (const MaterialSlot& slot : materials) {
      GiMaterial m;
      if (!slot.data) {
        m.state = GiMaterial::kEmpty;
      } else {
        const engine::MaterialRecord& r = *slot.data;
        m.albedo_grid = grid(r.base_color_texture);
        m.emissive_grid = grid(r.emissive_texture);
        m.base_color = {r.base_color[0], r.base_color[1], r.base_color[2]};
        m.emissive = r.emission;
        m.state = r.alpha_mode == engine::kAlphaBlend ? GiMaterial::kSkipped : GiMaterial::kUsable;
      }
      table->push_back(std::move(m));
    }
    gi_material_cache = std::move(table);
  }
  // The snapshot's copy is the job's; until the join nothing else here
  // touches the link.
  jobs.start([this, &list, &lighting, camera, meshes = gi_mesh_cache, materials = gi_material_cache, now] {
    GiRequest request;
    const SlotInstances drawn = list.drawn();
    // The sum is taken in 64 bits: a first instance of 4294967295 with a count of 2 would wrap to
    // 1 in 32 bits and pass the test.
    const auto inside = [&](const MeshDraw& d) { return uint64_t(d.first_instance) + d.instance_count <= drawn.size(); };
    size_t copies = 0;
    for (const MeshDraw& d : list.gi_batches) copies += inside(d) ? d.instance_count : 0;
    request.instances.reserve(copies);
    request.batches.reserve(list.gi_batches.size());
    for (const MeshDraw& d : list.gi_batches) {
      if (!inside(d)) continue;
      // Batches are renumbered into the snapshot's packed instance list: two batches of 3 and 5
      // instances start at 0 and 3, wherever they lay in the draw list.
      const auto first = static_cast<uint32_t>(request.instances.size());
      for (uint32_t k = d.first_instance; k < d.first_instance + d.instance_count; ++k)
        request.instances.push_back(drawn[k]);
      request.batches.push_back({d.mesh, d.material, first, d.instance_count});
    }
    request.lights = list.gi_lights;
    request.lighting = lighting;
    request.meshes = meshes;
    request.materials = materials;
    request.camera_position = camera;
    // A request that could not be sent leaves both fields as they were, so the next frame tries
    // again without waiting out the interval.
    if (gi.requests->send(std::move(request))) {
      gi.in_flight = true;
      gi.last_sent = now;
    }
  });
}

// Gives one BatchCut per draw, by index, or an empty vector when cutting is off or no mesh here
// has clusters. In a mixed list the draws without clusters keep a default cut, so that the indices
// still line up.
std::vector<BatchCut> SceneRenderer::cut_draws(std::span<const MeshDraw> draws, SlotInstances drawn,
                                               const CutView& view, uint32_t slot_offset) const {
  std::vector<BatchCut> cuts;
  if (!(lod_pixels > 0)) return cuts;
  const auto clustered = [&](const MeshDraw& d) { return d.mesh < meshes.size() && meshes[d.mesh].cluster_lod; };
  if (std::none_of(draws.begin(), draws.end(), clustered)) return cuts;
  cuts.resize(draws.size());
  for (size_t i = 0; i < draws.size(); ++i) {
    const MeshDraw& d = draws[i];
    if (!clustered(d)) continue;
    // Both ends are clamped to the slots: with 10 slots, a draw from 8 of 5 instances covers 8 to
    // 10, and one from 12 becomes the empty range 10 to 10.
    const size_t end = std::min<size_t>(size_t(d.first_instance) + d.instance_count, drawn.size());
    const size_t first = std::min<size_t>(d.first_instance, end);
    cuts[i] = cut_cluster_lods(drawn, first, end, *meshes[d.mesh].cluster_lod->lod, view, slot_offset, &global_pool());
  }
  return cuts;
}

RenderResult<PreparedFrame> SceneRenderer::prepare_frame(const DrawList& list, const engine::Environment& lighting,
                                                         const CameraView& camera, float time,
                                                         const FrameOverlays& overlays) {
  uploaded_bytes = 0;
  // Every slot must name a record: the shaders and the steps below read
  // through them unchecked.
  if (!list.slots.empty()) {
    // std::ranges::max needs a range that is not empty, hence the test around it. Checking the
    // highest index covers all the others.
    const uint32_t highest = std::ranges::max(list.slots);
    if (highest >= list.instances.size())
      return render_fail(RenderErrorKind::Resource, "a draw slot names instance " + std::to_string(highest) +
                                                        " of a list of " + std::to_string(list.instances.size()));
  }
  // And every draw must lie inside the slots.
  for (const std::vector<MeshDraw>* draws : {&list.batches, &list.shadow_batches, &list.gi_batches})
    for (const MeshDraw& d : *draws)
      if (uint64_t(d.first_instance) + d.instance_count > list.slots.size())
        return render_fail(RenderErrorKind::Resource,
                           "a draw reaches slot " + std::to_string(uint64_t(d.first_instance) + d.instance_count - 1) +
                               " of a list of " + std::to_string(list.slots.size()));
  const SlotInstances drawn = list.drawn();
  if (auto taken = take_cluster_results(); !taken) return std::unexpected(taken.error());

  const LocalShadowSettings local = local_shadow_settings(lighting.light_shadows, lighting.light_shadow_size);
  const bool local_on = local.budget > 0 && !list.shadow_batches.empty();
  // The slots the camera and the local layers may use, and at most every
  // shadow-batch slot once for each cascade after them.
  size_t main_reach = 0;
  for (const std::vector<MeshDraw>* draws : {&list.batches, local_on ? &list.shadow_batches : nullptr}) {
    if (!draws) continue;
    for (const MeshDraw& d : *draws) main_reach = std::max(main_reach, size_t(d.first_instance) + d.instance_count);
  }
  main_reach = std::min(main_reach, drawn.size());
  size_t shadow_instances = 0;
  for (const MeshDraw& d : list.shadow_batches) shadow_instances += d.instance_count;
  // The buffer is allocated before the casters are chosen, so this is an upper bound: with a reach
  // of 100 and 50 shadow instances, 100 + kCascadeCount * 50 slots. The slice is cut to the used
  // size after the join.
  const size_t slot_reach = main_reach + (lighting.shadows ? kCascadeCount * shadow_instances : 0);

  // The pool writes the buffers, takes in the probes, copies the GI
  // snapshot and chooses the casters while this thread fits the views; all
  // of it is joined before the frame is returned, failures included.
  std::optional<GiResult> newest_gi;
  // These are declared before `jobs` and therefore destroyed after it, which matters on the early
  // returns below, while jobs may still use them by reference.
  std::optional<BufferSlice> records, slots;
  size_t main_count = 0;
  std::array<ShadowCascade, kCascadeCount> cascades{};
  FrameJobs jobs(global_pool());

  frame_allocator->next_frame();
  if (slot_reach > 0) {
    // Each record goes up once; the views' lists are indices into them.
    auto made_records = frame_allocator->allocator().allocate(list.instances.size() * sizeof(GpuInstance), 16);
    // A failure of the first allocation is moved into made_slots, so the one test below covers
    // both.
    auto made_slots = made_records ? frame_allocator->allocator().allocate(slot_reach * sizeof(uint32_t), 16)
                                   : std::move(made_records);
    if (!made_slots) return render_fail(RenderErrorKind::Resource, made_slots.error().text);
    if (!made_records->mapped || !made_slots->mapped)
      return render_fail(RenderErrorKind::Resource, "the frame buffer is not visible to the host");
    records = *made_records;
    slots = *made_slots;
    if (!list.instances.empty()) {
      jobs.start([to = records->mapped, &list] {
        std::memcpy(to, list.instances.data(), list.instances.size() * sizeof(GpuInstance));
      });
    }
  }
  if (auto taken = take_gi_results(jobs, newest_gi); !taken) return std::unexpected(taken.error());
  request_gi(jobs, list, lighting, camera.position);

  // NaN and infinity become one pixel; negative values become 0, for which cut_draws makes no
  // cuts.
  lod_pixels = std::isfinite(lighting.lod_pixels) ? std::max(lighting.lod_pixels, 0.0f) : 1.0f;
  const Mat4f view_proj = mat_mul(camera.proj, camera.view);
  const auto planes = camera_planes(view_proj);
  CutView main_view;
  main_view.frustum = true;
  for (size_t i = 0; i < planes.size(); ++i) main_view.planes[i] = planes[i];
  main_view.camera_position = camera.position;
  // With proj[5] = 1, a height of 1080 and one pixel allowed this is 540: a length of 1 at
  // distance 1 covers 540 pixels. Two pixels allowed give 270. The floor of 0.01 avoids a division
  // by zero. record_scene sets view_height, so the height is that of a picture recorded earlier.
  main_view.lod_scale = std::abs(camera.proj[5]) * 0.5f * view_height / std::max(lod_pixels, 0.01f);
  main_view.near = std::max(camera.proj[14], 0.01f);
  CutView shadow_view = main_view;
  // Casters outside the camera's view can still throw shadows into it, so shadow cuts skip the
  // frustum. Half the scale accepts twice the error: 540 becomes 270.
  shadow_view.frustum = false;
  shadow_view.lod_scale = main_view.lod_scale * 0.5f;

  PreparedFrame frame;
  CascadeInputs cascade_in;
  cascade_in.view = camera.view;
  cascade_in.proj = camera.proj;
  cascade_in.sun_direction = {lighting.light_direction.x, lighting.light_direction.y, lighting.light_direction.z};
  cascade_in.shadow_distance = lighting.shadow_distance;
  cascade_in.shadow_size = sun_shadow_size;
  cascade_in.other_views = camera.other_views;
  cascades = fit_cascades(cascade_in);
  frame.cascades = cascades;

  // Local shadow layers: which lights, the array and each layer's view.
  frame.lights = list.lights;
  std::vector<Mat4f>& view_projs = scratch_.local_view_projs;
  std::vector<CasterLight>& caster_lights = scratch_.caster_lights;
  view_projs.clear();
  caster_lights.clear();
  if (!local_on) {
    shadowed_lights.clear();
  } else {
    const auto assigned = assign_local_shadows(frame.lights, local.budget, planes, camera.position, shadowed_lights);
    uint32_t used = 0;
    for (const LocalAssignment& a : assigned) used += a.layers;
    // A result other than zero asks for a new array. It starts without layer trackers or
    // remembered contents, so track_layers sets it up when recording and each layer counts as not
    // yet drawn.
    if (const uint32_t layers = local_array_layers(used, local.budget, local.size, local_shadow.maps.size,
                                                   static_cast<uint32_t>(local_shadow.maps.layer_views.size()))) {
      auto made = create_shadow_maps(gpu, local.size, layers);
      if (!made) return std::unexpected(made.error());
      local_shadow = TrackedShadowArray{std::move(*made), {}, {}};
    }
    view_projs.reserve(used);
    for (const LocalAssignment& a : assigned) {
      for (const Mat4f& vp : fit_local_layers(frame.lights[a.light], a, local.size)) view_projs.push_back(vp);
    }
    // `layer` walks view_projs in the order it was filled: assignments of 1 and 6 layers get the
    // spans 0 to 1 and 1 to 7. view_projs must not grow from here on, or the spans would dangle.
    size_t layer = 0;
    for (const LocalAssignment& a : assigned) {
      const FrameLight& l = frame.lights[a.light];
      caster_lights.push_back({{l.position[0], l.position[1], l.position[2]},
                               l.range,
                               std::span<const Mat4f>(view_projs).subspan(layer, a.layers)});
      layer += a.layers;
    }
  }

  // The casters: one sphere per shadow-batch instance serves the cascades
  // and the local layers, which are then chosen side by side; the slots
  // follow them.
  std::vector<float>& radii = scratch_.mesh_radii;
  radii.clear();
  for (const GpuMesh& m : meshes) radii.push_back(m.radius);
  // Started only now because it reads the cascades, radii and caster lights by reference. Until
  // the join this thread must not touch caster_spheres, cascade_casters, the layer casters or
  // main_count.
  jobs.start([&] {
    WorkerPool& pool = global_pool();
    if (lighting.shadows || local_on)
      compute_caster_spheres(drawn, list.shadow_batches, radii, caster_spheres, &pool);
    const auto sun = [&] {
      if (lighting.shadows) {
        choose_cascade_casters(drawn, list.shadow_batches, caster_spheres, cascades, cascade_casters, &pool);
      } else {
        for (CascadeCasters& c : cascade_casters) {
          c.draws.clear();
          c.slots.clear();
        }
      }
    };
    const auto layers = [&] {
      if (local_on)
        local_layer_casters(drawn.size(), list.shadow_batches, caster_spheres, caster_lights, scratch_.layer_casters);
      else
        scratch_.layer_casters.lists.clear();
    };
    if (local_on && lighting.shadows && shadow_instances >= kCascadeParallelInstances) {
      pool.parallel_for(2, 1, [&](size_t a, size_t b) {
        for (size_t k = a; k < b; ++k) k == 0 ? sun() : layers();
      });
    } else {
      sun();
      layers();
    }
    const auto reach = [&](const MeshDraw& d) {
      main_count = std::max(main_count, size_t(d.first_instance) + d.instance_count);
    };
    for (const MeshDraw& d : list.batches) reach(d);
    for (const std::vector<MeshDraw>& l : scratch_.layer_casters.lists) {
      for (const MeshDraw& d : l) reach(d);
    }
    main_count = std::min(main_count, drawn.size());
    if (!slots) return;
    auto* out = static_cast<uint32_t*>(slots->mapped);
    std::copy_n(list.slots.begin(), main_count, out);
    // The camera and local layers index the list's own slots, so that prefix is copied unchanged;
    // each cascade's list follows. With a main_count of 100 and cascade lists of 30 and 20, these
    // start at 100 and 130.
    size_t at = main_count;
    for (const CascadeCasters& c : cascade_casters) {
      std::copy(c.slots.begin(), c.slots.end(), out + at);
      at += c.slots.size();
    }
  });

  frame.main_cut = cut_draws(list.batches, drawn, main_view, 0);
  if (!list.particles.empty()) {
    auto slice = write_slice(frame_allocator->allocator(), list.particles.data(),
                             list.particles.size() * sizeof(GpuParticle), 16);
    if (!slice) return std::unexpected(slice.error());
    frame.particle_buffer = *slice;
  }
  if (overlays.lines.size() >= 2) {
    // A line takes two vertices, and the integer division drops an odd last one: 5 vertices are
    // written as 4.
    auto slice = write_slice(frame_allocator->allocator(), overlays.lines.data(),
                             overlays.lines.size() / 2 * 2 * sizeof(LineVertex), 16);
    if (!slice) return std::unexpected(slice.error());
    frame.line_buffer = *slice;
  }
  frame.batches = list.batches;
  frame.particle_ranges = list.particle_ranges;
  frame.lighting = lighting;
  frame.time = time;
  // Everything below reads what the jobs wrote, above all main_count and the chosen casters.
  jobs.join();

  frame.local_layers.reserve(view_projs.size());
  for (size_t k = 0; k < view_projs.size(); ++k) {
    LocalLayer made{view_projs[k], scratch_.layer_casters.lists[k], {}};
    made.cut = cut_draws(made.casters, drawn, shadow_view, 0);
    frame.local_layers.push_back(std::move(made));
  }
  size_t start = main_count;
  for (size_t c = 0; c < kCascadeCount; ++c) {
    const CascadeCasters& casters = cascade_casters[c];
    frame.cascade_draws[c].reserve(casters.draws.size());
    for (MeshDraw d : casters.draws) {
      // A cascade's draws count from the start of its own slots; in the frame's buffer they are
      // shifted, so a draw at 4 in a list starting at 130 becomes 134. The cut takes the unshifted
      // draws and gets `start` as its offset instead.
      d.first_instance += static_cast<uint32_t>(start);
      frame.cascade_draws[c].push_back(d);
    }
    frame.cascade_cuts[c] =
        cut_draws(casters.draws, {list.instances, casters.slots}, shadow_view, static_cast<uint32_t>(start));
    start += casters.slots.size();
  }
  if (start > 0 && slots) {
    slots->size = start * sizeof(uint32_t);
    frame.instance_buffer = records;
    frame.slot_buffer = slots;
  }
  // What drawing each shadow layer gives, as record_shadows draws them;
  // with many casters the layers are hashed side by side on the pool.
  const bool sun_drawn = frame.instance_buffer && lighting.shadows;
  std::array<size_t, kCascadeCount> firsts{};
  for (size_t c = 0, first = main_count; c < kCascadeCount; first += cascade_casters[c].slots.size(), ++c)
    firsts[c] = first;
  // Each call writes the entry of its own k and nothing else shared, so layers can be hashed in
  // parallel without a lock. A layer that will not be drawn is hashed with a null view.
  const auto contents = [&](size_t k) {
    if (k < kCascadeCount) {
      const CascadeCasters& casters = cascade_casters[k];
      frame.cascade_contents[k] =
          layer_contents(sun_drawn ? &frame.cascades[k].view_proj : nullptr, sun_shadow_size, frame.cascades[k].read,
                         casters.draws, frame.cascade_cuts[k], static_cast<uint32_t>(firsts[k]),
                         {list.instances, casters.slots}, lighting, time);
      return;
    }
    LocalLayer& l = frame.local_layers[k - kCascadeCount];
    const bool drawn_here = frame.instance_buffer && !l.casters.empty();
    const uint32_t size = local_shadow.maps.size;
    l.contents = layer_contents(drawn_here ? &l.view_proj : nullptr, size, {size, size}, l.casters, l.cut, 0,
                                drawn, lighting, time);
  };
  const size_t layers = kCascadeCount + frame.local_layers.size();
  if (shadow_instances >= kCascadeParallelInstances) {
    global_pool().parallel_for(layers, 1, [&](size_t a, size_t b) {
      for (size_t k = a; k < b; ++k) contents(k);
    });
  } else {
    for (size_t k = 0; k < layers; ++k) contents(k);
  }
  frame.gi_grids = gi_grids;
  // This reference raises the field's use count, which keeps take_gi_results from refilling it
  // while the frame lives.
  if (lighting.gi > 0) frame.probe_field = probe_field;
  frame.local_shadow_maps = local_shadow.maps;
  return frame;
}

}  // namespace hv::render
