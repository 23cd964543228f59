#pragma once
// The headset's part of each window frame on the main thread: early, the
// state step (events, session begin and end, the frame's wait and begin,
// head and hands in the game world); late, the eyes drawn from the prepared
// scene and the frame handed to the runtime.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/math/vec.h"
#include "engine/sim/sim_exchange.h"
#include "engine/xr/xr_state.h"
#include "platform/core/result.h"

namespace hv::engine {

// Polls the runtime's events and follows the session (begun when ready,
// ended when stopping, given up on exit or loss); while it runs, waits for
// and begins the frame and locates head and hands. The headset is absent
// when there is no frame. The stage floor lies 1.7 m below the camera,
// turned by its yaw (radians). A failure's text is the result's.
Result<VrInput> xr_session_state_changed(XrState& state, Vec3 camera_position, float yaw);

// One eye's camera in the game world: column-major matrices.
struct EyeCamera {
  Mat4 view;
  Mat4 projection;
  Vec3 eye_position;
};

// Triangles, draw calls and drawn objects of the passes that ran.
struct XrDrawCounts {
  uint64_t triangles = 0;
  uint32_t draw_calls = 0;
  uint32_t objects = 0;
  bool operator==(const XrDrawCounts&) const = default;
};

// A scene pass's own error stays a renderer error; everything else is the
// headset's.
struct XrFrameError {
  enum class Kind : uint8_t { Vr, Render };
  Kind kind = Kind::Vr;
  std::string text;
  bool operator==(const XrFrameError&) const = default;
};

using EyeResult = std::expected<XrDrawCounts, XrFrameError>;

// What draws the prepared scene into an eye's image: the window
// application's renderer. Each call puts the eye's picture (the shadow
// layers first when asked, the first eye only, then the scene for the
// camera) into the image, submits, and returns only once the image is
// finished on the GPU.
class EyeRecorder {
 public:
  virtual ~EyeRecorder() = default;
  // Every eye's camera of the frame, in eye order, before the first eye's
  // image is acquired: what needs no image of the runtime's (the eyes'
  // lights, their pictures drawn into images of the recorder's own) can
  // start for all of them.
  virtual void eyes_located(std::span<const EyeCamera>) {}
  virtual EyeResult draw_eye(VkImage image, uint32_t width, uint32_t height, const EyeCamera& camera,
                             bool with_shadows) = 0;
};

// The off-centre projection of a field of view (OpenXR's angles): depth 1 at
// `near`, falling towards 0 at infinite distance.
Mat4 eye_projection(const XrFovf& fov, float near);

// Draws the pending frame once per eye and ends it with one projection
// layer; nothing when no frame is pending, zero counts when the runtime
// said not to draw.
std::expected<std::optional<XrDrawCounts>, XrFrameError> run_xr_frame(XrState& state, EyeRecorder& eyes);

// After a failure: releases a waited image, ends a begun frame, says
// "VR stopped, using the window: <text>" on standard error, sets the status
// to "No headset" and drops the session; the window runs on.
void stop_vr(std::unique_ptr<XrState>& state, std::string& vr_status, std::string_view text);

}  // namespace hv::engine
