#pragma once
// The headset's share of the window's frames: the OpenXR session made on
// the window's device, its state step early in each frame (events, the
// frame begun, head and hands in the game world), and late in the frame
// the prepared scene drawn once per eye, on a worker, into a picture of its
// own that goes into the eye's swapchain image, the first eye's shown in
// the window while the session runs. Used from the main thread, which makes
// every OpenXR call and queue submission. Going away, it waits for the GPU,
// lets go of the eyes' pictures, then of the session, its swapchains and
// the instance, in that order.

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/math/vec.h"
#include "engine/sim/sim_exchange.h"
#include "platform/core/result.h"
#include "render/gpu/gpu_context.h"
#include "render/present/frame.h"
#include "render/scene/scene_renderer.h"

namespace hv::engine {
class XrState;
}

namespace hv::shell {

class SceneLink;
struct WindowGpu;

class Headset {
 public:
  // The session on the window's device and graphics queue, for the runtime
  // that start_window brought up (which goes to the session, or away). A
  // failure prints "VR unavailable, using the window: VR error: <text>"
  // and leaves the status "No headset"; success makes it "Running".
  static std::unique_ptr<Headset> start(WindowGpu& window, std::string& vr_status);

  ~Headset();
  Headset(const Headset&) = delete;
  Headset& operator=(const Headset&) = delete;

  // The session has been begun (frames are drawn), or has ended for good.
  bool running() const;
  bool ended() const;

  // The state step of a frame, from the camera the frame draws from. No
  // headset in the result: no frame. The error is the result's text.
  Result<engine::VrInput> poll(engine::Vec3 camera, float yaw);

  // The pending frame drawn into the eyes and ended: the passes' counts, or
  // nothing when no frame was pending. A scene pass's failure is the
  // renderer's error; any other is the headset's (kind Vr).
  std::expected<std::optional<render::DrawStats>, render::AppError> draw_eyes(SceneLink& scene);

  // What the window draws in place of the scene while the session runs:
  // the first eye's last picture, scaled to fit. None before one is drawn.
  render::FramePasses* mirror();

  // After a headset failure: ends what the frame began, says "VR stopped,
  // using the window: <text>" and sets the status to "No headset".
  void stop(std::string& vr_status, std::string_view text);

 private:
  class EyeTargets;
  class Mirror;
  Headset(std::unique_ptr<engine::XrState> state, const render::GpuContext& gpu, VkFormat format);
  void release_pictures();

  render::GpuContext gpu_;
  std::unique_ptr<engine::XrState> state_;
  std::unique_ptr<EyeTargets> targets_;
  std::unique_ptr<Mirror> mirror_;
};

}  // namespace hv::shell
