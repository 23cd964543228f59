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

// Runs fn(first, last) over the pieces of kCullPiece of n items: on the pool
// one piece at a time from kCullParallelItems items on, else in one call
// here.
template <class Fn>
void for_cull_pieces(WorkerPool* pool, std::size_t n, Fn&& fn) {
  const std::size_t pieces = (n + kCullPiece - 1) / kCullPiece;
  if (pool && n >= kCullParallelItems)
    pool->parallel_for(pieces, 1, fn);
  else if (pieces > 0)
    fn(0, pieces);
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
  if (!caster && !context.shadow_lights.empty()) {
    // Only the lights whose centre x could be near enough; squared, so the
    // tests need no square root.
    // Widened a little so that rounding never leaves out a light the exact
    // test below would keep.
    const float reach = (radius + context.widest_light) * 1.0001f + 0.001f;
    const std::span<const ShadowLight> lights = context.shadow_lights;
    auto l = std::lower_bound(lights.begin(), lights.end(), entity.position.x - reach,
                              [](const ShadowLight& a, float x) { return a.centre.x < x; });
    for (; !caster && l != lights.end() && !(l->centre.x > entity.position.x + reach); ++l) {
      const float touch = l->range + radius;
      caster = touch >= 0 && squared_distance(entity.position, l->centre) <= touch * touch;
    }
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
  // The instances and slots are resized, not cleared: what is overwritten
  // anyway is not zeroed first.
  out.batches.clear();
  out.shadow_batches.clear();
  out.gi_batches.clear();
  find_shadow_lights(entities, view, pool);
  classify(entities, view, pool);
  assign_batches(view.mesh_radii.size(), out, pool);
  order_draws(out, pool);
  write_instances(entities, out, pool);
}

void FrameCull::find_shadow_lights(std::span<const engine::EntityRecord> entities, const CullView& view,
                                   WorkerPool* pool) {
  shadow_lights_.clear();
  if (view.light_shadows == 0) return;
  const auto keep = [&](const engine::EntityRecord& e) {
    return is_lit(e.light) && light_casts_shadows(e.light) && sphere_in_frustum(view.frustum, e.position, e.light.range);
  };
  // Each piece collects its own lights; joined in piece order they are the
  // serial list.
  const std::size_t pieces = (entities.size() + kCullPiece - 1) / kCullPiece;
  if (pieces_.size() < pieces) pieces_.resize(pieces);
  for_cull_pieces(pool, entities.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      std::vector<ShadowLight>& found = pieces_[p].lights;
      found.clear();
      const std::size_t end = std::min(entities.size(), (p + 1) * kCullPiece);
      for (std::size_t i = p * kCullPiece; i < end; ++i)
        if (keep(entities[i])) found.push_back({entities[i].position, entities[i].light.range});
    }
  });
  for (std::size_t p = 0; p < pieces; ++p)
    shadow_lights_.insert(shadow_lights_.end(), pieces_[p].lights.begin(), pieces_[p].lights.end());
  if (shadow_lights_.size() > kMaxShadowLights) {
    std::stable_sort(shadow_lights_.begin(), shadow_lights_.end(), [&](const ShadowLight& a, const ShadowLight& b) {
      return squared_distance(a.centre, view.camera) < squared_distance(b.centre, view.camera);
    });
    shadow_lights_.resize(kMaxShadowLights);
  }
}

void FrameCull::classify(std::span<const engine::EntityRecord> entities, const CullView& view, WorkerPool* pool) {
  cull_results_.resize(entities.size());
  lights_by_x_.clear();
  float widest = 0;
  for (const ShadowLight& l : shadow_lights_) {
    if (std::isnan(l.range) || std::isnan(l.centre.x)) continue;
    lights_by_x_.push_back(l);
    widest = lights_by_x_.size() == 1 ? l.range : std::max(widest, l.range);
  }
  std::sort(lights_by_x_.begin(), lights_by_x_.end(),
            [](const ShadowLight& a, const ShadowLight& b) { return a.centre.x < b.centre.x; });
  const CullContext context{&view, sun_shadow_reach(view.shadow_distance), lights_by_x_, widest};
  for_cull_items(pool, entities.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t i = first; i < last; ++i) cull_results_[i] = cull_instance(context, entities[i]);
  });
}

void FrameCull::assign_batches(std::size_t mesh_count, DrawList& out, WorkerPool* pool) {
  // Keys: every mesh with its own materials first, at its own index; then
  // each (mesh, material) pair in the order it is first met. Each piece of
  // entities finds its own pairs in its own order; joined in piece order
  // they give the serial order.
  const std::size_t n = cull_results_.size();
  const std::size_t pieces = (n + kCullPiece - 1) / kCullPiece;
  if (pieces_.size() < pieces) pieces_.resize(pieces);
  entity_batch_.resize(n);
  constexpr std::uint32_t kPieceKey = 0x80000000u;
  for_cull_pieces(pool, n, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      Piece& piece = pieces_[p];
      piece.keys.clear();
      piece.key_index.clear();
      piece.drawn = 0;
      const std::size_t end = std::min(n, (p + 1) * kCullPiece);
      for (std::size_t i = p * kCullPiece; i < end; ++i) {
        const CullResult& r = cull_results_[i];
        if (!(r.flags & kCullDrawn)) continue;
        ++piece.drawn;
        if (r.material == 0) {
          entity_batch_[i] = r.mesh;
          continue;
        }
        const std::uint64_t key = (std::uint64_t{r.mesh} << 32) | r.material;
        const auto [at, added] = piece.key_index.try_emplace(key, static_cast<std::uint32_t>(piece.keys.size()));
        if (added) piece.keys.push_back({r.mesh, r.material});
        entity_batch_[i] = kPieceKey | at->second;
      }
    }
  });

  batch_keys_.resize(mesh_count);
  for (std::size_t m = 0; m < mesh_count; ++m) batch_keys_[m] = {static_cast<std::uint32_t>(m), 0};
  batch_key_index_.clear();
  std::uint32_t drawn = 0;
  for (std::size_t p = 0; p < pieces; ++p) {
    Piece& piece = pieces_[p];
    piece.first_drawn = drawn;
    drawn += piece.drawn;
    piece.remap.clear();
    for (const BatchKey& k : piece.keys) {
      const std::uint64_t key = (std::uint64_t{k.mesh} << 32) | k.material;
      const auto [at, added] = batch_key_index_.try_emplace(key, static_cast<std::uint32_t>(batch_keys_.size()));
      if (added) batch_keys_.push_back(k);
      piece.remap.push_back(at->second);
    }
  }
  drawn_entities_.resize(drawn);

  // Each piece counts its slots per pass and key, its entities' keys made
  // global and its drawn entities listed.
  // The counts are laid out by pass, key, then piece, so the running total
  // below reads them in order.
  const std::size_t keys = batch_keys_.size();
  piece_slots_.assign(3 * keys * pieces, 0);
  for_cull_pieces(pool, n, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      const Piece& piece = pieces_[p];
      std::uint32_t* counts = piece_slots_.data() + p;
      std::uint32_t at = piece.first_drawn;
      const std::size_t end = std::min(n, (p + 1) * kCullPiece);
      for (std::size_t i = p * kCullPiece; i < end; ++i) {
        const std::uint8_t flags = cull_results_[i].flags;
        if (!(flags & kCullDrawn)) continue;
        std::uint32_t& batch = entity_batch_[i];
        if (batch & kPieceKey) batch = piece.remap[batch & ~kPieceKey];
        drawn_entities_[at++] = static_cast<std::uint32_t>(i);
        for (std::size_t pass = 0; pass < 3; ++pass)
          if (flags & (1u << pass)) ++counts[(pass * keys + batch) * pieces];
      }
    }
  });

  // One running total through the three passes: the camera's slots, then
  // the casters', then the global illumination's; within a batch, piece by
  // piece. Each piece's count becomes its first free slot.
  std::vector<MeshDraw>* lists[3] = {&out.batches, &out.shadow_batches, &out.gi_batches};
  std::uint32_t total = 0;
  for (std::size_t pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < keys; ++k) {
      const std::uint32_t batch_first = total;
      std::uint32_t* counts = piece_slots_.data() + (pass * keys + k) * pieces;
      for (std::size_t p = 0; p < pieces; ++p) {
        std::uint32_t& count = counts[p];
        const std::uint32_t c = count;
        count = total;
        total += c;
      }
      if (total > batch_first)
        lists[pass]->push_back({batch_keys_[k].mesh, batch_keys_[k].material, batch_first, total - batch_first});
    }
  }
  out.slots.resize(total);
}

void FrameCull::order_draws(DrawList& out, WorkerPool* pool) {
  // The pieces write disjoint slots, each through its own free-slot row;
  // the n-th entity drawn by any pass has the n-th instance record.
  const std::size_t n = cull_results_.size();
  const std::size_t pieces = (n + kCullPiece - 1) / kCullPiece;
  const std::size_t keys = batch_keys_.size();
  for_cull_pieces(pool, n, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) {
      std::uint32_t* next = piece_slots_.data() + p;
      std::uint32_t record = pieces_[p].first_drawn;
      const std::size_t end = std::min(n, (p + 1) * kCullPiece);
      for (std::size_t i = p * kCullPiece; i < end; ++i) {
        const std::uint8_t flags = cull_results_[i].flags;
        if (!(flags & kCullDrawn)) continue;
        const std::uint32_t batch = entity_batch_[i];
        for (std::size_t pass = 0; pass < 3; ++pass)
          if (flags & (1u << pass)) out.slots[next[(pass * keys + batch) * pieces]++] = record;
        ++record;
      }
    }
  });
}

void FrameCull::write_instances(std::span<const engine::EntityRecord> entities, DrawList& out, WorkerPool* pool) {
  out.instances.resize(drawn_entities_.size());
  for_cull_items(pool, drawn_entities_.size(), [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) out.instances[k] = gpu_instance(entities[drawn_entities_[k]]);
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
    const auto first = static_cast<std::uint32_t>(out.slots.size());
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
      out.slots.push_back(static_cast<std::uint32_t>(out.instances.size()));
      out.instances.push_back(g);
    }
    const auto count = static_cast<std::uint32_t>(out.slots.size()) - first;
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
