#pragma once
// A small device-memory allocator: large blocks per memory type, carved
// first-fit, with host-visible blocks mapped once for their whole life. The
// buffers and images made through it give their range back when dropped.

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "render/gpu/device.h"

namespace hv::render {

enum class MemoryUse : uint8_t {
  DeviceLocal,  // drawn to and sampled by the GPU
  Upload,       // written by the CPU, read by the GPU
  Readback,     // written by the GPU, read by the CPU
  // Written by the CPU and read by the GPU where it lies (frame arenas,
  // meshes): coherent memory the host sees, device-local where there is
  // some, and not host-cached, which the GPU reads through the host's caches.
  Stream,
};

// The memory types among `allowed` that suit `use`, best first: the first
// one a block can be made in is taken.
std::vector<uint32_t> memory_types_for(const VkPhysicalDeviceMemoryProperties& memory, uint32_t allowed, MemoryUse use);

struct Allocation {
  VkDeviceMemory memory = VK_NULL_HANDLE;
  VkDeviceSize offset = 0, size = 0;
  void* mapped = nullptr;  // at offset; null unless host-visible
  bool coherent = false;
  uint32_t type = 0;
  size_t block = 0;
};

class MemoryAllocator {
 public:
  explicit MemoryAllocator(std::shared_ptr<Device> device, VkDeviceSize block_size = VkDeviceSize(64) << 20);
  ~MemoryAllocator();
  MemoryAllocator(const MemoryAllocator&) = delete;
  MemoryAllocator& operator=(const MemoryAllocator&) = delete;

  RenderResult<Allocation> allocate(const VkMemoryRequirements& needs, MemoryUse use);
  void release(const Allocation& allocation);
  // Makes GPU writes visible to a mapped, non-coherent range.
  RenderStatus invalidate(const Allocation& allocation);

  const std::shared_ptr<Device>& device() const { return device_; }

 private:
  struct Block {
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkDeviceSize size = 0;
    uint32_t type = 0;
    void* mapped = nullptr;
    std::map<VkDeviceSize, VkDeviceSize> free;  // offset -> size
    bool dedicated = false;
  };
  RenderResult<Allocation> allocate_in(uint32_t type, const VkMemoryRequirements& needs);

  std::shared_ptr<Device> device_;
  VkDeviceSize block_size_;
  std::mutex lock_;
  std::vector<Block> blocks_;
};

struct Buffer {
  std::shared_ptr<MemoryAllocator> allocator;
  VkBuffer handle = VK_NULL_HANDLE;
  VkDeviceSize size = 0;
  Allocation memory;

  Buffer() = default;
  Buffer(const Buffer&) = delete;
  Buffer& operator=(const Buffer&) = delete;
  ~Buffer();
};

RenderResult<std::shared_ptr<Buffer>> create_buffer(const std::shared_ptr<MemoryAllocator>& allocator,
                                                    VkDeviceSize size, VkBufferUsageFlags usage, MemoryUse use);
// A host-visible buffer holding a copy of `bytes`; every failure is a
// GPU resource error.
RenderResult<std::shared_ptr<Buffer>> create_filled_buffer(const std::shared_ptr<MemoryAllocator>& allocator,
                                                           const void* bytes, VkDeviceSize size,
                                                           VkBufferUsageFlags usage,
                                                           MemoryUse use = MemoryUse::Upload);

// Where an image stands for the barrier before its next use.
struct ImageState {
  VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
  VkPipelineStageFlags2 stage = VK_PIPELINE_STAGE_2_NONE;
  VkAccessFlags2 access = VK_ACCESS_2_NONE;
};

// An image that command recording tracks, owned or (a swapchain image) not.
struct TrackedImage {
  VkImage handle = VK_NULL_HANDLE;
  VkImageView view = VK_NULL_HANDLE;
  VkFormat format = VK_FORMAT_UNDEFINED;
  VkExtent2D extent{};
  VkImageAspectFlags aspect = VK_IMAGE_ASPECT_COLOR_BIT;
  VkImageUsageFlags usage = 0;
  ImageState state;
  uint32_t base_layer = 0, layer_count = 1;  // the array layers the view and its barriers cover
  uint32_t mip_levels = 1;                   // from level 0, all covered by the view and its barriers
};

struct Image {
  std::shared_ptr<MemoryAllocator> allocator;
  TrackedImage image;
  Allocation memory;
  // An sRGB image made to be written as its plain bytes too: a view of it
  // in plain_bytes_format(image.format).
  VkImageView bytes_view = VK_NULL_HANDLE;
  // A mapped image's first row, and the bytes from one row to the next.
  const uint8_t* rows = nullptr;
  VkDeviceSize row_pitch = 0;

  Image() = default;
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;
  ~Image();
};

// A 2D image of one layer with a view over all its mip levels, in device-local memory.
RenderResult<std::shared_ptr<Image>> create_image(const std::shared_ptr<MemoryAllocator>& allocator, VkFormat format,
                                                  VkExtent2D extent, VkImageUsageFlags usage,
                                                  VkSampleCountFlagBits samples = VK_SAMPLE_COUNT_1_BIT,
                                                  uint32_t mip_levels = 1);
// A 2D image of one level in linear rows of mapped memory, from `rows`:
// the host reads what the GPU drew there once a barrier to the host and the
// frame's fence are passed.
RenderResult<std::shared_ptr<Image>> create_mapped_image(const std::shared_ptr<MemoryAllocator>& allocator,
                                                         VkFormat format, VkExtent2D extent, VkImageUsageFlags usage);
// The 8-bit format whose bytes an sRGB format's are, as written without
// encoding; VK_FORMAT_UNDEFINED for formats that are not 8-bit sRGB.
VkFormat plain_bytes_format(VkFormat format);
// A 2D image like create_image's that also has a view of its plain bytes
// (`bytes_view`) where its format is 8-bit sRGB.
RenderResult<std::shared_ptr<Image>> create_image_with_bytes_view(const std::shared_ptr<MemoryAllocator>& allocator,
                                                                  VkFormat format, VkExtent2D extent,
                                                                  VkImageUsageFlags usage);
// A 3D image of one mip level with its view; `extent` of the tracked image
// holds its width and height.
RenderResult<std::shared_ptr<Image>> create_volume_image(const std::shared_ptr<MemoryAllocator>& allocator,
                                                         VkFormat format, VkExtent3D extent, VkImageUsageFlags usage);

VkImageAspectFlags format_aspect(VkFormat format);

}  // namespace hv::render
