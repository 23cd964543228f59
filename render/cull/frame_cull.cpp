#include "render/cull/frame_cull.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <numeric>

#include "engine/physics/pose_math.h"
#include "render/cull/cull_steps.h"
#include "platform/threads/piece_steps.h"
#include "platform/threads/spin.h"
#include "render/view_math/view_math.h"

namespace hv::render {

bool sphere_in_frustum(const std::optional<Frustum>& frustum, engine::Vec3 centre, float radius) {
  return !frustum || sphere_inside(frustum->planes, {centre.x, centre.y, centre.z}, radius);
}

float sun_shadow_reach(float shadow_distance) { return shadow_distance + std::max(shadow_distance, 50.0f); }

FrameCull::FrameCull()
    : eight_wide_(cull::has_avx2()),
      candidates_(std::make_unique<cull::CasterCandidates>()),
      grid_(std::make_unique<cull::LightGrid>()),
      pair_table_(std::make_unique<cull::PairTable>()),
      drawn_(std::make_unique<cull::DrawnLists>()) {}
FrameCull::~FrameCull() = default;

void FrameCull::split(std::size_t n, WorkerPool* pool) {
  std::size_t threads = 1, count = 1;
  if (pool && n >= kCullParallelItems) {
    threads = static_cast<std::size_t>(pool->threads());
    count = std::clamp<std::size_t>(threads * kCullPiecesPerThread, 1, n / kCullPiece);
  }
  count = std::max(count, (n + cull::kCullLargestPiece - 1) / cull::kCullLargestPiece);
  if (pieces_.size() < count) pieces_.resize(count);
  piece_count_ = count;
  // When every thread has its own pieces, each thread's even share is cut
  // into pieces that grow smaller. A thread runs its own pieces first and
  // then takes those no one has begun, so the last pieces of a step, the
  // ones a step waits for, are small ones, while a share is few pieces.
  constexpr std::size_t kWhole = std::accumulate(kCullShareCuts.begin(), kCullShareCuts.end(), std::size_t{0});
  const bool shares = threads > 1 && count == threads * kCullShareCuts.size() &&
                      (n / threads + 1) * kCullShareCuts[0] / kWhole < cull::kCullLargestPiece;
  if (!shares) {
    for (std::size_t p = 0; p < count; ++p) {
      pieces_[p].begin = n * p / count;
      pieces_[p].end = n * (p + 1) / count;
    }
    return;
  }
  for (std::size_t t = 0; t < threads; ++t) {
    const std::size_t begin = n * t / threads, size = n * (t + 1) / threads - begin;
    std::size_t before = 0;
    for (std::size_t c = 0; c < kCullShareCuts.size(); ++c) {
      Piece& piece = pieces_[t * kCullShareCuts.size() + c];
      piece.begin = begin + size * before / kWhole;
      before += kCullShareCuts[c];
      piece.end = begin + size * before / kWhole;
    }
  }
}

// Runs fn(p) for each piece p of the last split: on the pool when there
// are several, each where it ran in the step before, else here.
template <class Fn>
void FrameCull::for_pieces(WorkerPool* pool, Fn&& fn) {
  if (piece_count_ == 1 || !pool) {
    for (std::size_t p = 0; p < piece_count_; ++p) fn(p);
    return;
  }
  pool->parallel_for(
      piece_count_, 1,
      [&](std::size_t first, std::size_t last) {
        for (std::size_t p = first; p < last; ++p) fn(p);
      },
      affinity_);
}

void FrameCull::build(InstanceView entities, const CullView& view, DrawList& out, WorkerPool* pool) {
  // The steps below in one go on the pool, each piece staying with its
  // thread from step to step; what lies between steps is each step's close.
  prepare(entities.instances.size(), view, pool);
  const PieceStep steps[] = {
      {[&](std::size_t p) { classify_piece(pieces_[p], entities, view); },
       [&] {
         join_lit();
         find_shadow_lights(view);
         build_light_grid(view);
       }},
      {[&](std::size_t p) { count_piece(pieces_[p]); },
       [&] {
         settle_keys();
         size_batches(out);
       }},
      // The batches' order beside the keys' places, by the last piece's job:
      // the smallest piece's, and on a pool the first the caller takes, as
      // it needs no waking.
      {[&](std::size_t p) {
         if (p + 1 == piece_count_) order_batches();
         place_keys(p);
       },
       {}},
      // Where each batch begins is placed by the first fill piece to be
      // taken, while the others write their instance records.
      {[&](std::size_t p) { fill_piece(pieces_[p], entities.instances, out); }, {}},
  };
  starts_state_.store(kStartsOpen, std::memory_order_relaxed);
  run_piece_steps(pool, piece_count_, steps);
}

void FrameCull::prepare(std::size_t n, const CullView& view, WorkerPool* pool) {
  cull_results_.resize(n);
  if (view.light_shadows > 0) candidates_->resize(n);
  drawn_->resize(n);
  mesh_count_ = view.mesh_radii.size();
  // Numbered afresh when the meshes change, or when most numbered pairs
  // are no longer met, so that the keys' lists stay near the frame's size.
  if (numbered_meshes_ != mesh_count_ || keys_.size() - mesh_count_ > 2 * pairs_met_ + 256) {
    pair_keys_.clear();
    pair_table_->clear(mesh_count_);
    keys_.resize(mesh_count_);
    for (std::size_t m = 0; m < mesh_count_; ++m) keys_[m] = {static_cast<std::uint32_t>(m), 0};
    numbered_meshes_ = mesh_count_;
  }
  split(n, pool);
  next_stamp();
}

void FrameCull::next_stamp() {
  // When the stamps come round again, every mark is cleared first.
  if (++frame_ == 0) {
    for (Piece& piece : pieces_) std::fill(piece.met.begin(), piece.met.end(), 0);
    std::fill(key_seen_.begin(), key_seen_.end(), 0);
    frame_ = 1;
  }
}

void FrameCull::classify(InstanceView entities, const CullView& view, WorkerPool* pool) {
  prepare(entities.instances.size(), view, pool);
  for_pieces(pool, [&](std::size_t p) { classify_piece(pieces_[p], entities, view); });
  join_lit();
}

void FrameCull::classify_piece(Piece& piece, InstanceView entities, const CullView& view) {
  piece.lights.clear();
  piece.lit.clear();
  cull::PieceClassify tests(view, entities.lights, cull_results_.data(), candidates_.get(),
                            static_cast<std::uint32_t>(piece.begin), &piece.lights, &piece.lit);
  const auto begin = static_cast<std::uint32_t>(piece.begin), end = static_cast<std::uint32_t>(piece.end);
  const FrameInstance* const instances = entities.instances.data();
  std::uint32_t i = eight_wide_ ? cull::classify_run(tests, instances, begin, end) : begin;
  for (; i < end; ++i) tests.classify(instances[i], i);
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
  for_pieces(pool, [&](std::size_t p) { count_piece(pieces_[p]); });
  settle_keys();
}

void FrameCull::count_piece(Piece& piece) {
  CullResult* const results = cull_results_.data();
  std::uint32_t caster_count = 0;
  if (casters_) {
    piece.casters.resize(piece.candidates);
    const auto find = eight_wide_ ? cull::find_casters_avx2 : cull::find_casters;
    caster_count = find(*grid_, *candidates_, piece.begin, piece.candidates, piece.casters.data());
  }
  const std::size_t keys = keys_.size();
  piece.counts.assign(keys + 1, 0);
  piece.met.resize(keys);
  piece.first_met.clear();
  piece.unnumbered.clear();
  cull::DrawnLists& lists = *drawn_;
  cull::PieceCount count{&pair_keys_,
                         pair_table_.get(),
                         piece.counts.data(),
                         static_cast<std::uint32_t>(keys),
                         &piece.first_met,
                         piece.met.data(),
                         frame_,
                         &piece.unnumbered,
                         lists.entity.data() + piece.begin,
                         {lists.member[0].data() + piece.begin, lists.member[1].data() + piece.begin,
                          lists.member[2].data() + piece.begin},
                         {lists.batch[0].data() + piece.begin, lists.batch[1].data() + piece.begin,
                          lists.batch[2].data() + piece.begin},
                         piece.casters.data(),
                         piece.casters.data() + caster_count};
  const auto begin = static_cast<std::uint32_t>(piece.begin), end = static_cast<std::uint32_t>(piece.end);
  std::uint32_t i = eight_wide_ ? cull::count_run(count, results, begin, end) : begin;
  for (; i < end; ++i) count.count(results[i], i);
  piece.drawn = count.drawn;
  piece.members = count.members;
}

void FrameCull::settle_keys() {
  // Numbered in the order the pieces met them, so that the numbering is
  // the same however the entities were cut.
  bool added = false;
  for (std::size_t p = 0; p < piece_count_; ++p)
    for (const BatchKey& pair : pieces_[p].unnumbered) {
      const auto next = static_cast<std::uint32_t>(keys_.size());
      if (pair_keys_.find_or_add(cull::batch_key(pair.mesh, pair.material), next).second) {
        pair_table_->add(pair.mesh, pair.material, next);
        keys_.push_back(pair);
        added = true;
      }
    }
  if (!added) return;
  // Rare: a frame meeting a pair for the first time counts again.
  next_stamp();
  for (std::size_t p = 0; p < piece_count_; ++p) count_piece(pieces_[p]);
}

void FrameCull::assign_batches(DrawList& out, WorkerPool* pool) {
  size_batches(out);
  order_batches();
  for_pieces(pool, [&](std::size_t job) { place_keys(job); });
  start_batches(out);
  starts_state_.store(kStartsPlaced, std::memory_order_relaxed);
}

void FrameCull::size_batches(DrawList& out) {
  const std::size_t keys = keys_.size();
  std::uint32_t drawn = 0;
  for (std::size_t p = 0; p < piece_count_; ++p) {
    Piece& piece = pieces_[p];
    piece.first_drawn = drawn;
    drawn += piece.drawn;
    piece.offsets.resize(4 * keys);
  }
  drawn_count_ = drawn;
  totals_.resize(4 * keys);
  // Resized, not cleared: what is overwritten anyway is not zeroed first.
  out.instances.resize(drawn_count_);
}

void FrameCull::order_batches() {
  // The batches' order: every mesh with its own materials first, by index;
  // then each pair as this frame first meets it. Each piece met its own
  // pairs in its own order; joined in piece order they give the serial
  // order.
  key_seen_.resize(keys_.size());
  batch_order_.resize(mesh_count_);
  for (std::size_t m = 0; m < mesh_count_; ++m) batch_order_[m] = static_cast<std::uint32_t>(m);
  for (std::size_t p = 0; p < piece_count_; ++p)
    for (const std::uint32_t key : pieces_[p].first_met) {
      if (key_seen_[key] == frame_) continue;
      key_seen_[key] = frame_;
      batch_order_.push_back(key);
    }
  pairs_met_ = batch_order_.size() - mesh_count_;
}

void FrameCull::place_keys(std::size_t job) {
  // One even share of the keys: for each, piece by piece, where each piece's
  // slots begin within the batch's; what is left is the batch's totals.
  const std::size_t first = keys_.size() * job / piece_count_, last = keys_.size() * (job + 1) / piece_count_;
  std::uint32_t* const totals = totals_.data();
  std::fill(totals + 4 * first, totals + 4 * last, 0);
  for (std::size_t p = 0; p < piece_count_; ++p) {
    const std::uint64_t* const counts = pieces_[p].counts.data();
    std::uint32_t* const offsets = pieces_[p].offsets.data();
    for (std::size_t k = first; k < last; ++k) {
      std::copy_n(totals + 4 * k, 4, offsets + 4 * k);
      if (counts[k] == 0) continue;
      for (unsigned pass = 0; pass < 3; ++pass) totals[4 * k + pass] += cull::pass_count(counts[k], pass);
    }
  }
}

void FrameCull::start_batches(DrawList& out) {
  // One running total through the three passes: the camera's slots, then
  // the casters', then the global illumination's; within a pass, batch by
  // batch in their order.
  out.batches.clear();
  out.shadow_batches.clear();
  out.gi_batches.clear();
  std::vector<MeshDraw>* lists[3] = {&out.batches, &out.shadow_batches, &out.gi_batches};
  starts_.resize(totals_.size());
  std::uint32_t total = 0;
  const std::size_t batches = batch_order_.size();
  for (unsigned pass = 0; pass < 3; ++pass) {
    for (std::size_t b = 0; b < batches; ++b) {
      // The totals were written by the threads that placed the keys: asked
      // for ahead, their lines arrive side by side, not one after another.
      if (pass == 0 && b + 16 < batches) __builtin_prefetch(&totals_[4 * std::size_t{batch_order_[b + 16]}]);
      const std::uint32_t key = batch_order_[b];
      const std::uint32_t count = totals_[4 * key + pass];
      starts_[4 * key + pass] = total;
      if (count > 0) lists[pass]->push_back({keys_[key].mesh, keys_[key].material, total, count});
      total += count;
    }
  }
  out.slots.resize(total);
}

void FrameCull::fill_draws(InstanceView entities, DrawList& out, WorkerPool* pool) {
  for_pieces(pool, [&](std::size_t p) { fill_piece(pieces_[p], entities.instances, out); });
}

void FrameCull::fill_piece(Piece& piece, std::span<const FrameInstance> entities, DrawList& out) {
  // The first piece taken places the batches first; no piece waits for
  // that before its slots are sorted, so it never waits on a piece that
  // comes after it.
  int state = kStartsOpen;
  if (starts_state_.compare_exchange_strong(state, kStartsPlacing, std::memory_order_acquire)) {
    try {
      start_batches(out);
    } catch (...) {
      // The run ends with this failure; the pieces waiting let go.
      starts_state_.store(kStartsFailed, std::memory_order_release);
      throw;
    }
    starts_state_.store(kStartsPlaced, std::memory_order_release);
  }
  // Each piece writes its own instance records and its own slots of every
  // batch; the n-th entity drawn by any pass has the n-th instance record.
  const std::size_t keys = keys_.size();
  const cull::DrawnLists& lists = *drawn_;
  piece.run_end.resize(4 * keys);
  piece.runs.resize(std::size_t{piece.members[0]} + piece.members[1] + piece.members[2]);
  const cull::DrawnFill fill{lists.entity.data() + piece.begin,
                             piece.drawn,
                             {lists.member[0].data() + piece.begin, lists.member[1].data() + piece.begin,
                              lists.member[2].data() + piece.begin},
                             {lists.batch[0].data() + piece.begin, lists.batch[1].data() + piece.begin,
                              lists.batch[2].data() + piece.begin},
                             piece.members,
                             piece.counts.data(),
                             static_cast<std::uint32_t>(keys),
                             entities.data(),
                             piece.offsets.data(),
                             out.instances.data(),
                             piece.first_drawn,
                             piece.run_end.data(),
                             piece.runs.data()};
  if (eight_wide_)
    cull::write_instances_avx2(fill);
  else
    cull::write_instances(fill);
  cull::sort_slots(fill);
  SpinWait wait;
  while ((state = starts_state_.load(std::memory_order_acquire)) < kStartsPlaced) wait.once();
  if (state == kStartsPlaced) cull::place_slots(fill, starts_.data(), out.slots.data());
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
