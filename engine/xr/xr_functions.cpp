#include "engine/xr/xr_functions.h"

namespace hv::engine {

const XrFunctions& loader_xr_functions() {
  static const XrFunctions functions{
      .get_instance_proc_addr = xrGetInstanceProcAddr,
      .enumerate_instance_extension_properties = xrEnumerateInstanceExtensionProperties,
      .create_instance = xrCreateInstance,
      .destroy_instance = xrDestroyInstance,
      .get_system = xrGetSystem,
      .get_instance_properties = xrGetInstanceProperties,
      .create_session = xrCreateSession,
      .destroy_session = xrDestroySession,
      .enumerate_swapchain_formats = xrEnumerateSwapchainFormats,
      .enumerate_view_configuration_views = xrEnumerateViewConfigurationViews,
      .create_swapchain = xrCreateSwapchain,
      .destroy_swapchain = xrDestroySwapchain,
      .enumerate_swapchain_images = xrEnumerateSwapchainImages,
      .create_reference_space = xrCreateReferenceSpace,
      .destroy_space = xrDestroySpace,
      .string_to_path = xrStringToPath,
      .create_action_set = xrCreateActionSet,
      .destroy_action_set = xrDestroyActionSet,
      .create_action = xrCreateAction,
      .destroy_action = xrDestroyAction,
      .suggest_interaction_profile_bindings = xrSuggestInteractionProfileBindings,
      .attach_session_action_sets = xrAttachSessionActionSets,
      .create_action_space = xrCreateActionSpace,
      .poll_event = xrPollEvent,
      .begin_session = xrBeginSession,
      .end_session = xrEndSession,
      .wait_frame = xrWaitFrame,
      .begin_frame = xrBeginFrame,
      .end_frame = xrEndFrame,
      .sync_actions = xrSyncActions,
      .locate_space = xrLocateSpace,
      .locate_views = xrLocateViews,
      .get_action_state_float = xrGetActionStateFloat,
      .get_action_state_vector2f = xrGetActionStateVector2f,
      .acquire_swapchain_image = xrAcquireSwapchainImage,
      .wait_swapchain_image = xrWaitSwapchainImage,
      .release_swapchain_image = xrReleaseSwapchainImage,
  };
  return functions;
}

}  // namespace hv::engine
