#pragma once
// The running headset set-up of one run, on the main thread: the session
// bound to the engine's graphics queue, one swapchain per eye, the spaces
// head, eyes and hands are located in, the hand actions, and what the
// per-frame steps keep between frames.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "engine/math/vec.h"
#include "engine/xr/xr_runtime.h"
#include "platform/core/result.h"

namespace hv::engine {

// The images are the runtime's: the engine draws into them and never
// destroys them.
struct EyeSwapchain {
  std::vector<VkImage> images;
  XrSwapchain swapchain = XR_NULL_HANDLE;
  bool waited = false;  // between a successful wait and the matching release
  VkDevice device = VK_NULL_HANDLE;
  uint32_t width = 0, height = 0;
};

struct HandSpace {
  XrSpace space = XR_NULL_HANDLE;
  XrPath hand = XR_NULL_PATH;
};

// What the session is made on: the engine's Vulkan device and graphics
// queue, and the colour format its scene renderer draws in, with the
// format's Vulkan name without the VK_FORMAT_ prefix.
struct XrGraphics {
  VkInstance instance = VK_NULL_HANDLE;
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  VkDevice device = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  uint32_t queue_index = 0;
  VkFormat format = VK_FORMAT_UNDEFINED;
  std::string format_name;
  // Held around the calls in which OpenXR lets the runtime use the queue
  // (beginning and ending frames, acquiring and releasing images), since
  // the renderer submits and presents on it from more than one thread.
  std::mutex* queue_lock = nullptr;
};

class XrState {
 public:
  XrState() = default;
  XrState(const XrState&) = delete;
  XrState& operator=(const XrState&) = delete;
  // Releases everything in the reverse order of making; the instance goes
  // with its last holder.
  ~XrState();

  Mat4 origin;  // the headset's world space into the game world
  std::array<HandSpace, 2> hands;  // left, right
  XrEventDataBuffer event_buffer{XR_TYPE_EVENT_DATA_BUFFER};
  XrSpace world_space = XR_NULL_HANDLE;  // STAGE, else LOCAL
  bool stage = false;
  XrSpace view_space = XR_NULL_HANDLE;
  XrAction grip_action = XR_NULL_HANDLE;
  XrAction trigger_action = XR_NULL_HANDLE;
  XrAction stick_action = XR_NULL_HANDLE;
  XrActionSet action_set = XR_NULL_HANDLE;
  XrSession session = XR_NULL_HANDLE;
  std::shared_ptr<XrInstanceHolder> instance;
  XrTime predicted_display_time = 0;
  XrDuration predicted_display_period = 0;
  // 0: a frame is begun and not to be drawn; 1: begun and to be drawn;
  // 2: none pending.
  uint8_t pending_frame = 2;
  std::vector<EyeSwapchain> eyes;  // one per view, at most two
  float near = 0.05f;  // metres
  std::mutex* queue_lock = nullptr;  // XrGraphics::queue_lock
  bool running = false;
  bool ended = false;

  // Between a successful xrBeginFrame and its xrEndFrame, so that a frame
  // given up on is still ended.
  bool frame_open = false;
  // The last orientations the runtime marked valid (identity before any),
  // standing in for one it marks invalid.
  Quat head_orientation;
  std::array<Quat, 2> eye_orientations;

  const XrFunctions& functions() const { return *instance->functions; }
  // The queue's lock for a call that may use it; holds nothing without one.
  std::unique_lock<std::mutex> lock_queue() const {
    return queue_lock ? std::unique_lock<std::mutex>(*queue_lock) : std::unique_lock<std::mutex>();
  }
};

// The session, its eyes, spaces and hand actions. The error reads "VR error: "
// and the failure's text; what was made is released.
Result<std::unique_ptr<XrState>> start_xr_session(const XrRuntime& runtime, const XrGraphics& graphics);

// One eye's single-sampled colour swapchain and its images, drawn into and
// copied from (the window mirrors an eye); the error is "OpenXR: " and the
// result's text.
Result<EyeSwapchain> create_eye_swapchain(const XrFunctions& functions, XrSession session, VkDevice device,
                                          VkFormat format, uint32_t width, uint32_t height);

// The hand actions of the session: the "gameplay" set with "grip", "trigger"
// and "stick", the bindings of each controller family, the attachment and
// the two hand spaces. A failure's text is the result's.
Status make_hand_actions(XrState& state);

}  // namespace hv::engine
