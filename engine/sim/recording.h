#pragma once
// The `record` command: its arguments with their checks in order, the
// camera pose of every frame (along keyframes or around a point), and the
// recording the simulation steps once a tick. The game holds while a
// picture is due or pending, so frames are evenly spaced in game time; the
// camera comes back when the recording ends.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "engine/camera/camera.h"
#include "engine/math/vec.h"
#include "engine/sim/agent_request.h"
#include "engine/sim/sim_exchange.h"
#include "json/value/value.h"
#include "platform/core/result.h"

namespace hv::engine {

class Engine;

struct CameraPose {
  float x = 0, y = 0, z = 0, yaw = 0, pitch = 0;
  bool operator==(const CameraPose&) const = default;
};

struct Recording {
  std::optional<AgentRequest> requester;
  std::optional<OneShotReceiver<json::Value>> pending_picture;
  std::vector<CameraPose> poses;
  std::filesystem::path dir;
  std::vector<std::string> files;
  std::optional<Camera> saved_camera;
  uint64_t frames = 24;
  uint64_t taken = 0;
  uint32_t every = 6;
  uint32_t countdown = 0;
  float tick_seconds = 0;
  bool settled = false;
};

// The checks in order; the first failure is the text.
Result<Recording> parse_record_args(const Engine& engine, const json::Value& args);

// Sets yaw and pitch so the pose looks at the target; a target at the pose
// keeps them.
void aim_at(CameraPose& pose, Vec3 target);
std::vector<CameraPose> orbit_poses(Vec3 center, float radius, float height, float degrees, float start,
                                    uint64_t frames, const Camera& camera);
// Constant speed along the polyline of keyframes, turning the shorter way.
std::vector<CameraPose> path_poses(const std::vector<CameraPose>& keys, uint64_t frames);

// Whether the game holds this tick: a recording whose picture is due or pending.
bool recording_holds(const std::optional<Recording>& recording);
// Once a tick, after the world tick (or instead of it while it holds).
// Picture requests go to `shots`; the recording leaves the slot when it ends.
void step_recording(std::optional<Recording>& slot, Engine& engine, std::vector<ScreenshotRequest>& shots);
// Restores the camera and answers the requester with the result or the error.
void finish_recording(Recording recording, Engine& engine, Result<json::Value> outcome);

}  // namespace hv::engine
