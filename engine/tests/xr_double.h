#pragma once
// A scripted stand-in for the OpenXR runtime: the table of functions the
// headset code calls, answering from an XrScript that a test fills, and
// recording each call.

#include <array>
#include <deque>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/xr/xr_functions.h"

namespace hv::engine::testing {

struct SuggestedProfile {
  std::string profile;
  std::vector<std::string> bindings;  // "<action>=<path>"
};

struct XrScript {
  // The newest script answers; when it goes, the one before answers again.
  XrScript();
  ~XrScript();
  XrScript(const XrScript&) = delete;
  XrScript& operator=(const XrScript&) = delete;

  // Results by function name, used up one per call; XR_SUCCESS once empty.
  std::map<std::string, std::deque<XrResult>> results;
  // Interop functions the instance does not give.
  std::set<std::string> missing_functions;
  std::vector<std::string> calls;  // in order, by function name
  // Called with each call's name as it is answered.
  std::function<void(const std::string&)> on_call;
  std::vector<std::string> made, destroyed;  // "<kind> <handle>"

  std::vector<std::string> extensions{"XR_KHR_vulkan_enable"};
  std::string runtime_name = "Test runtime";
  XrVersion runtime_version = XR_MAKE_VERSION(1, 2, 3);
  std::string instance_extensions = "VK_KHR_external_memory_capabilities";
  std::string device_extensions = "VK_KHR_external_memory";
  VkPhysicalDevice physical_device = reinterpret_cast<VkPhysicalDevice>(uintptr_t{0xabc});
  // The next list grows by one between its count and its fill, as a
  // runtime's list may.
  bool grow_once = false;

  std::vector<int64_t> swapchain_formats{VK_FORMAT_R8G8B8A8_SRGB, VK_FORMAT_B8G8R8A8_SRGB};
  std::vector<XrViewConfigurationView> views{
      {XR_TYPE_VIEW_CONFIGURATION_VIEW, nullptr, 1000, 2000, 800, 1600, 4, 4},
      {XR_TYPE_VIEW_CONFIGURATION_VIEW, nullptr, 1000, 2000, 800, 1600, 4, 4}};
  uint32_t images_per_swapchain = 3;
  std::vector<XrSwapchainCreateInfo> swapchains_made;
  std::vector<XrReferenceSpaceType> reference_spaces_asked;
  std::set<XrReferenceSpaceType> refused_spaces;
  std::map<XrPath, std::string> paths;
  std::vector<SuggestedProfile> suggested;
  std::set<std::string> refused_profiles;
  std::vector<std::string> actions_made;  // "<name>|<localized>|<type>|<subaction paths>"
  std::string action_set_made;

  std::deque<XrEventDataBuffer> events;
  XrFrameState frame{XR_TYPE_FRAME_STATE, nullptr, 1'000'000, 11'000'000, XR_TRUE};
  XrSpaceLocation head{XR_TYPE_SPACE_LOCATION, nullptr,
                       XR_SPACE_LOCATION_ORIENTATION_VALID_BIT | XR_SPACE_LOCATION_POSITION_VALID_BIT,
                       {{0, 0, 0, 1}, {0, 0, 0}}};
  std::array<XrSpaceLocation, 2> grips{head, head};
  std::array<float, 2> triggers{0, 0};
  std::array<XrVector2f, 2> sticks{};
  std::vector<XrView> located_views;
  XrViewStateFlags view_flags = XR_VIEW_STATE_ORIENTATION_VALID_BIT | XR_VIEW_STATE_POSITION_VALID_BIT;
  uint32_t image_index = 0;
  XrDuration wait_timeout = 0;  // the last xrWaitSwapchainImage's
  XrTime synced_time = 0;
  std::vector<XrTime> located_at;

  // What the last xrEndFrame was given.
  struct EndedFrame {
    XrTime time = 0;
    XrEnvironmentBlendMode blend = XR_ENVIRONMENT_BLEND_MODE_MAX_ENUM;
    uint32_t layers = 0;
    XrSpace space = XR_NULL_HANDLE;
    std::vector<XrCompositionLayerProjectionView> views;
  };
  std::vector<EndedFrame> ended_frames;

  // The scripted result of a call, recorded.
  XrResult answer(const std::string& name);
  // The events a session goes through.
  void queue_session_state(XrSessionState state);
  void queue_instance_loss();
  // Calls whose names are not in `skip`.
  std::vector<std::string> calls_except(const std::set<std::string>& skip) const;

 private:
  XrScript* previous_;
};

// The table answering from the newest script, `script`.
XrFunctions xr_double(XrScript& script);

// Two views of a 90-degree field of view, 6.4 cm apart at eye height.
std::vector<XrView> stereo_views();

}  // namespace hv::engine::testing
