#pragma once
// The chosen GPU and what every renderer needs of it: the device with its
// graphics queue and the memory, command-buffer and descriptor-set
// allocators. Copies are cheap and name the same objects.

#include <memory>
#include <optional>
#include <set>
#include <string>

#include "render/gpu/device.h"
#include "render/gpu/memory.h"

namespace hv::render {

class CommandAllocator {
 public:
  explicit CommandAllocator(std::shared_ptr<Device> device);
  ~CommandAllocator();
  CommandAllocator(const CommandAllocator&) = delete;
  CommandAllocator& operator=(const CommandAllocator&) = delete;

  // A primary command buffer of the graphics queue's family.
  RenderResult<VkCommandBuffer> allocate();
  void release(VkCommandBuffer buffer);

 private:
  std::shared_ptr<Device> device_;
  std::mutex lock_;
  VkCommandPool pool_ = VK_NULL_HANDLE;
  std::vector<VkCommandBuffer> spare_;
};

struct DescriptorSet;
class DescriptorAllocator;
RenderResult<std::shared_ptr<DescriptorSet>> allocate_descriptor_set(
    const std::shared_ptr<DescriptorAllocator>& allocator, VkDescriptorSetLayout layout);

class DescriptorAllocator {
 public:
  explicit DescriptorAllocator(std::shared_ptr<Device> device);
  ~DescriptorAllocator();
  DescriptorAllocator(const DescriptorAllocator&) = delete;
  DescriptorAllocator& operator=(const DescriptorAllocator&) = delete;

  // A set that lives as long as the allocator.
  RenderResult<VkDescriptorSet> allocate(VkDescriptorSetLayout layout);

 private:
  friend struct DescriptorSet;
  friend RenderResult<std::shared_ptr<DescriptorSet>> allocate_descriptor_set(
      const std::shared_ptr<DescriptorAllocator>& allocator, VkDescriptorSetLayout layout);
  RenderStatus add_pool();
  RenderResult<std::pair<VkDescriptorPool, VkDescriptorSet>> allocate_in_pool(VkDescriptorSetLayout layout);

  std::shared_ptr<Device> device_;
  std::mutex lock_;
  std::vector<VkDescriptorPool> pools_;
};

// A set given back to its pool when the last holder lets go: sets made
// every frame (a pass's inputs, a texture replaced) must not pile up.
struct DescriptorSet {
  std::shared_ptr<DescriptorAllocator> allocator;
  VkDescriptorPool pool = VK_NULL_HANDLE;
  VkDescriptorSet handle = VK_NULL_HANDLE;

  DescriptorSet() = default;
  DescriptorSet(const DescriptorSet&) = delete;
  DescriptorSet& operator=(const DescriptorSet&) = delete;
  ~DescriptorSet();
};

// One descriptor of a set: an image view, a sampler or a buffer range.
struct DescriptorWrite {
  uint32_t binding = 0;
  VkDescriptorType type = VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
  VkImageView view = VK_NULL_HANDLE;
  VkSampler sampler = VK_NULL_HANDLE;
  VkBuffer buffer = VK_NULL_HANDLE;
  VkDeviceSize offset = 0, range = 0;
};
void write_descriptor_set(const Device& device, VkDescriptorSet set, const std::vector<DescriptorWrite>& writes);

struct GpuRequest {
  std::optional<VkPhysicalDevice> pinned;
  std::optional<VkSurfaceKHR> surface;
  std::set<std::string> required_extensions;
};

struct GpuContext {
  GpuSummary summary;
  std::shared_ptr<Instance> instance;
  std::shared_ptr<Device> device;
  std::shared_ptr<MemoryAllocator> memory;
  std::shared_ptr<CommandAllocator> commands;
  std::shared_ptr<DescriptorAllocator> descriptors;

  // Chooses the GPU and makes the device: once a run, on the main thread.
  static RenderResult<GpuContext> create(std::shared_ptr<Instance> instance, const GpuRequest& request);
  // The context around a device made elsewhere.
  static GpuContext around(GpuSummary summary, std::shared_ptr<Device> device);
};

GpuSummary describe_gpu(VkPhysicalDevice physical);

// What the device is made with: one queue of the chosen family at priority
// 0.5, the three required features and each optional one the device has.
struct DeviceCreatePlan {
  uint32_t queue_family = 0;
  uint32_t queue_count = 1;
  float priority = 0.5f;
  EnabledFeatures features;
  std::set<std::string> extensions;
};
DeviceCreatePlan plan_device(uint32_t queue_family, const VkPhysicalDeviceFeatures& supported,
                             std::set<std::string> extensions);

}  // namespace hv::render
