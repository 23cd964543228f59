#include "render/cull/frame_cull.h"

#include <algorithm>
#include <cmath>

#include "asset/math/transform.h"
#include "engine/physics/pose_math.h"
#include "platform/threads/pool.h"
#include "render/cull/frame_lists.h"
#include "render/view_math/view_math.h"

namespace hv::render {

namespace {

float distance_between(engine::Vec3 a, engine::Vec3 b) { return engine::length(a - b); }

float squared_distance(engine::Vec3 a, engine::Vec3 b) {
  const engine::Vec3 d = a - b;
  return engine::dot(d, d);
}

bool is_lit(const engine::EntityLight& light) { return light.kind != engine::kNoLight && light.intensity > 0; }

// Runs fn(begin, end) over [0, n): on the pool in pieces of at least
// kCullPiece from kCullParallelItems items on, else in one call here.
template <class Fn>
void for_cull_items(WorkerPool* pool, std::size_t n, Fn&& fn) {
  if (pool && n >= kCullParallelItems)
    pool->parallel_for(n, kCullPiece, fn);
  else if (n > 0)
    fn(0, n);
}

}  // namespace

bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius) {
  return !frustum || sphere_inside(frustum->planes, {centre.x, centre.y, centre.z}, radius);
}

float sun_shadow_reach(float shadow_distance) { return shadow_distance + std::max(shadow_distance, 50.0f); }

CullResult cull_instance(const CullContext& context, const engine::EntityRecord& entity) {
  const CullView& view = *context.view;
  const bool gi_on = view.gi > 0;
  CullResult out{entity.mesh, 0, entity.material};
  const engine::EntityLight& light = entity.light;
  if (is_lit(light)) {
    if (sphere_in_frustum(view.frustum, entity.position, light.range)) out.flags |= kCullLight;
    if (gi_on && distance_between(entity.position, view.camera) <= light.range + kGiReach) out.flags |= kCullGiLight;
  }
  if (!entity.visible || entity.mesh >= view.mesh_radii.size()) return out;
  const engine::Vec3& s = entity.scale;
  const float radius =
      view.mesh_radii[entity.mesh] * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
  if (sphere_in_frustum(view.frustum, entity.position, radius)) out.flags |= kCullMain;
  const float to_camera = distance_between(entity.position, view.camera);
  bool caster = view.sun_shadows && to_camera <= context.shadow_reach + radius;
  // Squared, so the up to 64 tests an entity beyond the sun's reach makes
  // need no square root.
  for (std::size_t i = 0; !caster && i < context.shadow_lights.size(); ++i) {
    const ShadowLight& l = context.shadow_lights[i];
    const float touch = l.range + radius;
    caster = touch >= 0 && squared_distance(entity.position, l.centre) <= touch * touch;
  }
  if (caster) out.flags |= kCullShadow;
  if (gi_on && to_camera <= radius + kGiReach) out.flags |= kCullGi;
  return out;
}

GpuInstance gpu_instance(const engine::EntityRecord& e) {
  GpuInstance g;
  g.model = asset::trs_matrix({e.position.x, e.position.y, e.position.z},
                              {e.rotation.x, e.rotation.y, e.rotation.z, e.rotation.w}, {e.scale.x, e.scale.y, e.scale.z});
  g.color = {e.color.x, e.color.y, e.color.z, 1.0f};
  g.params = {e.emissive, e.roughness, e.metallic, std::clamp(e.sway, 0.0f, 1.0f)};
  return g;
}

void FrameCull::build(std::span<const engine::EntityRecord> entities, const CullView& view, DrawList& out,
                      WorkerPool* pool) {
  // The instances are resized, not cleared: what is overwritten anyway is
  // not zeroed first.
  out.batches.clear();
  out.shadow_batches.clear();
  out.gi_batches.clear();
  find_shadow_lights(entities, view, pool);
  classify(entities, view, pool);
  assign_batches(view.mesh_radii.size(), out);
  order_draws(pool);
  write_instances(entities, out, pool);
}

void FrameCull::find_shadow_lights(std::span<const engine::EntityRecord> entities, const CullView& view,
                                   WorkerPool* pool) {
  shadow_lights_.clear();
  if (view.light_shadows == 0) return;
  const auto keep = [&](const engine::EntityRecord& e) {
    return is_lit(e.light) && light_casts_shadows(e.light) && sphere_in_frustum(view.frustum, e.position, e.light.range);
  };
  if (pool && entities.size() >= kCullParallelItems) {
    // Each piece collects its own lights; joined in piece order they are
    // the serial list.
    const std::size_t pieces = (entities.size() + kCullPiece - 1) / kCullPiece;
    if (light_pieces_.size() < pieces) light_pieces_.resize(pieces);
    pool->parallel_for(pieces, 1, [&](std::size_t first, std::size_t last) {
      for (std::size_t p = first; p < last; ++p) {
        std::vector<ShadowLight>& found = light_pieces_[p];
        found.clear();
        const std::size_t end = std::min(entities.size(), (p + 1) * kCullPiece);
        for (std::size_t i = p * kCullPiece; i < end; ++i)
          if (keep(entities[i])) found.push_back({entities[i].position, entities[i].light.range});
      }
    });
    for (std::size_t p = 0; p < pieces; ++p)
      shadow_lights_.insert(shadow_lights_.end(), light_pieces_[p].begin(), light_pieces_[p].end());
  } else {
    for (const engine::EntityRecord& e : entities)
      if (keep(e)) shadow_lights_.push_back({e.position, e.light.range});
  }
  if (shadow_lights_.size() > kMaxShadowLights) {
    std::stable_sort(shadow_lights_.begin(), shadow_lights_.end(), [&](const ShadowLight& a, const ShadowLight& b) {
      return squared_distance(a.centre, view.camera) < squared_distance(b.centre, view.camera);
    });
    shadow_lights_.resize(kMaxShadowLights);
  }
}

void FrameCull::classify(std::span<const engine::EntityRecord> entities, const CullView& view, WorkerPool* pool) {
  cull_results_.resize(entities.size());
  const CullContext context{&view, sun_shadow_reach(view.shadow_distance), shadow_lights_};
  for_cull_items(pool, entities.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) cull_results_[i] = cull_instance(context, entities[i]);
  });
}

void FrameCull::assign_batches(std::size_t mesh_count, DrawList& out) {
  // Keys: every mesh with its own materials first, at its own index; then
  // each (mesh, material) pair in the order it is first met.
  batch_keys_.resize(mesh_count);
  for (std::size_t m = 0; m < mesh_count; ++m) batch_keys_[m] = {static_cast<std::uint32_t>(m), 0};
  batch_key_index_.clear();
  batch_of_.clear();
  for (const CullResult& r : cull_results_) {
    if (!(r.flags & kCullDrawn)) continue;
    std::uint32_t batch = r.mesh;
    if (r.material != 0) {
      const std::uint64_t key = (std::uint64_t{r.mesh} << 32) | r.material;
      const auto [at, added] = batch_key_index_.try_emplace(key, static_cast<std::uint32_t>(batch_keys_.size()));
      if (added) batch_keys_.push_back({r.mesh, r.material});
      batch = at->second;
    }
    batch_of_.push_back(batch);
  }

  for (std::vector<std::uint32_t>& counts : next_) counts.assign(batch_keys_.size(), 0);
  std::size_t drawn = 0;
  for (const CullResult& r : cull_results_) {
    if (!(r.flags & kCullDrawn)) continue;
    const std::uint32_t batch = batch_of_[drawn++];
    for (std::size_t pass = 0; pass < 3; ++pass)
      if (r.flags & (1u << pass)) ++next_[pass][batch];
  }

  // One running total through the three passes: the camera's instances,
  // then the casters', then the global illumination's. Each count becomes
  // the first free slot of its batch.
  std::vector<MeshDraw>* lists[3] = {&out.batches, &out.shadow_batches, &out.gi_batches};
  std::uint32_t total = 0;
  for (std::size_t pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < batch_keys_.size(); ++k) {
      const std::uint32_t n = next_[pass][k];
      if (n == 0) continue;
      lists[pass]->push_back({batch_keys_[k].mesh, batch_keys_[k].material, total, n});
      next_[pass][k] = total;
      total += n;
    }
  }
  draw_order_.resize(total);
}

void FrameCull::order_draws(WorkerPool* pool) {
  // The passes write disjoint ranges, each through its own free-slot list.
  const auto fill = [&](std::size_t first, std::size_t last) {
    for (std::size_t pass = first; pass < last; ++pass) {
      std::vector<std::uint32_t>& next = next_[pass];
      const std::uint8_t bit = static_cast<std::uint8_t>(1u << pass);
      std::size_t drawn = 0;
      for (std::size_t i = 0; i < cull_results_.size(); ++i) {
        const std::uint8_t flags = cull_results_[i].flags;
        if (!(flags & kCullDrawn)) continue;
        const std::uint32_t batch = batch_of_[drawn++];
        if (flags & bit) draw_order_[next[batch]++] = static_cast<std::uint32_t>(i);
      }
    }
  };
  if (pool && cull_results_.size() >= kCullParallelItems)
    pool->parallel_for(3, 1, fill);
  else
    fill(0, 3);
}

void FrameCull::write_instances(std::span<const engine::EntityRecord> entities, DrawList& out, WorkerPool* pool) {
  out.instances.resize(draw_order_.size());
  for_cull_items(pool, draw_order_.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) out.instances[k] = gpu_instance(entities[draw_order_[k]]);
  });
}

void FrameCull::add_scatter_sets(std::span<const std::shared_ptr<const engine::InstancedBatch>> sets,
                                 const CullView& view, DrawList& out) {
  for (const std::shared_ptr<const engine::InstancedBatch>& held : sets) {
    const engine::InstancedBatch& set = *held;
    const bool limited = set.max_distance > 0;
    if (limited && distance_between(set.center, view.camera) - set.radius > set.max_distance) continue;
    if (!sphere_in_frustum(view.frustum, set.center, set.radius)) continue;
    const float span = set.max_distance - set.fade_start;
    const float width = std::max(span * 0.25f, 0.5f);
    const auto first = static_cast<std::uint32_t>(out.instances.size());
    for (const engine::ScatterInstance& i : set.instances) {
      const engine::Vec3 at{i.x, i.y, i.z};
      float fade = 1;
      if (limited) {
        const float t = std::clamp(
            (distance_between(at, view.camera) - set.max_distance + width + std::max(span, 0.0f) * i.random) / width,
            0.0f, 1.0f);
        fade = 1 - t * t * (3 - 2 * t);
        if (fade <= 0) continue;
      }
      const engine::Quat r = engine::quat_mul(i.rotation, set.rotation);
      const engine::Vec3 s = set.scale * (i.scale * fade);
      GpuInstance g;
      g.model = asset::trs_matrix({at.x, at.y, at.z}, {r.x, r.y, r.z, r.w}, {s.x, s.y, s.z});
      g.color = {set.color.x, set.color.y, set.color.z, 1.0f};
      g.params = {set.emissive, set.roughness, set.metallic, std::clamp(set.sway, 0.0f, 1.0f)};
      out.instances.push_back(g);
    }
    const auto count = static_cast<std::uint32_t>(out.instances.size()) - first;
    if (count == 0) continue;
    if (!out.batches.empty()) {
      MeshDraw& last = out.batches.back();
      if (last.mesh == set.mesh && last.material == set.material && last.first_instance + last.instance_count == first) {
        last.instance_count += count;
        continue;
      }
    }
    out.batches.push_back({set.mesh, set.material, first, count});
  }
}

}  // namespace hv::render
