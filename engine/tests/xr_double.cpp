/*
 * Plays the OpenXR runtime for tests: a table of plain functions that answer from the XrScript
 * g_xr_script points to and write down what they were given. A typical function first asks
 * XrScript::answer for a scripted result, which also records the call; anything but XR_SUCCESS is
 * returned at once, with the outputs untouched. Otherwise it checks the few arguments that tests
 * care about, then fills the outputs from the script's fields or makes a numbered handle. Lists go
 * through fill_list, which follows the two-call idiom. Everything shares one script pointer and
 * one handle counter without locking, so calls must come from one thread at a time.
 */
#include "engine/tests/xr_double.h"

#include <algorithm>
#include <cstring>

namespace hv::engine::testing {

namespace {

// The OpenXR signatures have no room for a user pointer, so the functions find their script here.
// It must be set before a table function is called.
XrScript* g_xr_script = nullptr;
// Not reset between scripts, so a handle number is not used twice in one run and a stale handle
// cannot pass for a new one. It starts above zero because zero is XR_NULL_HANDLE.
uint64_t g_next_xr_handle = 0x100;

// The handle is just the next number in the form of a pointer and must never be dereferenced. The
// first instance of a run is recorded as "instance 256".
template <class H>
H new_handle(const char* kind) {
  const uint64_t n = g_next_xr_handle++;
  g_xr_script->made.push_back(std::string(kind) + " " + std::to_string(n));
  return reinterpret_cast<H>(static_cast<uintptr_t>(n));
}

// Writes the same text as new_handle did, so a test can compare made and destroyed directly. It
// does not check that the handle was made or is still alive.
template <class H>
void drop_handle(const char* kind, H handle) {
  g_xr_script->destroyed.push_back(std::string(kind) + " " + std::to_string(reinterpret_cast<uintptr_t>(handle)));
}

// The two-call idiom from the runtime's side.
template <class T>
XrResult fill_list(uint32_t capacity, uint32_t* count, T* data, const std::vector<T>& items) {
  // A capacity of 0 asks for the size alone and data is not touched. A smaller capacity than the
  // size fails with the full size in count, so the caller knows what to ask for next.
  uint32_t size = static_cast<uint32_t>(items.size());
  // With three items and grow_once set, the count call says 2, the fill with room for 2 fails and
  // reports 3, and a retry with 3 succeeds. A list of one item reports 0 here.
  if (g_xr_script->grow_once && capacity == 0 && size > 0) {
    *count = size - 1;
    return XR_SUCCESS;
  }
  *count = size;
  if (capacity == 0) return XR_SUCCESS;
  if (capacity < size) {
    // Cleared only by the refused fill, so the growth is seen by one caller and later lists are
    // exact.
    g_xr_script->grow_once = false;
    return XR_ERROR_SIZE_INSUFFICIENT;
  }
  std::copy(items.begin(), items.end(), data);
  return XR_SUCCESS;
}

XrResult fill_text(uint32_t capacity, uint32_t* count, char* data, const std::string& text) {
  std::vector<char> bytes(text.begin(), text.end());
  // OpenXR counts the closing NUL in a string's size, so "AB" is reported as 3 and needs room for
  // 3.
  bytes.push_back('\0');
  return fill_list(capacity, count, data, bytes);
}

// A scripted result other than success is the call's whole answer.
#define XR_DOUBLE_ANSWER(name) \
  if (XrResult r = g_xr_script->answer(name); r != XR_SUCCESS) return r

XrResult XRAPI_CALL d_enumerate_extensions(const char*, uint32_t capacity, uint32_t* count,
                                           XrExtensionProperties* data) {
  XR_DOUBLE_ANSWER("xrEnumerateInstanceExtensionProperties");
  std::vector<XrExtensionProperties> items;
  for (const std::string& name : g_xr_script->extensions) {
    XrExtensionProperties p{XR_TYPE_EXTENSION_PROPERTIES};
    // The struct was zeroed by its initializer and the last byte is never written, so a name that
    // is too long is cut and still ends in a NUL.
    std::strncpy(p.extensionName, name.c_str(), XR_MAX_EXTENSION_NAME_SIZE - 1);
    p.extensionVersion = 1;
    items.push_back(p);
  }
  return fill_list(capacity, count, data, items);
}

XrResult XRAPI_CALL d_create_instance(const XrInstanceCreateInfo* info, XrInstance* out) {
  XR_DOUBLE_ANSWER("xrCreateInstance");
  // Exactly one extension is accepted. The count is tested first, so the names are not read when
  // there are none.
  if (info->enabledExtensionCount != 1 ||
      std::string(info->enabledExtensionNames[0]) != XR_KHR_VULKAN_ENABLE_EXTENSION_NAME)
    return XR_ERROR_VALIDATION_FAILURE;
  *out = new_handle<XrInstance>("instance");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_destroy_instance(XrInstance h) {
  // Recorded directly and not through answer, as in the other destroy functions: a destroy cannot
  // be scripted to fail and does not reach on_call.
  g_xr_script->calls.push_back("xrDestroyInstance");
  drop_handle("instance", h);
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_get_system(XrInstance, const XrSystemGetInfo* info, XrSystemId* out) {
  XR_DOUBLE_ANSWER("xrGetSystem");
  // Only a head-mounted display is known here; a request left at another form factor fails as it
  // would on a runtime without one.
  if (info->formFactor != XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY) return XR_ERROR_FORM_FACTOR_UNSUPPORTED;
  *out = 7;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_get_instance_properties(XrInstance, XrInstanceProperties* out) {
  XR_DOUBLE_ANSWER("xrGetInstanceProperties");
  std::strncpy(out->runtimeName, g_xr_script->runtime_name.c_str(), XR_MAX_RUNTIME_NAME_SIZE - 1);
  out->runtimeVersion = g_xr_script->runtime_version;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_vk_instance_extensions(XrInstance, XrSystemId, uint32_t capacity, uint32_t* count,
                                             char* data) {
  XR_DOUBLE_ANSWER("xrGetVulkanInstanceExtensionsKHR");
  return fill_text(capacity, count, data, g_xr_script->instance_extensions);
}
XrResult XRAPI_CALL d_vk_device_extensions(XrInstance, XrSystemId, uint32_t capacity, uint32_t* count, char* data) {
  XR_DOUBLE_ANSWER("xrGetVulkanDeviceExtensionsKHR");
  return fill_text(capacity, count, data, g_xr_script->device_extensions);
}
XrResult XRAPI_CALL d_vk_graphics_device(XrInstance, XrSystemId, VkInstance, VkPhysicalDevice* out) {
  // A scripted failure leaves the caller's device as it was; otherwise the script's made-up handle
  // is given, which is good for comparing only.
  XR_DOUBLE_ANSWER("xrGetVulkanGraphicsDeviceKHR");
  *out = g_xr_script->physical_device;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_vk_requirements(XrInstance, XrSystemId, XrGraphicsRequirementsVulkanKHR* out) {
  XR_DOUBLE_ANSWER("xrGetVulkanGraphicsRequirementsKHR");
  out->minApiVersionSupported = XR_MAKE_VERSION(1, 0, 0);
  out->maxApiVersionSupported = XR_MAKE_VERSION(1, 3, 0);
  return XR_SUCCESS;
}

// Knows just the four Vulkan interop functions by name; for others, and for names in
// missing_functions, the caller gets a null pointer and an error. The instance is not looked at.
XrResult XRAPI_CALL d_get_instance_proc_addr(XrInstance, const char* name, PFN_xrVoidFunction* out) {
  g_xr_script->calls.push_back("xrGetInstanceProcAddr");
  const std::string n = name;
  *out = nullptr;
  if (g_xr_script->missing_functions.contains(n)) return XR_ERROR_FUNCTION_UNSUPPORTED;
  if (n == "xrGetVulkanInstanceExtensionsKHR") *out = reinterpret_cast<PFN_xrVoidFunction>(d_vk_instance_extensions);
  if (n == "xrGetVulkanDeviceExtensionsKHR") *out = reinterpret_cast<PFN_xrVoidFunction>(d_vk_device_extensions);
  if (n == "xrGetVulkanGraphicsDeviceKHR") *out = reinterpret_cast<PFN_xrVoidFunction>(d_vk_graphics_device);
  if (n == "xrGetVulkanGraphicsRequirementsKHR") *out = reinterpret_cast<PFN_xrVoidFunction>(d_vk_requirements);
  return *out ? XR_SUCCESS : XR_ERROR_FUNCTION_UNSUPPORTED;
}

XrResult XRAPI_CALL d_create_session(XrInstance, const XrSessionCreateInfo* info, XrSession* out) {
  XR_DOUBLE_ANSWER("xrCreateSession");
  const auto* binding = static_cast<const XrGraphicsBindingVulkanKHR*>(info->next);
  // The Vulkan binding must be the first struct in the chain, since the rest of the chain is not
  // searched.
  if (!binding || binding->type != XR_TYPE_GRAPHICS_BINDING_VULKAN_KHR) return XR_ERROR_GRAPHICS_DEVICE_INVALID;
  *out = new_handle<XrSession>("session");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_destroy_session(XrSession h) {
  g_xr_script->calls.push_back("xrDestroySession");
  drop_handle("session", h);
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_swapchain_formats(XrSession, uint32_t capacity, uint32_t* count, int64_t* data) {
  XR_DOUBLE_ANSWER("xrEnumerateSwapchainFormats");
  return fill_list(capacity, count, data, g_xr_script->swapchain_formats);
}
XrResult XRAPI_CALL d_view_configuration_views(XrInstance, XrSystemId, XrViewConfigurationType type,
                                               uint32_t capacity, uint32_t* count, XrViewConfigurationView* data) {
  XR_DOUBLE_ANSWER("xrEnumerateViewConfigurationViews");
  // Checked on the count call as well, so a wrong view type fails before a buffer is made.
  if (type != XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO) return XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
  return fill_list(capacity, count, data, g_xr_script->views);
}
XrResult XRAPI_CALL d_create_swapchain(XrSession, const XrSwapchainCreateInfo* info, XrSwapchain* out) {
  XR_DOUBLE_ANSWER("xrCreateSwapchain");
  // A copy of the struct alone: what its next pointer leads to is not kept.
  g_xr_script->swapchains_made.push_back(*info);
  *out = new_handle<XrSwapchain>("swapchain");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_destroy_swapchain(XrSwapchain h) {
  g_xr_script->calls.push_back("xrDestroySwapchain");
  drop_handle("swapchain", h);
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_swapchain_images(XrSwapchain, uint32_t capacity, uint32_t* count,
                                       XrSwapchainImageBaseHeader* data) {
  XR_DOUBLE_ANSWER("xrEnumerateSwapchainImages");
  std::vector<XrSwapchainImageVulkanKHR> items;
  // Image numbers come from the handle counter and not from the swapchain. With the counter at
  // 0x103 the three images are 0x5818, 0x5819 and 0x581a. The count and fill calls agree as long
  // as no handle is made between them.
  for (uint32_t i = 0; i < g_xr_script->images_per_swapchain; ++i)
    items.push_back({XR_TYPE_SWAPCHAIN_IMAGE_VULKAN_KHR, nullptr,
                     reinterpret_cast<VkImage>(static_cast<uintptr_t>(0x5000 + g_next_xr_handle * 8 + i))});
  return fill_list(capacity, count, reinterpret_cast<XrSwapchainImageVulkanKHR*>(data), items);
}
XrResult XRAPI_CALL d_create_reference_space(XrSession, const XrReferenceSpaceCreateInfo* info, XrSpace* out) {
  // Noted before the refusal, so a test can see the order in which space types were tried, refused
  // ones included.
  g_xr_script->reference_spaces_asked.push_back(info->referenceSpaceType);
  // A refused type is recorded by hand and returns before answer, so it uses up no scripted result
  // and does not call on_call.
  if (g_xr_script->refused_spaces.contains(info->referenceSpaceType)) {
    g_xr_script->calls.push_back("xrCreateReferenceSpace");
    return XR_ERROR_REFERENCE_SPACE_UNSUPPORTED;
  }
  XR_DOUBLE_ANSWER("xrCreateReferenceSpace");
  *out = new_handle<XrSpace>("space");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_destroy_space(XrSpace h) {
  g_xr_script->calls.push_back("xrDestroySpace");
  drop_handle("space", h);
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_string_to_path(XrInstance, const char* text, XrPath* out) {
  XR_DOUBLE_ANSWER("xrStringToPath");
  // The same text must give the same path each time, as callers compare paths by number.
  for (const auto& [path, name] : g_xr_script->paths)
    if (name == text) {
      *out = path;
      return XR_SUCCESS;
    }
  *out = g_xr_script->paths.size() + 1;
  // Numbers are the map's size plus one, so in an empty script the first path is 1 and 0 stays
  // free for XR_NULL_PATH.
  g_xr_script->paths[*out] = text;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_create_action_set(XrInstance, const XrActionSetCreateInfo* info, XrActionSet* out) {
  XR_DOUBLE_ANSWER("xrCreateActionSet");
  g_xr_script->action_set_made = std::string(info->actionSetName) + "|" + info->localizedActionSetName + "|" +
                                 std::to_string(info->priority);
  *out = new_handle<XrActionSet>("action_set");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_destroy_action_set(XrActionSet h) {
  g_xr_script->calls.push_back("xrDestroyActionSet");
  drop_handle("action_set", h);
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_create_action(XrActionSet, const XrActionCreateInfo* info, XrAction* out) {
  XR_DOUBLE_ANSWER("xrCreateAction");
  std::string made = std::string(info->actionName) + "|" + info->localizedActionName + "|" +
                     std::to_string(info->actionType) + "|";
  // For a float action "fire" with both hands the text becomes
  // fire|Fire|2|/user/hand/left,/user/hand/right. The comma goes before each path but the first. A
  // path that was never interned reads as empty text and is added to the map.
  for (uint32_t i = 0; i < info->countSubactionPaths; ++i)
    made += (i ? "," : "") + g_xr_script->paths[info->subactionPaths[i]];
  g_xr_script->actions_made.push_back(made);
  *out = new_handle<XrAction>("action");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_destroy_action(XrAction h) {
  g_xr_script->calls.push_back("xrDestroyAction");
  drop_handle("action", h);
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_suggest_bindings(XrInstance, const XrInteractionProfileSuggestedBinding* info) {
  XR_DOUBLE_ANSWER("xrSuggestInteractionProfileBindings");
  SuggestedProfile p{g_xr_script->paths[info->interactionProfile], {}};
  for (uint32_t i = 0; i < info->countSuggestedBindings; ++i) {
    const XrActionSuggestedBinding& b = info->suggestedBindings[i];
    // The number before the equals sign is the action's handle, so "261=..." belongs to the entry
    // "action 261" in made.
    p.bindings.push_back(std::to_string(reinterpret_cast<uintptr_t>(b.action)) + "=" + g_xr_script->paths[b.binding]);
  }
  // Looked up before p is moved away. The suggestion is kept even when refused, so a test can see
  // that the profile was offered.
  const bool refused = g_xr_script->refused_profiles.contains(p.profile);
  g_xr_script->suggested.push_back(std::move(p));
  return refused ? XR_ERROR_PATH_UNSUPPORTED : XR_SUCCESS;
}
XrResult XRAPI_CALL d_attach_action_sets(XrSession, const XrSessionActionSetsAttachInfo* info) {
  XR_DOUBLE_ANSWER("xrAttachSessionActionSets");
  // The session code is expected to attach a single action set; another count fails.
  return info->countActionSets == 1 ? XR_SUCCESS : XR_ERROR_VALIDATION_FAILURE;
}
XrResult XRAPI_CALL d_create_action_space(XrSession, const XrActionSpaceCreateInfo*, XrSpace* out) {
  XR_DOUBLE_ANSWER("xrCreateActionSpace");
  *out = new_handle<XrSpace>("space");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_poll_event(XrInstance, XrEventDataBuffer* out) {
  XR_DOUBLE_ANSWER("xrPollEvent");
  // XR_EVENT_UNAVAILABLE is a success code, so a loop that drains events has to stop on it and not
  // on an error.
  if (g_xr_script->events.empty()) return XR_EVENT_UNAVAILABLE;
  *out = g_xr_script->events.front();
  g_xr_script->events.pop_front();
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_begin_session(XrSession, const XrSessionBeginInfo* info) {
  XR_DOUBLE_ANSWER("xrBeginSession");
  // A begin with the wrong view type must fail, so that the session code cannot pass with a field
  // left unset.
  return info->primaryViewConfigurationType == XR_VIEW_CONFIGURATION_TYPE_PRIMARY_STEREO
             ? XR_SUCCESS
             : XR_ERROR_VIEW_CONFIGURATION_TYPE_UNSUPPORTED;
}
XrResult XRAPI_CALL d_end_session(XrSession) {
  XR_DOUBLE_ANSWER("xrEndSession");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_wait_frame(XrSession, const XrFrameWaitInfo*, XrFrameState* out) {
  // on_call runs inside this line, before the frame is copied, so a hook may still change the
  // frame that this call hands out. Without such a change the same times come back on each wait.
  XR_DOUBLE_ANSWER("xrWaitFrame");
  *out = g_xr_script->frame;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_begin_frame(XrSession, const XrFrameBeginInfo*) {
  XR_DOUBLE_ANSWER("xrBeginFrame");
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_end_frame(XrSession, const XrFrameEndInfo* info) {
  XR_DOUBLE_ANSWER("xrEndFrame");
  XrScript::EndedFrame ended;
  ended.time = info->displayTime;
  ended.blend = info->environmentBlendMode;
  ended.layers = info->layerCount;
  // With no layer, the space stays null and the views stay empty. A single layer is read as a
  // projection layer without a look at its type, so other layer types must not be sent here.
  if (info->layerCount == 1) {
    const auto* layer = reinterpret_cast<const XrCompositionLayerProjection*>(info->layers[0]);
    ended.space = layer->space;
    // Copied, because the caller's array need only last for the duration of the call.
    ended.views.assign(layer->views, layer->views + layer->viewCount);
  }
  g_xr_script->ended_frames.push_back(std::move(ended));
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_sync_actions(XrSession, const XrActionsSyncInfo* info) {
  XR_DOUBLE_ANSWER("xrSyncActions");
  // The null path stands for all hands at once; syncing one hand alone is refused.
  return info->countActiveActionSets == 1 && info->activeActionSets[0].subactionPath == XR_NULL_PATH
             ? XR_SUCCESS
             : XR_ERROR_VALIDATION_FAILURE;
}
XrResult XRAPI_CALL d_locate_space(XrSpace space, XrSpace, XrTime time, XrSpaceLocation* out) {
  XR_DOUBLE_ANSWER("xrLocateSpace");
  // Shared with d_locate_views, so the times of both kinds of lookup stand in one list, in call
  // order.
  g_xr_script->located_at.push_back(time);
  // The view space is made before the hand spaces: the larger handles are hands.
  const std::string handle = std::to_string(reinterpret_cast<uintptr_t>(space));
  const std::vector<std::string>& made = g_xr_script->made;
  std::vector<std::string> spaces;
  for (const std::string& m : made)
    if (m.rfind("space ", 0) == 0) spaces.push_back(m.substr(6));
  const size_t n = spaces.size();
  // The last two spaces made are the hands. With spaces 258, 259, 262 and 263, handle 262 gets
  // grips[0], 263 gets grips[1] and the others get the head. Making another space after the hand
  // spaces would shift this.
  if (n >= 2 && handle == spaces[n - 2]) *out = g_xr_script->grips[0];
  else if (n >= 1 && handle == spaces[n - 1]) *out = g_xr_script->grips[1];
  else *out = g_xr_script->head;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_locate_views(XrSession, const XrViewLocateInfo* info, XrViewState* state, uint32_t capacity,
                                   uint32_t* count, XrView* data) {
  XR_DOUBLE_ANSWER("xrLocateViews");
  // The count call is noted as well as the fill call, so one lookup in two calls leaves two
  // entries.
  g_xr_script->located_at.push_back(info->displayTime);
  state->viewStateFlags = g_xr_script->view_flags;
  // located_views is empty by default; a test that needs eyes must fill it, for instance from
  // stereo_views.
  return fill_list(capacity, count, data, g_xr_script->located_views);
}
XrResult XRAPI_CALL d_action_float(XrSession, const XrActionStateGetInfo* info, XrActionStateFloat* out) {
  XR_DOUBLE_ANSWER("xrGetActionStateFloat");
  // Index 0 is the left hand; any other path, the null path too, reads index 1.
  out->currentState = g_xr_script->triggers[g_xr_script->paths[info->subactionPath] == "/user/hand/left" ? 0 : 1];
  out->isActive = XR_TRUE;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_action_vector(XrSession, const XrActionStateGetInfo* info, XrActionStateVector2f* out) {
  XR_DOUBLE_ANSWER("xrGetActionStateVector2f");
  // Uses the same choice of hand as the triggers, so both arrays share one index order.
  out->currentState = g_xr_script->sticks[g_xr_script->paths[info->subactionPath] == "/user/hand/left" ? 0 : 1];
  out->isActive = XR_TRUE;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_acquire_image(XrSwapchain, const XrSwapchainImageAcquireInfo*, uint32_t* index) {
  XR_DOUBLE_ANSWER("xrAcquireSwapchainImage");
  *index = g_xr_script->image_index;
  return XR_SUCCESS;
}
XrResult XRAPI_CALL d_wait_image(XrSwapchain, const XrSwapchainImageWaitInfo* info) {
  // Noted before the answer, so the timeout is known even when the wait is scripted to fail or to
  // expire.
  g_xr_script->wait_timeout = info->timeout;
  return g_xr_script->answer("xrWaitSwapchainImage");
}
XrResult XRAPI_CALL d_release_image(XrSwapchain, const XrSwapchainImageReleaseInfo*) {
  XR_DOUBLE_ANSWER("xrReleaseSwapchainImage");
  return XR_SUCCESS;
}

#undef XR_DOUBLE_ANSWER

}  // namespace

// Scripts nest like a stack: with A made and then B, B answers until it goes and A answers again.
// They must be destroyed in the reverse order of making, or the pointer ends up on a script that
// is gone.
XrScript::XrScript() : previous_(g_xr_script) { g_xr_script = this; }
XrScript::~XrScript() { g_xr_script = previous_; }

XrResult XrScript::answer(const std::string& name) {
  calls.push_back(name);
  // Runs after the call is recorded and before its result is looked up, so a hook can queue the
  // result of the very call it is told about.
  if (on_call) on_call(name);
  auto it = results.find(name);
  // Both a name that was never scripted and a used-up queue mean success. To fail the second call
  // only, queue XR_SUCCESS and then the error; this reaches the fill half of a two-call list.
  if (it == results.end() || it->second.empty()) return XR_SUCCESS;
  const XrResult r = it->second.front();
  it->second.pop_front();
  return r;
}

void XrScript::queue_session_state(XrSessionState state) {
  XrEventDataBuffer buffer{XR_TYPE_EVENT_DATA_BUFFER};
  // The runtime's events arrive in a buffer large enough for any event type, and the reader picks
  // the struct by its type field. The session handle and time stay zero.
  auto* changed = reinterpret_cast<XrEventDataSessionStateChanged*>(&buffer);
  changed->type = XR_TYPE_EVENT_DATA_SESSION_STATE_CHANGED;
  changed->state = state;
  events.push_back(buffer);
}

void XrScript::queue_instance_loss() {
  XrEventDataBuffer buffer{XR_TYPE_EVENT_DATA_BUFFER};
  // Only the type is set, so the time of the loss reads as zero.
  buffer.type = XR_TYPE_EVENT_DATA_INSTANCE_LOSS_PENDING;
  events.push_back(buffer);
}

// Order and repeats are kept, so a test can leave out noisy calls and still compare the exact
// sequence of the rest.
std::vector<std::string> XrScript::calls_except(const std::set<std::string>& skip) const {
  std::vector<std::string> kept;
  for (const std::string& c : calls)
    if (!skip.contains(c)) kept.push_back(c);
  return kept;
}

XrFunctions xr_double(XrScript& script) {
  // The table holds the same functions for every script and is not tied to this one. With two
  // scripts alive, this call moves the answers of earlier tables to the given script too, and that
  // script must outlive the table's use.
  g_xr_script = &script;
  return XrFunctions{
      .get_instance_proc_addr = d_get_instance_proc_addr,
      .enumerate_instance_extension_properties = d_enumerate_extensions,
      .create_instance = d_create_instance,
      .destroy_instance = d_destroy_instance,
      .get_system = d_get_system,
      .get_instance_properties = d_get_instance_properties,
      .create_session = d_create_session,
      .destroy_session = d_destroy_session,
      .enumerate_swapchain_formats = d_swapchain_formats,
      .enumerate_view_configuration_views = d_view_configuration_views,
      .create_swapchain = d_create_swapchain,
      .destroy_swapchain = d_destroy_swapchain,
      .enumerate_swapchain_images = d_swapchain_images,
      .create_reference_space = d_create_reference_space,
      .destroy_space = d_destroy_space,
      .string_to_path = d_string_to_path,
      .create_action_set = d_create_action_set,
      .destroy_action_set = d_destroy_action_set,
      .create_action = d_create_action,
      .destroy_action = d_destroy_action,
      .suggest_interaction_profile_bindings = d_suggest_bindings,
      .attach_session_action_sets = d_attach_action_sets,
      .create_action_space = d_create_action_space,
      .poll_event = d_poll_event,
      .begin_session = d_begin_session,
      .end_session = d_end_session,
      .wait_frame = d_wait_frame,
      .begin_frame = d_begin_frame,
      .end_frame = d_end_frame,
      .sync_actions = d_sync_actions,
      .locate_space = d_locate_space,
      .locate_views = d_locate_views,
      .get_action_state_float = d_action_float,
      .get_action_state_vector2f = d_action_vector,
      .acquire_swapchain_image = d_acquire_image,
      .wait_swapchain_image = d_wait_image,
      .release_swapchain_image = d_release_image,
  };
}

std::vector<XrView> stereo_views() {
  // The angles are left, right, up and down in radians: 0.7853982 is a quarter of pi, or 45
  // degrees, to each side.
  const XrFovf fov{-0.7853982f, 0.7853982f, 0.7853982f, -0.7853982f};
  // The left eye comes first. The rotation (0, 0, 0, 1) is none at all, and x runs from -0.032 to
  // 0.032 metres.
  return {XrView{XR_TYPE_VIEW, nullptr, {{0, 0, 0, 1}, {-0.032f, 0, 0}}, fov},
          XrView{XR_TYPE_VIEW, nullptr, {{0, 0, 0, 1}, {0.032f, 0, 0}}, fov}};
}

}  // namespace hv::engine::testing
