#include "engine/xr/xr_state.h"

#include <algorithm>

#include "engine/xr/xr_result_text.h"
#include "platform/os/output.h"

namespace hv::engine {

namespace {

std::unexpected<Error> vr_error(const std::string& text) { return fail("VR error: " + text); }

XrPosef identity_xr_pose() {
  XrPosef pose{};
  pose.orientation.w = 1;
  return pose;
}

XrResult make_reference_space(const XrFunctions& f, XrSession session, XrReferenceSpaceType type, XrSpace& out) {
  XrReferenceSpaceCreateInfo info{XR_TYPE_REFERENCE_SPACE_CREATE_INFO};
  info.referenceSpaceType = type;
  info.poseInReferenceSpace = identity_xr_pose();
  return f.create_reference_space(session, &info, &out);
}

}  // namespace

XrState::~XrState() {
  if (!instance) return;
  const XrFunctions& f = functions();
  for (auto hand = hands.rbegin(); hand != hands.rend(); ++hand)
    if (hand->space != XR_NULL_HANDLE) f.destroy_space(hand->space);
  for (XrAction action : {stick_action, trigger_action, grip_action})
    if (action != XR_NULL_HANDLE) f.destroy_action(action);
  if (action_set != XR_NULL_HANDLE) f.destroy_action_set(action_set);
  if (view_space != XR_NULL_HANDLE) f.destroy_space(view_space);
  if (world_space != XR_NULL_HANDLE) f.destroy_space(world_space);
  for (auto eye = eyes.rbegin(); eye != eyes.rend(); ++eye)
    if (eye->swapchain != XR_NULL_HANDLE) f.destroy_swapchain(eye->swapchain);
  if (session != XR_NULL_HANDLE) f.destroy_session(session);
}

Result<EyeSwapchain> create_eye_swapchain(const XrFunctions& f, XrSession session, VkDevice device, VkFormat format,
                                          uint32_t width, uint32_t height) {
  XrSwapchainCreateInfo info{XR_TYPE_SWAPCHAIN_CREATE_INFO};
  info.createFlags = 0;
  // Handed over and back as a colour attachment; the eye, drawn ahead into
  // an image of the engine's own, is copied in once the image is acquired.
  info.usageFlags = XR_SWAPCHAIN_USAGE_COLOR_ATTACHMENT_BIT | XR_SWAPCHAIN_USAGE_TRANSFER_DST_BIT;
  info.format = format;
  info.sampleCount = 1;
  info.width = width;
  info.height = height;
  info.faceCount = 1;
  info.arraySize = 1;
  info.mipCount = 1;
  EyeSwapchain eye;
  XrResult r = f.create_swapchain(session, &info, &eye.swapchain);
  if (XR_FAILED(r)) return fail("OpenXR: " + xr_result_text(r));
  std::vector<XrSwapchainImageVulkanKHR> images;
  r = read_xr_list(images, XrSwapchainImageVulkanKHR{XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR},
                   [&](uint32_t capacity, uint32_t* count, XrSwapchainImageVulkanKHR* data) {
                     return f.enumerate_swapchain_images(eye.swapchain, capacity, count,
                                                         reinterpret_cast<XrSwapchainImageBaseHeader*>(data));
                   });
  if (XR_FAILED(r)) {
    f.destroy_swapchain(eye.swapchain);
    return fail("OpenXR: " + xr_result_text(r));
  }
  for (const XrSwapchainImageVulkanKHR& image : images) eye.images.push_back(image.image);
  eye.device = device;
  eye.width = width;
  eye.height = height;
  return eye;
}

Result<std::unique_ptr<XrState>> start_xr_session(const XrRuntime& runtime, const XrGraphics& graphics) {
  const XrFunctions& f = *runtime.instance->functions;
  const XrInstance instance = runtime.instance->handle;
  auto state = std::make_unique<XrState>();
  state->instance = runtime.instance;
  state->queue_lock = graphics.queue_lock;

  // OpenXR wants the requirements asked for before a Vulkan session exists.
  PFN_xrGetVulkanGraphicsRequirementsKHR requirements_fn = nullptr;
  XrResult r = xr_instance_function(*runtime.instance, "xrGetVulkanGraphicsRequirementsKHR", requirements_fn);
  XrGraphicsRequirementsVulkanKHR requirements{XR_TYPE_GRAPHICS_REQUIREMENTS_VULKAN_KHR};
  if (XR_SUCCEEDED(r)) r = requirements_fn(instance, runtime.system, &requirements);
  if (XR_FAILED(r)) return vr_error("OpenXR: " + xr_result_text(r));

  XrGraphicsBindingVulkanKHR binding{XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR};
  binding.instance = graphics.instance;
  binding.physicalDevice = graphics.physical_device;
  binding.device = graphics.device;
  binding.queueFamilyIndex = graphics.queue_family;
  binding.queueIndex = graphics.queue_index;
  XrSessionCreateInfo session_info{XR_TYPE_SESSION_CREATE_INFO};
  session_info.next = &binding;
  session_info.createFlags = 0;
  session_info.systemId = runtime.system;
  r = f.create_session(instance, &session_info, &state->session);
  if (XR_FAILED(r)) {
    state->session = XR_NULL_HANDLE;
    return vr_error("OpenXR: " + xr_result_text(r));
  }

  std::vector<int64_t> formats;
  r = read_xr_list(formats, int64_t{0}, [&](uint32_t capacity, uint32_t* count, int64_t* data) {
    return f.enumerate_swapchain_formats(state->session, capacity, count, data);
  });
  if (XR_FAILED(r)) return vr_error(xr_result_text(r));
  const bool offered = std::any_of(formats.begin(), formats.end(), [&](int64_t format) {
    return static_cast<int32_t>(format) == static_cast<int32_t>(graphics.format);
  });
  if (!offered) return vr_error("the headset does not take " + graphics.format_name + " images");

  std::vector<XrViewConfigurationView> views;
  r = read_xr_list(views, XrViewConfigurationView{XR_TYPE_VIEW_CONFIGURATION_VIEW},
                   [&](uint32_t capacity, uint32_t* count, XrViewConfigurationView* data) {
                     return f.enumerate_view_configuration_views(instance, runtime.system,
                                                                 XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO, capacity,
                                                                 count, data);
                   });
  if (XR_FAILED(r)) return vr_error(xr_result_text(r));
  // The session needs an eye to draw.
  if (views.empty()) return vr_error("the headset reports no views");
  for (size_t i = 0; i < std::min<size_t>(views.size(), 2); ++i) {
    Result<EyeSwapchain> eye =
        create_eye_swapchain(f, state->session, graphics.device, graphics.format,
                             views[i].recommendedImageRectWidth, views[i].recommendedImageRectHeight);
    if (!eye) return vr_error(eye.error().message);
    state->eyes.push_back(std::move(*eye));
  }
  out_line("Headset eyes: " + std::to_string(state->eyes[0].width) + "x" + std::to_string(state->eyes[0].height));

  r = make_reference_space(f, state->session, XR_REFERENCE_SPACE_TYPE_STAGE, state->world_space);
  state->stage = XR_SUCCEEDED(r);
  if (XR_FAILED(r)) r = make_reference_space(f, state->session, XR_REFERENCE_SPACE_TYPE_LOCAL, state->world_space);
  if (XR_FAILED(r)) {
    state->world_space = XR_NULL_HANDLE;
    return vr_error(xr_result_text(r));
  }
  r = make_reference_space(f, state->session, XR_REFERENCE_SPACE_TYPE_VIEW, state->view_space);
  if (XR_FAILED(r)) {
    state->view_space = XR_NULL_HANDLE;
    return vr_error(xr_result_text(r));
  }
  const char* hand_paths[] = {"/user/hand/left", "/user/hand/right"};
  for (int hand = 0; hand < 2; ++hand) {
    r = f.string_to_path(instance, hand_paths[hand], &state->hands[hand].hand);
    if (XR_FAILED(r)) return vr_error(xr_result_text(r));
  }
  if (Status actions = make_hand_actions(*state); !actions) return vr_error(actions.error().message);
  return state;
}

}  // namespace hv::engine
