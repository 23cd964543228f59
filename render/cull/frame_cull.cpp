#include "render/cull/frame_cull.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>
#include <limits>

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

// The frustum's first four planes side by side, so that one sphere meets
// them in a single row of vector operations without a branch; each lane
// adds its terms in the order the one-plane test does, so it decides alike.
struct CullPlanes {
  bool any = false;
  __m128 a{}, b{}, c{}, d{};
  std::array<float, 4> last{};

  explicit CullPlanes(const std::optional<Frustum>& frustum) {
    if (!frustum) return;
    any = true;
    const auto& p = frustum->planes;
    a = _mm_setr_ps(p[0][0], p[1][0], p[2][0], p[3][0]);
    b = _mm_setr_ps(p[0][1], p[1][1], p[2][1], p[3][1]);
    c = _mm_setr_ps(p[0][2], p[1][2], p[2][2], p[3][2]);
    d = _mm_setr_ps(p[0][3], p[1][3], p[2][3], p[3][3]);
    last = p[4];
  }

  bool pass(engine::Vec3 centre, float radius) const {
    if (!any) return true;
    const __m128 side = _mm_add_ps(
        _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, _mm_set1_ps(centre.x)), _mm_mul_ps(b, _mm_set1_ps(centre.y))),
                   _mm_mul_ps(c, _mm_set1_ps(centre.z))),
        d);
    const bool first_four = _mm_movemask_ps(_mm_cmplt_ps(side, _mm_set1_ps(-radius))) == 0;
    const bool fifth = !(last[0] * centre.x + last[1] * centre.y + last[2] * centre.z + last[3] < -radius);
    return first_four & fifth;
  }
};

// The steps along x by which an entity finds the first shadow light it
// could touch.
constexpr std::uint32_t kLightBuckets = 64;

// The shadow lights sorted by centre x, and a table that gives for a
// position along x a light no later than the first one at or beyond it:
// positions map to even steps by a formula that never decreases with x, so
// every light at or beyond a position is at or beyond its step's start.
struct LightsAlongX {
  std::span<const ShadowLight> lights;
  std::span<const std::uint32_t> starts;  // kLightBuckets + 1: the first light of each step and after
  float lowest = 0;
  float per_metre = 0;  // steps per metre; 0 puts everything in the first step
  float widest = 0;     // the largest range among the lights
  // The lights' x, y, z and range in four columns of a multiple of four;
  // the padding lies beyond every position and touches
  // nothing.
  std::span<const float> columns;

  std::uint32_t step(float x) const {
    if (!(x > lowest)) return 0;
    const float t = (x - lowest) * per_metre;
    return t >= float(kLightBuckets) ? kLightBuckets : static_cast<std::uint32_t>(t);
  }

  // Fills `starts` for sorted lights.
  void count_steps(std::vector<std::uint32_t>& starts_out) {
    lowest = lights.empty() ? 0 : lights.front().centre.x;
    const float span = lights.empty() ? 0 : lights.back().centre.x - lowest;
    per_metre = span > 0 && std::isfinite(span) ? float(kLightBuckets) / span : 0;
    starts_out.assign(kLightBuckets + 1, 0);
    std::uint32_t at = 0;
    for (std::uint32_t b = 0; b <= kLightBuckets; ++b) {
      while (at < lights.size() && step(lights[at].centre.x) < b) ++at;
      starts_out[b] = at;
    }
    starts = starts_out;
  }

  // Fills `columns` for sorted lights.
  void fill_columns(std::vector<float>& columns_out) {
    const std::size_t stride = (lights.size() + 3) & ~std::size_t{3};
    columns_out.assign(4 * stride, 0);
    for (std::size_t k = 0; k < stride; ++k) {
      const bool real = k < lights.size();
      columns_out[k] = real ? lights[k].centre.x : std::numeric_limits<float>::infinity();
      columns_out[stride + k] = real ? lights[k].centre.y : 0;
      columns_out[2 * stride + k] = real ? lights[k].centre.z : 0;
      columns_out[3 * stride + k] = real ? lights[k].range : -std::numeric_limits<float>::infinity();
    }
    columns = columns_out;
  }
};

// What the flags of every entity of a frame are tested against.
// The view's values are held here, where the compiler can keep them in
// registers while the results are written.
struct CullTests {
  CullPlanes planes;
  engine::Vec3 camera;
  const float* radii;
  std::size_t mesh_count;
  float shadow_reach;
  LightsAlongX lights;
  bool has_lights;
  bool sun_shadows;
  bool gi_on;

  CullTests(const CullView& v, const LightsAlongX& along_x)
      : planes(v.frustum),
        camera(v.camera),
        radii(v.mesh_radii.data()),
        mesh_count(v.mesh_radii.size()),
        shadow_reach(sun_shadow_reach(v.shadow_distance)),
        lights(along_x),
        has_lights(!along_x.lights.empty()),
        sun_shadows(v.sun_shadows),
        gi_on(v.gi > 0) {}

  bool touches_shadow_light(engine::Vec3 centre, float radius) const {
    // Only the lights whose centre x could be near enough, four at a time.
    // Widened a little so that rounding never leaves out a light the exact
    // test would keep.
    const float reach = (radius + lights.widest) * 1.0001f + 0.001f;
    const float low = centre.x - reach;
    const float high = centre.x + reach;
    const __m128 low4 = _mm_set1_ps(low);
    const __m128 high4 = _mm_set1_ps(high);
    const __m128 x = _mm_set1_ps(centre.x);
    const __m128 y = _mm_set1_ps(centre.y);
    const __m128 z = _mm_set1_ps(centre.z);
    const __m128 r = _mm_set1_ps(radius);
    const float* xs = lights.columns.data();
    const std::size_t stride = lights.columns.size() / 4;
    for (std::size_t k = lights.starts[lights.step(low)] & ~std::size_t{3}; k < stride; k += 4) {
      const __m128 lx = _mm_loadu_ps(xs + k);
      const __m128 near_in_x = _mm_and_ps(_mm_cmpnlt_ps(lx, low4), _mm_cmpngt_ps(lx, high4));
      const __m128 dx = _mm_sub_ps(x, lx);
      const __m128 dy = _mm_sub_ps(y, _mm_loadu_ps(xs + stride + k));
      const __m128 dz = _mm_sub_ps(z, _mm_loadu_ps(xs + 2 * stride + k));
      const __m128 squared = _mm_add_ps(_mm_add_ps(_mm_mul_ps(dx, dx), _mm_mul_ps(dy, dy)), _mm_mul_ps(dz, dz));
      const __m128 touch = _mm_add_ps(_mm_loadu_ps(xs + 3 * stride + k), r);
      const __m128 touching = _mm_and_ps(_mm_cmpge_ps(touch, _mm_setzero_ps()),
                                         _mm_cmple_ps(squared, _mm_mul_ps(touch, touch)));
      if (_mm_movemask_ps(_mm_and_ps(near_in_x, touching)) != 0) return true;
      if (xs[k + 3] > high) break;  // sorted: the rest lie beyond too
    }
    return false;
  }

  CullResult classify(const engine::EntityRecord& entity) const {
    CullResult out{entity.mesh, 0, entity.material};
    const engine::EntityLight& light = entity.light;
    const engine::Vec3 at = entity.position;
    if (is_lit(light)) {
      if (planes.pass(at, light.range)) out.flags |= kCullLight;
      if (gi_on && distance_between(at, camera) <= light.range + kGiReach) out.flags |= kCullGiLight;
    }
    if (!entity.visible || entity.mesh >= mesh_count) return out;
    const engine::Vec3& s = entity.scale;
    const float radius = radii[entity.mesh] * std::max({std::fabs(s.x), std::fabs(s.y), std::fabs(s.z)});
    // Whether an entity is in view, near enough or lit by the sun varies
    // from one to the next, so the flags are combined without branches.
    const float to_camera = distance_between(at, camera);
    const bool sun = sun_shadows & (to_camera <= shadow_reach + radius);
    const bool gi = gi_on & (to_camera <= radius + kGiReach);
    unsigned flags = out.flags | unsigned{planes.pass(at, radius)} | unsigned{sun} << 1 | unsigned{gi} << 2;
    if (!sun && has_lights && touches_shadow_light(at, radius)) flags |= kCullShadow;
    out.flags = static_cast<std::uint8_t>(flags);
    return out;
  }
};

}  // namespace

bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius) {
  return !frustum || sphere_inside(frustum->planes, {centre.x, centre.y, centre.z}, radius);
}

float sun_shadow_reach(float shadow_distance) { return shadow_distance + std::max(shadow_distance, 50.0f); }

std::size_t FrameCull::split(std::size_t n, WorkerPool* pool) {
  std::size_t count = 1;
  if (pool && n >= kCullParallelItems)
    count = std::clamp<std::size_t>(static_cast<std::size_t>(pool->threads()) * kCullPiecesPerThread, 1,
                                    n / kCullPiece);
  if (pieces_.size() < count) pieces_.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    pieces_[p].begin = n * p / count;
    pieces_[p].end = n * (p + 1) / count;
  }
  piece_count_ = count;
  return count;
}

// Runs fn(piece) for each piece of the last split: on the pool when there
// are several, else here.
template <class Fn>
void FrameCull::for_pieces(WorkerPool* pool, Fn&& fn) {
  if (piece_count_ == 1 || !pool) {
    for (std::size_t p = 0; p < piece_count_; ++p) fn(pieces_[p]);
    return;
  }
  pool->parallel_for(piece_count_, 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t p = first; p < last; ++p) fn(pieces_[p]);
  });
}

void FrameCull::build(std::span<const engine::EntityRecord> entities, const CullView& view, DrawList& out,
                      WorkerPool* pool) {
  // The instances and slots are resized, not cleared: what is overwritten
  // anyway is not zeroed first.
  find_shadow_lights(entities, view, pool);
  classify(entities, view, pool);
  assign_batches(view.mesh_radii.size(), out);
  fill_draws(entities, out, pool);
}

void FrameCull::find_shadow_lights(std::span<const engine::EntityRecord> entities, const CullView& view,
                                   WorkerPool* pool) {
  shadow_lights_.clear();
  if (view.light_shadows == 0) return;
  const CullPlanes planes(view.frustum);
  // Each piece collects its own lights; joined in piece order they are the
  // serial list.
  split(entities.size(), pool);
  for_pieces(pool, [&](Piece& piece) {
    piece.lights.clear();
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      const engine::EntityRecord& e = entities[i];
      if (is_lit(e.light) && light_casts_shadows(e.light) && planes.pass(e.position, e.light.range))
        piece.lights.push_back({e.position, e.light.range});
    }
  });
  for (std::size_t p = 0; p < piece_count_; ++p)
    shadow_lights_.insert(shadow_lights_.end(), pieces_[p].lights.begin(), pieces_[p].lights.end());
  if (shadow_lights_.size() > kMaxShadowLights) {
    std::stable_sort(shadow_lights_.begin(), shadow_lights_.end(), [&](const ShadowLight& a, const ShadowLight& b) {
      return squared_distance(a.centre, view.camera) < squared_distance(b.centre, view.camera);
    });
    shadow_lights_.resize(kMaxShadowLights);
  }
}

void FrameCull::classify(std::span<const engine::EntityRecord> entities, const CullView& view, WorkerPool* pool) {
  const std::size_t n = entities.size();
  cull_results_.resize(n);
  entity_batch_.resize(n);
  lights_by_x_.clear();
  float widest = 0;
  for (const ShadowLight& l : shadow_lights_) {
    if (std::isnan(l.range) || std::isnan(l.centre.x)) continue;
    lights_by_x_.push_back(l);
    widest = lights_by_x_.size() == 1 ? l.range : std::max(widest, l.range);
  }
  std::sort(lights_by_x_.begin(), lights_by_x_.end(),
            [](const ShadowLight& a, const ShadowLight& b) { return a.centre.x < b.centre.x; });
  LightsAlongX along_x{lights_by_x_, {}, 0, 0, widest};
  along_x.count_steps(light_bucket_starts_);
  along_x.fill_columns(light_columns_);
  const CullTests tests(view, along_x);
  mesh_count_ = view.mesh_radii.size();
  const auto meshes = static_cast<std::uint32_t>(mesh_count_);
  // Each entity drawn by any pass is counted where it is classified, while
  // its record is at hand: per pass, under the mesh's own key when it has
  // no material, else under its piece's key for the pair.
  split(n, pool);
  for_pieces(pool, [&](Piece& piece) {
    piece.keys.clear();
    piece.key_index.clear();
    piece.counts.assign(3 * mesh_count_, 0);
    std::uint32_t drawn = 0;
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      const CullResult r = tests.classify(entities[i]);
      cull_results_[i] = r;
      if (!(r.flags & kCullDrawn)) continue;
      ++drawn;
      std::uint32_t batch = r.mesh;
      if (r.material != 0) {
        const auto next = static_cast<std::uint32_t>(meshes + piece.keys.size());
        const auto [at, added] = piece.key_index.find_or_add(r.mesh, r.material, next);
        if (added) {
          piece.keys.push_back({r.mesh, r.material});
          piece.counts.insert(piece.counts.end(), 3, 0);
        }
        batch = at;
      }
      entity_batch_[i] = batch;
      std::uint32_t* counts = piece.counts.data() + 3 * std::size_t{batch};
      counts[0] += r.flags & 1u;
      counts[1] += (r.flags >> 1) & 1u;
      counts[2] += (r.flags >> 2) & 1u;
    }
    piece.drawn = drawn;
  });
}

void FrameCull::assign_batches(std::size_t mesh_count, DrawList& out) {
  // Keys: every mesh with its own materials first, at its own index; then
  // each (mesh, material) pair in the order it is first met. Each piece
  // found its own pairs in its own order; joined in piece order they give
  // the serial order.
  out.batches.clear();
  out.shadow_batches.clear();
  out.gi_batches.clear();
  batch_keys_.resize(mesh_count);
  for (std::size_t m = 0; m < mesh_count; ++m) batch_keys_[m] = {static_cast<std::uint32_t>(m), 0};
  batch_key_index_.clear();
  std::uint32_t drawn = 0;
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    piece.first_drawn = drawn;
    drawn += piece.drawn;
    piece.remap.clear();
    for (const BatchKey& k : piece.keys) {
      const auto next = static_cast<std::uint32_t>(batch_keys_.size());
      const auto [at, added] = batch_key_index_.find_or_add(k.mesh, k.material, next);
      if (added) batch_keys_.push_back(k);
      piece.remap.push_back(at);
    }
  }
  const std::size_t keys = batch_keys_.size();
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    piece.next.assign(3 * keys, 0);
    std::copy_n(piece.counts.begin(), 3 * mesh_count, piece.next.begin());
    for (std::size_t k = 0; k < piece.keys.size(); ++k)
      std::copy_n(piece.counts.begin() + 3 * (mesh_count + k), 3, piece.next.begin() + 3 * piece.remap[k]);
  }

  // One running total through the three passes: the camera's slots, then
  // the casters', then the global illumination's; within a batch, piece by
  // piece. Each piece's count becomes its first free slot.
  std::vector<MeshDraw>* lists[3] = {&out.batches, &out.shadow_batches, &out.gi_batches};
  std::uint32_t total = 0;
  for (std::size_t pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < keys; ++k) {
      const std::uint32_t batch_first = total;
      for (std::size_t p = 0; p < piece_count_; ++p) {
        std::uint32_t& count = pieces_[p].next[3 * k + pass];
        const std::uint32_t c = count;
        count = total;
        total += c;
      }
      if (total > batch_first)
        lists[pass]->push_back({batch_keys_[k].mesh, batch_keys_[k].material, batch_first, total - batch_first});
    }
  }
  out.slots.resize(total);
  out.instances.resize(drawn);
}

void FrameCull::fill_draws(std::span<const engine::EntityRecord> entities, DrawList& out, WorkerPool* pool) {
  // The pieces are those of classify(); each writes its own instance records
  // and its own slots of every batch; the n-th entity drawn by any pass has
  // the n-th instance record.
  const auto meshes = static_cast<std::uint32_t>(mesh_count_);
  GpuInstance* instances = out.instances.data();
  std::uint32_t* slots = out.slots.data();
  for_pieces(pool, [&](Piece& piece) {
    std::uint32_t record = piece.first_drawn;
    std::uint32_t unused = 0;
    std::uint32_t* next = piece.next.data();
    const std::uint32_t* remap = piece.remap.data();
    for (std::size_t i = piece.begin; i < piece.end; ++i) {
      const std::uint8_t flags = cull_results_[i].flags;
      if (!(flags & kCullDrawn)) continue;
      const std::uint32_t own = entity_batch_[i];
      std::uint32_t* batch = next + 3 * std::size_t{own < meshes ? own : remap[own - meshes]};
      // A pass the entity is not in writes to `unused`, so that the three
      // writes need no branch.
      for (unsigned pass = 0; pass < 3; ++pass) {
        const unsigned in = (flags >> pass) & 1u;
        *(in ? slots + batch[pass] : &unused) = record;
        batch[pass] += in;
      }
      instances[record++] = gpu_instance(entities[i]);
    }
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
