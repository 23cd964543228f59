#pragma once
// The logical device with its one graphics queue and what it was made with;
// destroyed with its last reference, after everything made on it.

#include <memory>
#include <mutex>

#include "render/gpu/device_choice.h"
#include "render/gpu/loader.h"

namespace hv::render {

// The device extension that lets a vertex stage pick its layer (gl_Layer).
inline constexpr const char* kLayerFromVertexExtension = "VK_EXT_shader_viewport_index_layer";

struct EnabledFeatures {
  bool robust_buffer_access = false, dynamic_rendering = false, synchronization2 = false;
  bool draw_indirect_first_instance = false, fill_mode_non_solid = false, multi_draw_indirect = false,
       sampler_anisotropy = false;
  // A vertex stage may pick the layer it draws into (gl_Layer).
  bool shader_output_layer = false;

  bool operator==(const EnabledFeatures&) const = default;
};

struct Device {
  std::shared_ptr<Instance> instance;
  VkPhysicalDevice physical = VK_NULL_HANDLE;
  VkDevice handle = VK_NULL_HANDLE;
  uint32_t queue_family = 0;
  VkQueue queue = VK_NULL_HANDLE;
  std::mutex queue_lock;  // the queue is used from one thread at a time
  EnabledFeatures features;
  uint32_t api_version = 0;  // the physical device's, packed
  VkPhysicalDeviceLimits limits{};
  uint32_t max_multiview_instance_index = 0;
  VkPhysicalDeviceMemoryProperties memory{};
  std::set<std::string> extensions;  // enabled

  Device() = default;
  Device(const Device&) = delete;
  Device& operator=(const Device&) = delete;
  ~Device();
};

}  // namespace hv::render
