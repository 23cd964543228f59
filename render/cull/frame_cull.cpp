#include "render/cull/frame_cull.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/physics/pose_math.h"
#include "render/cull/cull_steps.h"
#include "render/view_math/view_math.h"

namespace hv::render {

bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius) {
  return !frustum || sphere_inside(frustum->planes, {centre.x, centre.y, centre.z}, radius);
}

float sun_shadow_reach(float shadow_distance) { return shadow_distance + std::max(shadow_distance, 50.0f); }

FrameCull::FrameCull()
    : candidates_(std::make_unique<cull::CasterCandidates>()), drawn_(std::make_unique<cull::DrawnLists>()) {}
FrameCull::~FrameCull() = default;

std::size_t FrameCull::split(std::size_t n, WorkerPool* pool) {
  std::size_t count = 1;
  if (pool && n >= kCullParallelItems)
    count = std::clamp<std::size_t>(static_cast<std::size_t>(pool->threads()) * kCullPiecesPerThread, 1,
                                    n / kCullPiece);
  count = std::max(count, (n + cull::kCullLargestPiece - 1) / cull::kCullLargestPiece);
  if (pieces_.size() < count) pieces_.resize(count);
  for (std::size_t p = 0; p < count; ++p) {
    pieces_[p].begin = n * p / count;
    pieces_[p].end = n * (p + 1) / count;
  }
  piece_count_ = count;
  return count;
}

// Runs fn(piece) for each piece of the last split: on the pool when there
// are several, each where it ran in the step before, else here.
template <class Fn>
void FrameCull::for_pieces(WorkerPool* pool, Fn&& fn) {
  if (piece_count_ == 1 || !pool) {
    for (std::size_t p = 0; p < piece_count_; ++p) fn(pieces_[p]);
    return;
  }
  pool->parallel_for(
      piece_count_, 1,
      [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) fn(pieces_[p]);
      },
      affinity_);
}

void FrameCull::build(std::span<const engine::EntityRecord> entities, const CullView& view, DrawList& out,
                      WorkerPool* pool) {
  classify(entities, view, pool);
  find_shadow_lights(view);
  count_draws(view, pool);
  assign_batches(out);
  fill_draws(entities, out, pool);
}

void FrameCull::classify(std::span<const engine::EntityRecord> entities, const CullView& view, WorkerPool* pool) {
  const std::size_t n = entities.size();
  cull_results_.resize(n);
  if (view.light_shadows > 0) candidates_->resize(n);
  mesh_count_ = view.mesh_radii.size();
  const bool eight_wide = cull::has_avx2();
  split(n, pool);
  for_pieces(pool, [&](Piece& piece) {
    piece.lights.clear();
    piece.lit.clear();
    cull::PieceClassify tests(view, cull_results_.data(), candidates_.get(), static_cast<std::uint32_t>(piece.begin),
                              &piece.lights, &piece.lit);
    const auto begin = static_cast<std::uint32_t>(piece.begin), end = static_cast<std::uint32_t>(piece.end);
    std::uint32_t i = eight_wide ? cull::classify_run(tests, entities.data(), begin, end) : begin;
    for (; i < end; ++i) tests.classify(entities[i], i);
    piece.candidates = tests.candidate_count;
  });
  lit_.clear();
  for (std::size_t p = 0; p < piece_count_; ++p) lit_.insert(lit_.end(), pieces_[p].lit.begin(), pieces_[p].lit.end());
}

void FrameCull::find_shadow_lights(const CullView& view) {
  // Each piece kept its own lights; joined in piece order they are the
  // serial list.
  shadow_lights_.clear();
  if (view.light_shadows == 0) return;
  for (std::size_t p = 0; p < piece_count_; ++p)
    shadow_lights_.insert(shadow_lights_.end(), pieces_[p].lights.begin(), pieces_[p].lights.end());
  if (shadow_lights_.size() > kMaxShadowLights) {
    std::stable_sort(shadow_lights_.begin(), shadow_lights_.end(), [&](const ShadowLight& a, const ShadowLight& b) {
      return cull::squared_distance(a.centre, view.camera) < cull::squared_distance(b.centre, view.camera);
    });
    shadow_lights_.resize(kMaxShadowLights);
  }
}

void FrameCull::count_draws(const CullView& view, WorkerPool* pool) {
  cull::LightGrid grid;
  grid.build(shadow_lights_);
  const bool casters = view.light_shadows > 0 && grid.all != 0;
  const bool eight_wide = cull::has_avx2();
  drawn_->resize(cull_results_.size());
  for_pieces(pool, [&](Piece& piece) {
    CullResult* const results = cull_results_.data();
    if (casters) {
      if (eight_wide)
        cull::mark_casters_avx2(grid, *candidates_, piece.begin, piece.candidates, results);
      else
        cull::mark_casters(grid, *candidates_, piece.begin, piece.candidates, results);
    }
    piece.keys.clear();
    piece.key_index.clear();
    piece.counts.assign(mesh_count_, 0);
    cull::DrawnLists& lists = *drawn_;
    cull::PieceCount count{static_cast<std::uint32_t>(mesh_count_),
                           &piece.keys,
                           &piece.key_index,
                           &piece.counts,
                           lists.entity.data() + piece.begin,
                           {lists.member[0].data() + piece.begin, lists.member[1].data() + piece.begin,
                            lists.member[2].data() + piece.begin},
                           {lists.batch[0].data() + piece.begin, lists.batch[1].data() + piece.begin,
                            lists.batch[2].data() + piece.begin}};
    const auto begin = static_cast<std::uint32_t>(piece.begin), end = static_cast<std::uint32_t>(piece.end);
    std::uint32_t i = eight_wide ? cull::count_run(count, results, begin, end) : begin;
    for (; i < end; ++i) count.count(results[i], i);
    piece.drawn = count.drawn;
    piece.members = count.members;
  });
}

void FrameCull::assign_batches(DrawList& out) {
  const std::size_t mesh_count = mesh_count_;
  // Keys: every mesh with its own materials first, at its own index; then
  // each (mesh, material) pair in the order it is first met. Each piece
  // found its own pairs in its own order; joined in piece order they give
  // the serial order. Each piece's pairs are renamed to the joined keys in
  // its list of next free slots, which fill_draws() reads by the piece's
  // own batch numbers.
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
    piece.next.resize(4 * (mesh_count + piece.keys.size()));
    for (std::size_t m = 0; m < mesh_count; ++m) piece.next[4 * m + 3] = static_cast<std::uint32_t>(m);
    for (std::size_t k = 0; k < piece.keys.size(); ++k) {
      const BatchKey& key = piece.keys[k];
      const auto next = static_cast<std::uint32_t>(batch_keys_.size());
      const auto [at, added] = batch_key_index_.find_or_add(cull::batch_key(key.mesh, key.material), next);
      if (added) batch_keys_.push_back(key);
      piece.next[4 * (mesh_count + k) + 3] = at;
    }
  }
  // Each key's totals per pass, walking each piece's counts in order (its
  // key is kept for now in the unused fourth place of its next slots).
  const std::size_t keys = batch_keys_.size();
  starts_.assign(3 * keys, 0);
  for (std::size_t p = 0; p < piece_count_; ++p) {
    const Piece& piece = pieces_[p];
    for (std::size_t b = 0; b < piece.counts.size(); ++b) {
      std::uint32_t* const total = starts_.data() + 3 * std::size_t{piece.next[4 * b + 3]};
      for (unsigned pass = 0; pass < 3; ++pass) total[pass] += cull::pass_count(piece.counts[b], pass);
    }
  }
  // One running total through the three passes: the camera's slots, then
  // the casters', then the global illumination's; each total becomes the
  // first slot of its batch.
  std::vector<MeshDraw>* lists[3] = {&out.batches, &out.shadow_batches, &out.gi_batches};
  std::uint32_t total = 0;
  for (unsigned pass = 0; pass < 3; ++pass) {
    for (std::size_t k = 0; k < keys; ++k) {
      std::uint32_t& start = starts_[3 * k + pass];
      const std::uint32_t count = start;
      start = total;
      if (count > 0) lists[pass]->push_back({batch_keys_[k].mesh, batch_keys_[k].material, total, count});
      total += count;
    }
  }
  // Within a batch, piece by piece: each piece's slots start where the
  // pieces before it end.
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    for (std::size_t b = 0; b < piece.counts.size(); ++b) {
      std::uint32_t* const next = piece.next.data() + 4 * b;
      std::uint32_t* const start = starts_.data() + 3 * std::size_t{next[3]};
      for (unsigned pass = 0; pass < 3; ++pass) {
        next[pass] = start[pass];
        start[pass] += cull::pass_count(piece.counts[b], pass);
      }
    }
  }
  out.slots.resize(total);
  // Resized, not cleared: what is overwritten anyway is not zeroed first.
  out.instances.resize(drawn);
}

void FrameCull::fill_draws(std::span<const engine::EntityRecord> entities, DrawList& out, WorkerPool* pool) {
  // The pieces are those of classify(); each writes its own instance records
  // and its own slots of every batch; the n-th entity drawn by any pass has
  // the n-th instance record.
  const bool eight_wide = cull::has_avx2();
  for_pieces(pool, [&](Piece& piece) {
    const cull::DrawnLists& lists = *drawn_;
    const cull::DrawnFill fill{lists.entity.data() + piece.begin,
                               piece.drawn,
                               {lists.member[0].data() + piece.begin, lists.member[1].data() + piece.begin,
                                lists.member[2].data() + piece.begin},
                               {lists.batch[0].data() + piece.begin, lists.batch[1].data() + piece.begin,
                                lists.batch[2].data() + piece.begin},
                               piece.members,
                               entities.data(),
                               piece.next.data(),
                               out.slots.data(),
                               out.instances.data(),
                               piece.first_drawn};
    if (eight_wide)
      cull::fill_drawn_avx2(fill);
    else
      cull::fill_drawn(fill);
  });
}

void FrameCull::add_scatter_sets(std::span<const std::shared_ptr<const engine::InstancedBatch>> sets,
                                 const CullView& view, DrawList& out) {
  for (const std::shared_ptr<const engine::InstancedBatch>& held : sets) {
    const engine::InstancedBatch& set = *held;
    const bool limited = set.max_distance > 0;
    if (limited && cull::distance_between(set.center, view.camera) - set.radius > set.max_distance) continue;
    if (!sphere_in_frustum(view.frustum, set.center, set.radius)) continue;
    const float span = set.max_distance - set.fade_start;
    const float width = std::max(span * 0.25f, 0.5f);
    const auto first = static_cast<std::uint32_t>(out.slots.size());
    for (const engine::ScatterInstance& i : set.instances) {
      const engine::Vec3 at{i.x, i.y, i.z};
      float fade = 1;
      if (limited) {
        const float t = std::clamp(
            (cull::distance_between(at, view.camera) - set.max_distance + width + std::max(span, 0.0f) * i.random) / width,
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
