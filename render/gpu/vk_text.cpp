/*
 * Maps Vulkan result codes and image formats to short texts through two switches without any
 * state. Values without a case still give a text that holds their number, so an error message can
 * always be traced to the code behind it.
 */
#include "render/gpu/vk_text.h"

namespace hv::render {

// Covers success codes as well as errors, because calls can also return codes such as a timeout or
// a suboptimal swapchain. Two Vulkan names for the same value cannot both have a case here, as
// duplicate case values do not compile.
std::string vk_result_text(VkResult result) {
  switch (result) {
    case VK_SUCCESS: return "success";
    case VK_NOT_READY: return "not ready";
    case VK_TIMEOUT: return "timed out";
    case VK_INCOMPLETE: return "the list was incomplete";
    case VK_SUBOPTIMAL_KHR: return "the swapchain no longer matches the surface";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialization failed";
    case VK_ERROR_DEVICE_LOST: return "the device was lost";
    case VK_ERROR_MEMORY_MAP_FAILED: return "memory could not be mapped";
    case VK_ERROR_LAYER_NOT_PRESENT: return "a requested layer is not present";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "a requested extension is not present";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "a requested feature is not present";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "the driver does not support the requested Vulkan version";
    case VK_ERROR_TOO_MANY_OBJECTS: return "too many objects";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "format not supported";
    case VK_ERROR_SURFACE_LOST_KHR: return "the surface was lost";
    case VK_ERROR_NATIVE_WINDOW_IN_USE_KHR: return "the window is in use by another swapchain";
    case VK_ERROR_OUT_OF_DATE_KHR: return "the swapchain is out of date";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "out of pool memory";
    case VK_ERROR_FRAGMENTED_POOL: return "the pool is fragmented";
    case VK_ERROR_INVALID_SHADER_NV: return "invalid shader";
    // Vulkan's error codes are negative and the sign is kept: VK_ERROR_UNKNOWN reads "Vulkan error
    // -13".
    default: return "Vulkan error " + std::to_string(static_cast<int>(result));
  }
}

std::string vk_format_name(VkFormat format) {
  switch (format) {
    case VK_FORMAT_R8G8B8A8_UNORM: return "R8G8B8A8_UNORM";
    case VK_FORMAT_R8G8B8A8_SRGB: return "R8G8B8A8_SRGB";
    case VK_FORMAT_B8G8R8A8_UNORM: return "B8G8R8A8_UNORM";
    case VK_FORMAT_B8G8R8A8_SRGB: return "B8G8R8A8_SRGB";
    case VK_FORMAT_R16G16B16A16_SFLOAT: return "R16G16B16A16_SFLOAT";
    case VK_FORMAT_R32G32B32A32_SFLOAT: return "R32G32B32A32_SFLOAT";
    case VK_FORMAT_A2B10G10R10_UNORM_PACK32: return "A2B10G10R10_UNORM_PACK32";
    case VK_FORMAT_D32_SFLOAT: return "D32_SFLOAT";
    case VK_FORMAT_D24_UNORM_S8_UINT: return "D24_UNORM_S8_UINT";
    // Shows the enumerator's number for the rest: VK_FORMAT_D16_UNORM reads "format 124".
    default: return "format " + std::to_string(static_cast<int>(format));
  }
}

}  // namespace hv::render
