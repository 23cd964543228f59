/*
 * Blends the two newest simulation frames into the instances and camera to draw.
 * interpolation_alpha gives the weight, then Interpolation::run pairs each record with its entity
 * id and has interpolate_instance blend it, and blend_camera treats the view alike. Where the two
 * states do not belong together, the latest is used whole. run changes the id map it keeps, so one
 * Interpolation must not run on two threads at once.
 */
#include "shell/frame/interpolation.h"

#include <algorithm>
#include <cmath>

#include "engine/math/rotation.h"
#include "platform/threads/pool.h"
#include "render/records/instance_extraction.h"

namespace hv::shell {

using engine::Vec3;

namespace {

// From a to b by t, and exactly a where the two are one value: a thing at
// rest is drawn where it is, not a rounding off it, which would make all
// that is kept from frame to frame on its account (the sun's shadow layers)
// be drawn again.
Vec3 lerp3(Vec3 a, Vec3 b, float t) { return a + (b - a) * t; }
float lerp1(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float interpolation_alpha(Clock::time_point now, const engine::RenderFrame* prev, const engine::RenderFrame& latest) {
  if (!prev) return 1;
  const double span = std::chrono::duration<double>(latest.made_at - prev->made_at).count();
  if (!(span > 0.0001)) return 1;
  // With frames made 20 ms apart, drawing 5 ms after the latest gives 0.25, and from 20 ms on the
  // result is 1. The picture therefore trails the simulation by up to one span.
  const double past = std::chrono::duration<double>(now - latest.made_at).count();
  return static_cast<float>(std::min(past / span, 1.0));
}

render::FrameInstance interpolate_instance(size_t i, engine::EntityId id, const render::FrameInstance& latest,
                                           std::span<const engine::EntityId> prev_ids,
                                           std::span<const render::FrameInstance> prev,
                                           const std::unordered_map<engine::EntityId, uint32_t>& prev_index,
                                           float alpha) {
  render::FrameInstance out = latest;
  size_t found;
  // The same index is tried first because it needs no hash lookup; run also relies on this when it
  // leaves the map unbuilt.
  if (i < prev_ids.size() && prev_ids[i] == id) {
    found = i;
  } else {
    const auto it = prev_index.find(id);
    // An entity the previous frame did not have appears at its latest state.
    if (it == prev_index.end()) return out;
    found = it->second;
  }
  // The index comes from the ids, and a frame may hold fewer records than ids.
  if (found >= prev.size()) return out;
  const render::FrameInstance& before = prev[found];
  if (before.mesh != latest.mesh || engine::length(latest.position - before.position) > kTeleportDistance) return out;
  out.position = lerp3(before.position, latest.position, alpha);
  // A slerp between equal rotations may still round, so a thing at rest keeps its rotation
  // exactly.
  if (before.rotation != latest.rotation) out.rotation = engine::quat_slerp(before.rotation, latest.rotation, alpha);
  out.scale = lerp3(before.scale, latest.scale, alpha);
  return out;
}

engine::Camera blend_camera(const engine::Camera& prev, const engine::Camera& latest, float alpha) {
  engine::Camera out = latest;
  if (engine::length(latest.position - prev.position) > kTeleportDistance) return out;
  out.position = lerp3(prev.position, latest.position, alpha);
  out.yaw = lerp1(prev.yaw, latest.yaw, alpha);
  out.pitch = lerp1(prev.pitch, latest.pitch, alpha);
  out.fov = lerp1(prev.fov, latest.fov, alpha);
  return out;
}

void Interpolation::run(const engine::RenderFrame* prev, const engine::RenderFrame& latest, float alpha,
                        std::vector<render::FrameInstance>& out, WorkerPool* pool) {
  const std::span<const engine::EntityId> ids = latest.entity_ids;
  // A frame no extraction filled has no instances to draw.
  std::span<const render::FrameInstance> records = render::frame_instances(latest).instances;
  // ids[k] is read for each record, so records beyond the last id are cut off.
  records = records.first(std::min(records.size(), ids.size()));
  // At 1 the blend would be the latest frame itself, so it is copied; the negated test sends a NaN
  // here too.
  if (!prev || !(alpha < 1)) {
    out.assign(records.begin(), records.end());
    return;
  }
  const std::span<const render::FrameInstance> prev_records = render::frame_instances(*prev).instances;
  const size_t n_latest = ids.size(), n_prev = prev->entity_ids.size();
  // Previous ids 1, 2, 3 and latest 1, 2 count as the same order, since each latest id sits at its
  // old index. The size test comes first and keeps std::equal from reading past the previous ids.
  const bool same_order = n_prev >= n_latest && std::equal(ids.begin(), ids.end(), prev->entity_ids.begin());
  // The map is built at most once per previous frame, recognised by its tick, and reused by later
  // draws between the same frames. The empty test matters at tick 0, which a new object's
  // prev_index_tick_ already equals.
  if (!same_order && !(prev_index_tick_ == prev->tick && !prev_index_.empty())) {
    prev_index_.clear();
    prev_index_.reserve(n_prev);
    for (size_t k = 0; k < n_prev; ++k) prev_index_.emplace(prev->entity_ids[k], static_cast<uint32_t>(k));
    prev_index_tick_ = prev->tick;
  }
  // Sized before the pieces start: each piece writes just its own elements and only reads the map,
  // so they need no lock.
  out.resize(records.size());
  const auto piece = [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k)
      out[k] = interpolate_instance(k, ids[k], records[k], prev->entity_ids, prev_records, prev_index_, alpha);
  };
  if (pool && records.size() >= kParallelInstances)
    pool->parallel_for(records.size(), kInstancePiece, piece);
  else
    piece(0, records.size());
}

}  // namespace hv::shell
