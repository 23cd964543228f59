#include "render/cull/frame_cull.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "engine/physics/pose_math.h"
#include "render/cull/cull_steps.h"
#include "platform/threads/piece_steps.h"
#include "render/view_math/view_math.h"

namespace hv::render {

bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius) {
  return !frustum || sphere_inside(frustum->planes, {centre.x, centre.y, centre.z}, radius);
}

float sun_shadow_reach(float shadow_distance) { return shadow_distance + std::max(shadow_distance, 50.0f); }

FrameCull::FrameCull()
    : candidates_(std::make_unique<cull::CasterCandidates>()),
      grid_(std::make_unique<cull::LightGrid>()),
      drawn_(std::make_unique<cull::DrawnLists>()) {}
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
  // The steps below in one go on the pool, each piece staying with its
  // thread from step to step; what lies between steps is each step's close.
  prepare(entities.size(), view, pool);
  const bool eight_wide = cull::has_avx2();
  const PieceStep steps[] = {
      {[&](std::size_t p) { classify_piece(pieces_[p], entities, view, eight_wide); },
       [&] {
         join_lit();
         find_shadow_lights(view);
         build_light_grid(view);
       }},
      {[&](std::size_t p) { count_piece(pieces_[p], eight_wide); }, [&] { assign_batches(out); }},
      {[&](std::size_t p) { fill_piece(pieces_[p], entities, out, eight_wide); }, {}},
  };
  run_piece_steps(pool, piece_count_, steps, &affinity_);
}

void FrameCull::prepare(std::size_t n, const CullView& view, WorkerPool* pool) {
  cull_results_.resize(n);
  if (view.light_shadows > 0) candidates_->resize(n);
  drawn_->resize(n);
  mesh_count_ = view.mesh_radii.size();
  split(n, pool);
}

void FrameCull::classify(std::span<const engine::EntityRecord> entities, const CullView& view, WorkerPool* pool) {
  prepare(entities.size(), view, pool);
  const bool eight_wide = cull::has_avx2();
  for_pieces(pool, [&](Piece& piece) { classify_piece(piece, entities, view, eight_wide); });
  join_lit();
}

void FrameCull::classify_piece(Piece& piece, std::span<const engine::EntityRecord> entities, const CullView& view,
                               bool eight_wide) {
  piece.lights.clear();
  piece.lit.clear();
  cull::PieceClassify tests(view, cull_results_.data(), candidates_.get(), static_cast<std::uint32_t>(piece.begin),
                            &piece.lights, &piece.lit);
  const auto begin = static_cast<std::uint32_t>(piece.begin), end = static_cast<std::uint32_t>(piece.end);
  std::uint32_t i = eight_wide ? cull::classify_run(tests, entities.data(), begin, end) : begin;
  for (; i < end; ++i) tests.classify(entities[i], i);
  piece.candidates = tests.candidate_count;
}

void FrameCull::join_lit() {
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

void FrameCull::build_light_grid(const CullView& view) {
  grid_->build(shadow_lights_);
  casters_ = view.light_shadows > 0 && grid_->all != 0;
}

void FrameCull::count_draws(const CullView& view, WorkerPool* pool) {
  build_light_grid(view);
  const bool eight_wide = cull::has_avx2();
  for_pieces(pool, [&](Piece& piece) { count_piece(piece, eight_wide); });
}

void FrameCull::count_piece(Piece& piece, bool eight_wide) {
  CullResult* const results = cull_results_.data();
  if (casters_) {
    if (eight_wide)
      cull::mark_casters_avx2(*grid_, *candidates_, piece.begin, piece.candidates, results);
    else
      cull::mark_casters(*grid_, *candidates_, piece.begin, piece.candidates, results);
  }
  piece.keys.clear();
  piece.key_index.clear();
  piece.last_key.clear();
  piece.counts.assign(mesh_count_, 0);
  cull::DrawnLists& lists = *drawn_;
  cull::PieceCount count{static_cast<std::uint32_t>(mesh_count_),
                         &piece.keys,
                         &piece.key_index,
                         &key_of_pair_,
                         &piece.last_key,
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
}

bool FrameCull::keep_numbered_keys() {
  // The pairs as numbered before serve when, piece by piece, each pair met
  // for the first time this frame is the next in that numbering: then this
  // frame's keys are the first ones of the numbered list.
  if (numbered_meshes_ != mesh_count_) return false;
  if (key_met_.size() != numbered_keys_.size()) key_met_.assign(numbered_keys_.size(), 0);
  if (++frame_ == 0) {
    std::fill(key_met_.begin(), key_met_.end(), 0);
    frame_ = 1;
  }
  auto next = static_cast<std::uint32_t>(mesh_count_);
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    for (std::size_t k = 0; k < piece.keys.size(); ++k) {
      const std::uint32_t key = piece.last_key[k];
      if (key == cull::kNoKey) return false;
      if (key_met_[key] != frame_) {
        if (key != next) return false;
        key_met_[key] = frame_;
        ++next;
      }
      piece.next[4 * (mesh_count_ + k) + 3] = key;
    }
  }
  batch_keys_.assign(numbered_keys_.begin(), numbered_keys_.begin() + next);
  return true;
}

void FrameCull::number_keys_afresh() {
  const std::size_t mesh_count = mesh_count_;
  numbered_keys_.resize(mesh_count);
  for (std::size_t m = 0; m < mesh_count; ++m) numbered_keys_[m] = {static_cast<std::uint32_t>(m), 0};
  key_of_pair_.clear();
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    for (std::size_t k = 0; k < piece.keys.size(); ++k) {
      const BatchKey& key = piece.keys[k];
      const auto next = static_cast<std::uint32_t>(numbered_keys_.size());
      const auto [at, added] = key_of_pair_.find_or_add(cull::batch_key(key.mesh, key.material), next);
      if (added) numbered_keys_.push_back(key);
      piece.next[4 * (mesh_count + k) + 3] = at;
    }
  }
  numbered_meshes_ = mesh_count;
  batch_keys_ = numbered_keys_;
}

void FrameCull::assign_batches(DrawList& out) {
  const std::size_t mesh_count = mesh_count_;
  // Keys: every mesh with its own materials first, at its own index; then
  // each (mesh, material) pair in the order it is first met. Each piece
  // found its own pairs in its own order; joined in piece order they give
  // the serial order. Each piece's pairs are renamed to the joined keys in
  // its list of first slots, which fill_draws() reads by the piece's own
  // batch numbers.
  out.batches.clear();
  out.shadow_batches.clear();
  out.gi_batches.clear();
  std::uint32_t drawn = 0;
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    piece.first_drawn = drawn;
    drawn += piece.drawn;
    piece.next.resize(4 * (mesh_count + piece.keys.size()));
    for (std::size_t m = 0; m < mesh_count; ++m) piece.next[4 * m + 3] = static_cast<std::uint32_t>(m);
  }
  if (!keep_numbered_keys()) number_keys_afresh();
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
  const bool eight_wide = cull::has_avx2();
  for_pieces(pool, [&](Piece& piece) { fill_piece(piece, entities, out, eight_wide); });
}

void FrameCull::fill_piece(Piece& piece, std::span<const engine::EntityRecord> entities, DrawList& out,
                           bool eight_wide) {
  // Each piece writes its own instance records and its own slots of every
  // batch; the n-th entity drawn by any pass has the n-th instance record.
  const cull::DrawnLists& lists = *drawn_;
  piece.run_end.resize(piece.next.size());
  piece.runs.resize(std::size_t{piece.members[0]} + piece.members[1] + piece.members[2]);
  const cull::DrawnFill fill{lists.entity.data() + piece.begin,
                             piece.drawn,
                             {lists.member[0].data() + piece.begin, lists.member[1].data() + piece.begin,
                              lists.member[2].data() + piece.begin},
                             {lists.batch[0].data() + piece.begin, lists.batch[1].data() + piece.begin,
                              lists.batch[2].data() + piece.begin},
                             piece.members,
                             piece.counts.data(),
                             static_cast<std::uint32_t>(piece.counts.size()),
                             entities.data(),
                             piece.next.data(),
                             out.slots.data(),
                             out.instances.data(),
                             piece.first_drawn,
                             piece.run_end.data(),
                             piece.runs.data()};
  if (eight_wide)
    cull::fill_drawn_avx2(fill);
  else
    cull::fill_drawn(fill);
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
