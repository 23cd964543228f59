#pragma once
// The OpenXR functions the headset code calls, as one table: the loader's
// own in a run, a scripted stand-in in tests. The Vulkan interop functions
// belong to an instance and are looked up through get_instance_proc_addr.

// Only the Vulkan types: the engine makes no Vulkan call of its own, and
// the renderer reaches Vulkan through its own function pointers.
#ifndef VK_NO_PROTOTYPES
#define VK_NO_PROTOTYPES
#endif
#include <vulkan/vulkan.h>
// openxr_platform.h reads these to declare the Vulkan interop.
#define XR_USE_GRAPHICS_API_VULKAN
#include <openxr/openxr.h>
#include <openxr/openxr_platform.h>

#include <vector>

namespace hv::engine {

struct XrFunctions {
  PFN_xrGetInstanceProcAddr get_instance_proc_addr = nullptr;
  PFN_xrEnumerateInstanceExtensionProperties enumerate_instance_extension_properties = nullptr;
  PFN_xrCreateInstance create_instance = nullptr;
  PFN_xrDestroyInstance destroy_instance = nullptr;
  PFN_xrGetSystem get_system = nullptr;
  PFN_xrGetInstanceProperties get_instance_properties = nullptr;
  PFN_xrCreateSession create_session = nullptr;
  PFN_xrDestroySession destroy_session = nullptr;
  PFN_xrEnumerateSwapchainFormats enumerate_swapchain_formats = nullptr;
  PFN_xrEnumerateViewConfigurationViews enumerate_view_configuration_views = nullptr;
  PFN_xrCreateSwapchain create_swapchain = nullptr;
  PFN_xrDestroySwapchain destroy_swapchain = nullptr;
  PFN_xrEnumerateSwapchainImages enumerate_swapchain_images = nullptr;
  PFN_xrCreateReferenceSpace create_reference_space = nullptr;
  PFN_xrDestroySpace destroy_space = nullptr;
  PFN_xrStringToPath string_to_path = nullptr;
  PFN_xrCreateActionSet create_action_set = nullptr;
  PFN_xrDestroyActionSet destroy_action_set = nullptr;
  PFN_xrCreateAction create_action = nullptr;
  PFN_xrDestroyAction destroy_action = nullptr;
  PFN_xrSuggestInteractionProfileBindings suggest_interaction_profile_bindings = nullptr;
  PFN_xrAttachSessionActionSets attach_session_action_sets = nullptr;
  PFN_xrCreateActionSpace create_action_space = nullptr;
  PFN_xrPollEvent poll_event = nullptr;
  PFN_xrBeginSession begin_session = nullptr;
  PFN_xrEndSession end_session = nullptr;
  PFN_xrWaitFrame wait_frame = nullptr;
  PFN_xrBeginFrame begin_frame = nullptr;
  PFN_xrEndFrame end_frame = nullptr;
  PFN_xrSyncActions sync_actions = nullptr;
  PFN_xrLocateSpace locate_space = nullptr;
  PFN_xrLocateViews locate_views = nullptr;
  PFN_xrGetActionStateFloat get_action_state_float = nullptr;
  PFN_xrGetActionStateVector2f get_action_state_vector2f = nullptr;
  PFN_xrAcquireSwapchainImage acquire_swapchain_image = nullptr;
  PFN_xrWaitSwapchainImage wait_swapchain_image = nullptr;
  PFN_xrReleaseSwapchainImage release_swapchain_image = nullptr;
};

// A list read the OpenXR way: the count first, then a buffer of that size,
// grown and asked again while the runtime answers that it is too small.
// `call(capacity, &count, data)`.
template <class T, class Call>
XrResult read_xr_list(std::vector<T>& out, const T& blank, Call call) {
  uint32_t count = 0;
  XrResult r = call(0, &count, nullptr);
  if (XR_FAILED(r)) return r;
  // A runtime that never settles on a size ends the read rather than the program.
  int rounds = 0;
  do {
    out.assign(count, blank);
    r = call(count, &count, out.data());
  } while (r == XR_ERROR_SIZE_INSUFFICIENT && ++rounds < 64);
  if (XR_SUCCEEDED(r) && count < out.size()) out.resize(count);
  return r;
}

// The functions of the OpenXR loader the program is linked with.
const XrFunctions& loader_xr_functions();

}  // namespace hv::engine
