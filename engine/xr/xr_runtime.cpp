#include "engine/xr/xr_runtime.h"

#include <algorithm>
#include <cstring>

#include "engine/xr/extension_list.h"
#include "engine/xr/xr_result_text.h"
#include "platform/os/output.h"

namespace hv::engine {

namespace {

void copy_xr_name(char* to, size_t size, std::string_view name) {
  const size_t n = std::min(size - 1, name.size());
  std::memcpy(to, name.data(), n);
  to[n] = '\0';
}

// A runtime's extension list as one text, or the failing result.
template <class Fn>
XrResult read_extension_text(const XrRuntime& runtime, const char* function_name, XrInstance instance,
                             std::vector<std::string>& names) {
  Fn fn = nullptr;
  XrResult r = xr_instance_function(*runtime.instance, function_name, fn);
  if (XR_FAILED(r)) return r;
  std::vector<char> text;
  r = read_xr_list(text, '\0', [&](uint32_t capacity, uint32_t* count, char* data) {
    return fn(instance, runtime.system, capacity, count, data);
  });
  if (XR_FAILED(r)) return r;
  names = parse_extension_list(std::string_view(text.data(), text.size()));
  return r;
}

}  // namespace

XrInstanceHolder::~XrInstanceHolder() {
  if (handle != XR_NULL_HANDLE) functions->destroy_instance(handle);
}

Result<XrRuntime> bring_up_xr(const XrFunctions& functions) {
  std::vector<XrExtensionProperties> offered;
  XrResult r = read_xr_list(offered, XrExtensionProperties{XR_TYPE_EXTENSION_PROPERTIES},
                            [&](uint32_t capacity, uint32_t* count, XrExtensionProperties* data) {
                              return functions.enumerate_instance_extension_properties(nullptr, capacity, count,
                                                                                       data);
                            });
  if (XR_FAILED(r)) return fail("no OpenXR runtime (" + xr_result_text(r) + ")");
  const bool vulkan = std::any_of(offered.begin(), offered.end(), [](const XrExtensionProperties& e) {
    return std::string_view(e.extensionName) == XR_KHR_VULKAN_ENABLE_EXTENSION_NAME;
  });
  if (!vulkan) return fail("the OpenXR runtime does not support Vulkan");

  XrInstanceCreateInfo create{XR_TYPE_INSTANCE_CREATE_INFO};
  copy_xr_name(create.applicationInfo.applicationName, XR_MAX_APPLICATION_NAME_SIZE, "Halvern Engine");
  create.applicationInfo.applicationVersion = 1;
  copy_xr_name(create.applicationInfo.engineName, XR_MAX_ENGINE_NAME_SIZE, "Halvern Engine");
  create.applicationInfo.engineVersion = 1;
  create.applicationInfo.apiVersion = XR_MAKE_VERSION(1, 0, 0);
  const char* extensions[] = {XR_KHR_VULKAN_ENABLE_EXTENSION_NAME};
  create.enabledExtensionCount = 1;
  create.enabledExtensionNames = extensions;
  XrRuntime runtime;
  runtime.instance = std::make_shared<XrInstanceHolder>();
  runtime.instance->functions = &functions;
  r = functions.create_instance(&create, &runtime.instance->handle);
  if (XR_FAILED(r)) {
    runtime.instance->handle = XR_NULL_HANDLE;
    return fail("OpenXR runtime refused to start (" + xr_result_text(r) + ")");
  }
  const XrInstance instance = runtime.instance->handle;

  XrSystemGetInfo system{XR_TYPE_SYSTEM_GET_INFO};
  system.formFactor = XR_FORM_FACTOR_HEAD_MOUNTED_DISPLAY;
  r = functions.get_system(instance, &system, &runtime.system);
  if (XR_FAILED(r)) return fail("no headset connected (" + xr_result_text(r) + ")");

  XrInstanceProperties properties{XR_TYPE_INSTANCE_PROPERTIES};
  if (XR_SUCCEEDED(functions.get_instance_properties(instance, &properties))) {
    properties.runtimeName[XR_MAX_RUNTIME_NAME_SIZE - 1] = '\0';
    out_line("OpenXR runtime: " + std::string(properties.runtimeName) + " " +
             std::to_string(XR_VERSION_MAJOR(properties.runtimeVersion)) + "." +
             std::to_string(XR_VERSION_MINOR(properties.runtimeVersion)) + "." +
             std::to_string(XR_VERSION_PATCH(properties.runtimeVersion)));
  }
  // Without the runtime's list the Vulkan instance has only its own.
  if (XR_FAILED(read_extension_text<PFN_xrGetVulkanInstanceExtensionsKHR>(
          runtime, "xrGetVulkanInstanceExtensionsKHR", instance, runtime.vulkan_instance_extensions)))
    runtime.vulkan_instance_extensions.clear();
  return runtime;
}

Result<XrRequirement> xr_vulkan_requirement(const XrRuntime& runtime, VkInstance vulkan_instance) {
  const XrInstance instance = runtime.instance->handle;
  XrRequirement requirement;
  PFN_xrGetVulkanGraphicsDeviceKHR graphics_device = nullptr;
  XrResult r = xr_instance_function(*runtime.instance, "xrGetVulkanGraphicsDeviceKHR", graphics_device);
  if (XR_SUCCEEDED(r)) r = graphics_device(instance, runtime.system, vulkan_instance, &requirement.physical_device);
  if (XR_FAILED(r)) return fail("OpenXR: " + xr_result_text(r));
  r = read_extension_text<PFN_xrGetVulkanDeviceExtensionsKHR>(runtime, "xrGetVulkanDeviceExtensionsKHR", instance,
                                                              requirement.device_extensions);
  if (XR_FAILED(r)) return fail(xr_result_text(r));
  return requirement;
}

std::string vr_status_without_window(bool vr, const XrFunctions& functions) {
  if (!vr) return "Off";
  Result<XrRuntime> runtime = bring_up_xr(functions);
  err_line(std::string(kVrUnavailable) +
           (runtime ? "the headset needs a window; this run has none" : runtime.error().message));
  return "No headset";
}

}  // namespace hv::engine
