#pragma once
// Drawing between two simulation frames: the main thread draws the newest
// frame it holds, blended with the one before by how far the display has
// moved past the newer one. Moves longer than 8 units (teleports) and mesh
// changes are not blended.

#include <chrono>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/sim/frame_mailbox.h"
#include "render/records/frame_instance.h"

namespace hv {
class WorkerPool;
}

namespace hv::shell {

inline constexpr float kTeleportDistance = 8;
inline constexpr size_t kParallelInstances = 4096;
inline constexpr size_t kInstancePiece = 1024;

using Clock = std::chrono::steady_clock;

// How far from the previous frame (0) to the latest (1) the display is at
// `now`: 1 without a previous frame or for a span of 0.1 ms or less; never
// above 1, so a late frame shows the latest state, not an extrapolation.
float interpolation_alpha(Clock::time_point now, const engine::RenderFrame* prev, const engine::RenderFrame& latest);

// Entity `i` of the latest frame, blended with its state in the previous
// frame (found at the same index, else through `prev_index`).
render::FrameInstance interpolate_instance(size_t i, engine::EntityId id, const render::FrameInstance& latest,
                                           std::span<const engine::EntityId> prev_ids,
                                           std::span<const render::FrameInstance> prev,
                                           const std::unordered_map<engine::EntityId, uint32_t>& prev_index,
                                           float alpha);

// Position, yaw, pitch and field of view blended, unless the camera jumped
// more than 8 units.
engine::Camera blend_camera(const engine::Camera& prev, const engine::Camera& latest, float alpha);

// The frame's interpolated instances, with the id map kept between frames.
class Interpolation {
 public:
  // Fills `out` with one instance per entity of `latest` (the frames'
  // extracted instances); from 4096 entities on, on the pool in pieces of
  // at least 1024.
  void run(const engine::RenderFrame* prev, const engine::RenderFrame& latest, float alpha,
           std::vector<render::FrameInstance>& out, WorkerPool* pool);

 private:
  std::unordered_map<engine::EntityId, uint32_t> prev_index_;
  uint64_t prev_index_tick_ = 0;
};

}  // namespace hv::shell
