#pragma once
// Opening the Vulkan loader and creating the instance that the window
// start-up hands to the device choice.

#include <memory>
#include <string>
#include <vector>

#include "render/gpu/render_error.h"
#include "render/gpu/vulkan.h"

namespace hv::render {

// The loader's own version; 1.0.0 when it cannot say.
struct LoaderInfo {
  uint32_t version = VK_API_VERSION_1_0;
};

// Opens the loader library and finds its global entry points.
RenderResult<LoaderInfo> load_vulkan_loader(const char* library = "libvulkan.so.1");

// An instance, destroyed with its last reference.
struct Instance {
  VkInstance handle = VK_NULL_HANDLE;
  std::vector<std::string> extensions;  // enabled, in the order they were asked for

  Instance() = default;
  Instance(const Instance&) = delete;
  Instance& operator=(const Instance&) = delete;
  ~Instance();
};

struct InstanceRequest {
  // The window layer's surface extensions, and any the headset runtime asks for.
  std::vector<std::string> window_extensions;
  std::vector<std::string> headset_extensions;
};

// Names the instance "Halvern Engine", asks for Vulkan 1.3 and enables
// VK_KHR_surface, the requested extensions and, when the loader offers it,
// portability enumeration with the flag that lists portability drivers. No
// layers: those are the user's business, through the loader's own settings.
RenderResult<std::shared_ptr<Instance>> create_instance(const InstanceRequest& request);

}  // namespace hv::render
