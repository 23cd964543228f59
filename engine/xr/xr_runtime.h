#pragma once
// Bringing up the headset's runtime before the Vulkan instance and device
// exist: the OpenXR instance with the Vulkan interop, the headset, and what
// the runtime asks of Vulkan.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/xr/xr_functions.h"
#include "platform/core/result.h"

namespace hv::engine {

// The line a failed VR step leaves on standard error, before its text.
inline constexpr std::string_view kVrUnavailable = "VR unavailable, using the window: ";

// The OpenXR instance, destroyed with its last holder.
struct XrInstanceHolder {
  const XrFunctions* functions = nullptr;
  XrInstance handle = XR_NULL_HANDLE;
  XrInstanceHolder() = default;
  XrInstanceHolder(const XrInstanceHolder&) = delete;
  XrInstanceHolder& operator=(const XrInstanceHolder&) = delete;
  ~XrInstanceHolder();
};

struct XrRuntime {
  std::shared_ptr<XrInstanceHolder> instance;
  XrSystemId system = XR_NULL_SYSTEM_ID;
  // What the Vulkan instance enables beside its own.
  std::vector<std::string> vulkan_instance_extensions;
};

// The physical device the runtime names and the device extensions it asks
// for, handed to the GPU set-up.
struct XrRequirement {
  VkPhysicalDevice physical_device = VK_NULL_HANDLE;
  std::vector<std::string> device_extensions;
};

// From the runtime's extensions to its Vulkan instance extensions; prints
// "OpenXR runtime: <name> <version>". The error is the text that follows
// kVrUnavailable. `functions` outlives the result.
Result<XrRuntime> bring_up_xr(const XrFunctions& functions);

// Once the Vulkan instance exists: the runtime's GPU and device extensions.
Result<XrRequirement> xr_vulkan_requirement(const XrRuntime& runtime, VkInstance vulkan_instance);

// The VR status of a run that has no window to show the headset's frames
// in: "Off" without `vr`, and no OpenXR call; otherwise the bring-up runs
// and ends with one "VR unavailable, using the window: " line, "No headset".
std::string vr_status_without_window(bool vr, const XrFunctions& functions);

// An interop function of the instance, looked up by name.
template <class Fn>
XrResult xr_instance_function(const XrInstanceHolder& instance, const char* name, Fn& out) {
  return instance.functions->get_instance_proc_addr(instance.handle, name,
                                                    reinterpret_cast<PFN_xrVoidFunction*>(&out));
}

}  // namespace hv::engine
