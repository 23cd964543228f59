/*
 * Hands out device memory from shared blocks and builds buffers and images on top of it. A create
 * function makes the Vulkan object, asks the allocator for a range that fits its requirements,
 * stores that range in the owner and binds it. The owner's destructor later destroys the object
 * and releases the range. Each owner holds the allocator and the allocator holds the device, so
 * both outlive the resources made from them. One mutex guards the block list and the free maps.
 */
#include "render/gpu/memory.h"

#include <algorithm>
#include <cstring>

#include "render/gpu/vk_text.h"

namespace hv::render {

namespace {

VkDeviceSize align_up(VkDeviceSize value, VkDeviceSize alignment) {
  // Division instead of a bit mask works for any alignment, and zero means none: 1500 aligned to
  // 1024 gives 2048.
  return alignment ? (value + alignment - 1) / alignment * alignment : value;
}

}  // namespace

MemoryAllocator::MemoryAllocator(std::shared_ptr<Device> device, VkDeviceSize block_size)
    : device_(std::move(device)), block_size_(block_size) {}

MemoryAllocator::~MemoryAllocator() {
  for (auto& block : blocks_) {
    // Released blocks leave empty slots in the list, which are skipped. Freeing memory also ends
    // its mapping, so no unmap is needed first.
    if (block.memory) vkFreeMemory(device_->handle, block.memory, nullptr);
  }
}

// Each wish is a pass over the types, from strictest to loosest, and a type keeps the place of the
// first wish it meets. Take type 0 as device-local, 1 as host-visible and coherent, 2 as the same
// plus cached, and 3 as type 1 plus device-local. With all allowed, Stream gives 3, 1, 2, Readback
// gives 2, 1, 3 and DeviceLocal gives 0, 3, 1, 2.
std::vector<uint32_t> memory_types_for(const VkPhysicalDeviceMemoryProperties& memory, uint32_t allowed,
                                       MemoryUse use) {
  constexpr VkMemoryPropertyFlags host = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT;
  constexpr VkMemoryPropertyFlags local = VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT;
  constexpr VkMemoryPropertyFlags cached = VK_MEMORY_PROPERTY_HOST_CACHED_BIT;
  constexpr VkMemoryPropertyFlags coherent = VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
  struct Wish {
    VkMemoryPropertyFlags has, lacks;
  };
  std::vector<Wish> wishes;
  switch (use) {
    case MemoryUse::DeviceLocal: wishes = {{local, 0}, {0, 0}}; break;
    case MemoryUse::Upload: wishes = {{host | coherent, 0}, {host, 0}}; break;
    case MemoryUse::Readback: wishes = {{host | cached, 0}, {host, 0}}; break;
    // Written through the mapping and never flushed: coherent memory only.
    case MemoryUse::Stream:
      wishes = {{host | coherent | local, cached}, {host | coherent, cached}, {host | coherent | local, 0},
                {host | coherent, 0}};
      break;
  }
  std::vector<uint32_t> types;
  for (const Wish& wish : wishes) {
    // The bound of 32 keeps the shift below within the width of the mask.
    for (uint32_t i = 0; i < memory.memoryTypeCount && i < 32; ++i) {
      const VkMemoryPropertyFlags flags = memory.memoryTypes[i].propertyFlags;
      if ((allowed & (1u << i)) && (flags & wish.has) == wish.has && (flags & wish.lacks) == 0 &&
          std::find(types.begin(), types.end(), i) == types.end())
        types.push_back(i);
    }
  }
  return types;
}

// Tries the types in order of preference and returns the first success. If none works, the caller
// gets the error of the last type tried, or the initial one when no type matched.
RenderResult<Allocation> MemoryAllocator::allocate(const VkMemoryRequirements& needs, MemoryUse use) {
  // A preferred type's heap can be small (device-local memory the host
  // sees often is): where it has no room left, the next type serves.
  RenderResult<Allocation> made = render_fail(RenderErrorKind::Resource, "no memory type suits the resource");
  for (const uint32_t type : memory_types_for(device_->memory, needs.memoryTypeBits, use)) {
    made = allocate_in(type, needs);
    if (made) break;
  }
  return made;
}

RenderResult<Allocation> MemoryAllocator::allocate_in(uint32_t type, const VkMemoryRequirements& needs) {
  const VkMemoryPropertyFlags flags = device_->memory.memoryTypes[type].propertyFlags;
  // Held to the end, so the search, the split and the making of a new block are one step for other
  // threads.
  std::lock_guard guard(lock_);
  // Ranges of one block are aligned to the device's granularity too, so a
  // buffer and an image never share a page of it.
  const VkDeviceSize alignment = std::max(needs.alignment, device_->limits.bufferImageGranularity);
  // The rounded size is what the allocation records, so release gives back exactly the range taken
  // here. A need of 1500 bytes aligned to 256, with a granularity of 1024, takes 2048 bytes.
  const VkDeviceSize size = align_up(needs.size, alignment);
  // Takes an index rather than a reference because adding a block can move the whole vector. The
  // index is also how release finds the block again.
  auto fill = [&](size_t index, VkDeviceSize offset) {
    Block& b = blocks_[index];
    Allocation a;
    a.memory = b.memory;
    a.offset = offset;
    a.size = size;
    a.mapped = b.mapped ? static_cast<char*>(b.mapped) + offset : nullptr;
    a.coherent = (flags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT) != 0;
    a.type = type;
    a.block = index;
    return a;
  };
  for (size_t i = 0; i < blocks_.size(); ++i) {
    Block& b = blocks_[i];
    // Empty slots have no memory, and a dedicated block has no room to share.
    if (!b.memory || b.type != type || b.dedicated) continue;
    for (auto it = b.free.begin(); it != b.free.end(); ++it) {
      const VkDeviceSize start = align_up(it->first, alignment);
      const VkDeviceSize end = it->first + it->second;
      // Aligning the start may push it past the end of a small range; comparing sums avoids an
      // unsigned subtraction that would wrap.
      if (start + size > end) continue;
      // Saved before the erase, which invalidates the iterator. With a free range at 256 of 4096
      // bytes, an alignment of 1024 and a size of 2048, the start is 1024; 768 bytes at 256 and
      // 1280 bytes at 3072 stay free.
      const VkDeviceSize before_offset = it->first, before = start - it->first;
      b.free.erase(it);
      if (before) b.free[before_offset] = before;
      if (start + size < end) b.free[start + size] = end - (start + size);
      return fill(i, start);
    }
  }
  Block block;
  // A request over half a block gets its own memory of exactly its size. With the default 64 MiB
  // blocks, 40 MiB is dedicated while 32 MiB still shares.
  block.dedicated = size > block_size_ / 2;
  block.size = block.dedicated ? size : block_size_;
  block.type = type;
  VkMemoryAllocateInfo info{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  info.allocationSize = block.size;
  info.memoryTypeIndex = type;
  const VkResult made = vkAllocateMemory(device_->handle, &info, nullptr, &block.memory);
  if (made != VK_SUCCESS) return render_fail(RenderErrorKind::Resource, vk_result_text(made));
  if (flags & VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT) {
    // The whole block is mapped once, because Vulkan forbids mapping memory that is already
    // mapped; allocations only add their offset to this pointer.
    const VkResult mapped = vkMapMemory(device_->handle, block.memory, 0, VK_WHOLE_SIZE, 0, &block.mapped);
    if (mapped != VK_SUCCESS) {
      // The block is not in the list yet, so nothing else would free its memory.
      vkFreeMemory(device_->handle, block.memory, nullptr);
      return render_fail(RenderErrorKind::Resource, vk_result_text(mapped));
    }
  }
  // The new allocation takes the front of the block and the rest becomes its first free range. A
  // dedicated block leaves no rest.
  if (block.size > size) block.free[size] = block.size - size;
  // Fills an empty slot before growing the list. Slots are never erased, since that would shift
  // the indices that live allocations hold.
  size_t index = blocks_.size();
  for (size_t i = 0; i < blocks_.size(); ++i) {
    if (!blocks_[i].memory) {
      index = i;
      break;
    }
  }
  if (index == blocks_.size()) blocks_.emplace_back();
  blocks_[index] = std::move(block);
  return fill(index, 0);
}

// Returns a range to its block and merges it with free neighbours, so that adjacent free ranges do
// not stay split. An empty allocation is ignored, which lets destructors of half-made resources
// call this freely. A range must be released only once, and only after the GPU has finished with
// it.
void MemoryAllocator::release(const Allocation& allocation) {
  if (!allocation.memory) return;
  std::lock_guard guard(lock_);
  Block& b = blocks_[allocation.block];
  if (b.dedicated) {
    vkFreeMemory(device_->handle, b.memory, nullptr);
    b = Block{};
    return;
  }
  VkDeviceSize offset = allocation.offset, size = allocation.size;
  // The released offset is not in the map, so this finds the first free range after it. In a block
  // of 64 with 0-16 and 48-64 free, releasing 16-48 first absorbs the range at 48, then the one at
  // 0, and the whole block is free.
  auto next = b.free.lower_bound(offset);
  if (next != b.free.end() && next->first == offset + size) {
    size += next->second;
    next = b.free.erase(next);
  }
  if (next != b.free.begin()) {
    auto prev = std::prev(next);
    if (prev->first + prev->second == offset) {
      offset = prev->first;
      size += prev->second;
      b.free.erase(prev);
    }
  }
  b.free[offset] = size;
  // A block that is wholly free again goes back to the device.
  if (offset == 0 && size == b.size) {
    if (b.mapped) vkUnmapMemory(device_->handle, b.memory);
    vkFreeMemory(device_->handle, b.memory, nullptr);
    // Resetting the slot marks it empty for reuse and leaves the other blocks' indices unchanged.
    b = Block{};
  }
}

// Call it after the GPU's writes have finished and before the host reads. Coherent memory needs no
// work, and memory without a mapping is an error.
RenderStatus MemoryAllocator::invalidate(const Allocation& allocation) {
  if (!allocation.mapped) return render_fail(RenderErrorKind::Resource, "the memory is not mapped for the host");
  if (allocation.coherent) return {};
  const VkDeviceSize atom = device_->limits.nonCoherentAtomSize;
  VkMappedMemoryRange range{VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE};
  range.memory = allocation.memory;
  // Vulkan wants the offset to be a multiple of the atom size, so it is rounded down: 4160 with an
  // atom of 256 becomes 4096. Running to the end of the mapping avoids rounding the size as well.
  range.offset = allocation.offset / atom * atom;
  range.size = VK_WHOLE_SIZE;
  const VkResult done = vkInvalidateMappedMemoryRanges(device_->handle, 1, &range);
  if (done != VK_SUCCESS) return render_fail(RenderErrorKind::Resource, vk_result_text(done));
  return {};
}

Buffer::~Buffer() {
  // The buffer goes before its memory, because another resource may be given the range as soon as
  // it is released.
  if (handle) vkDestroyBuffer(allocator->device()->handle, handle, nullptr);
  if (allocator) allocator->release(memory);
}

RenderResult<std::shared_ptr<Buffer>> create_buffer(const std::shared_ptr<MemoryAllocator>& allocator,
                                                    VkDeviceSize size, VkBufferUsageFlags usage, MemoryUse use) {
  const VkDevice device = allocator->device()->handle;
  auto buffer = std::make_shared<Buffer>();
  buffer->allocator = allocator;
  buffer->size = size;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = size;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  if (VkResult r = vkCreateBuffer(device, &info, nullptr, &buffer->handle); r != VK_SUCCESS) {
    // A failed create leaves the handle undefined; null tells the destructor to skip it.
    buffer->handle = VK_NULL_HANDLE;
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  }
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(device, buffer->handle, &needs);
  auto memory = allocator->allocate(needs, use);
  if (!memory) return std::unexpected(memory.error());
  // Stored before binding, so that if the bind fails, dropping the buffer still returns the range.
  buffer->memory = *memory;
  if (VkResult r = vkBindBufferMemory(device, buffer->handle, memory->memory, memory->offset); r != VK_SUCCESS)
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  return buffer;
}

RenderResult<std::shared_ptr<Buffer>> create_filled_buffer(const std::shared_ptr<MemoryAllocator>& allocator,
                                                           const void* bytes, VkDeviceSize size,
                                                           VkBufferUsageFlags usage, MemoryUse use) {
  auto buffer = create_buffer(allocator, size, usage, use);
  if (!buffer) return render_fail(RenderErrorKind::Resource, buffer.error().text);
  // Depends on the chosen use: DeviceLocal can land in memory the host cannot see, and the copy
  // below needs a pointer.
  if (!(*buffer)->memory.mapped) return render_fail(RenderErrorKind::Resource, "the buffer is not visible to the host");
  if (size > 0) std::memcpy((*buffer)->memory.mapped, bytes, size);
  return *buffer;
}

// Formats not listed count as colour, so a new depth or stencil format must be added here for its
// views and barriers to be right.
VkImageAspectFlags format_aspect(VkFormat format) {
  switch (format) {
    case VK_FORMAT_D16_UNORM:
    case VK_FORMAT_D32_SFLOAT:
    case VK_FORMAT_X8_D24_UNORM_PACK32: return VK_IMAGE_ASPECT_DEPTH_BIT;
    case VK_FORMAT_D16_UNORM_S8_UINT:
    case VK_FORMAT_D24_UNORM_S8_UINT:
    case VK_FORMAT_D32_SFLOAT_S8_UINT: return VK_IMAGE_ASPECT_DEPTH_BIT | VK_IMAGE_ASPECT_STENCIL_BIT;
    case VK_FORMAT_S8_UINT: return VK_IMAGE_ASPECT_STENCIL_BIT;
    default: return VK_IMAGE_ASPECT_COLOR_BIT;
  }
}

Image::~Image() {
  // The device is reached through the allocator, so an Image that never got one has nothing to
  // destroy.
  if (!allocator) return;
  const VkDevice device = allocator->device()->handle;
  // Views go before the image they refer to, and the memory goes last.
  if (image.view) vkDestroyImageView(device, image.view, nullptr);
  if (bytes_view) vkDestroyImageView(device, bytes_view, nullptr);
  if (image.handle) vkDestroyImage(device, image.handle, nullptr);
  allocator->release(memory);
}

namespace {

// The shared path behind the public image functions. A bytes_format other than UNDEFINED adds a
// second view, and mapped switches to linear tiling in host-readable memory. The Image owns each
// handle as soon as it exists, so an early return cleans up through its destructor.
RenderResult<std::shared_ptr<Image>> make_image(const std::shared_ptr<MemoryAllocator>& allocator, VkFormat format,
                                                VkExtent3D extent, VkImageUsageFlags usage,
                                                VkSampleCountFlagBits samples, uint32_t mip_levels, bool volume,
                                                VkFormat bytes_format = VK_FORMAT_UNDEFINED, bool mapped = false) {
  const VkDevice device = allocator->device()->handle;
  auto image = std::make_shared<Image>();
  image->allocator = allocator;
  image->image.format = format;
  image->image.extent = {extent.width, extent.height};
  image->image.aspect = format_aspect(format);
  image->image.usage = usage;
  image->image.mip_levels = mip_levels;
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = volume ? VK_IMAGE_TYPE_3D : VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = extent;
  info.mipLevels = mip_levels;
  info.arrayLayers = 1;
  info.samples = samples;
  info.tiling = mapped ? VK_IMAGE_TILING_LINEAR : VK_IMAGE_TILING_OPTIMAL;
  info.usage = usage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  // Matches the UNDEFINED layout that a new ImageState starts with, so the first tracked barrier
  // begins from the true state.
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  // Without this flag Vulkan does not allow a view whose format differs from the image's.
  if (bytes_format != VK_FORMAT_UNDEFINED) info.flags |= VK_IMAGE_CREATE_MUTABLE_FORMAT_BIT;
  if (VkResult r = vkCreateImage(device, &info, nullptr, &image->image.handle); r != VK_SUCCESS) {
    image->image.handle = VK_NULL_HANDLE;
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  }
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(device, image->image.handle, &needs);
  auto memory = allocator->allocate(needs, mapped ? MemoryUse::Readback : MemoryUse::DeviceLocal);
  if (!memory) return std::unexpected(memory.error());
  image->memory = *memory;
  if (mapped) {
    if (!memory->mapped) return render_fail(RenderErrorKind::Resource, "the image's memory cannot be mapped");
    const VkImageSubresource first{image->image.aspect, 0, 0};
    VkSubresourceLayout layout{};
    vkGetImageSubresourceLayout(device, image->image.handle, &first, &layout);
    // The driver decides where the rows start and how far apart they lie; the pitch can exceed
    // width times texel size, so readers must step by row_pitch.
    image->rows = static_cast<const uint8_t*>(memory->mapped) + layout.offset;
    image->row_pitch = layout.rowPitch;
  }
  if (VkResult r = vkBindImageMemory(device, image->image.handle, memory->memory, memory->offset); r != VK_SUCCESS)
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  VkImageViewCreateInfo view{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  view.image = image->image.handle;
  view.viewType = volume ? VK_IMAGE_VIEW_TYPE_3D : VK_IMAGE_VIEW_TYPE_2D;
  view.format = format;
  view.subresourceRange = {image->image.aspect, 0, mip_levels, 0, 1};
  if (VkResult r = vkCreateImageView(device, &view, nullptr, &image->image.view); r != VK_SUCCESS) {
    image->image.view = VK_NULL_HANDLE;
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  }
  if (bytes_format != VK_FORMAT_UNDEFINED) {
    // The second view reuses the description above and covers the same levels, with only the
    // format changed.
    view.format = bytes_format;
    if (VkResult r = vkCreateImageView(device, &view, nullptr, &image->bytes_view); r != VK_SUCCESS) {
      image->bytes_view = VK_NULL_HANDLE;
      return render_fail(RenderErrorKind::Resource, vk_result_text(r));
    }
  }
  return image;
}

}  // namespace

RenderResult<std::shared_ptr<Image>> create_image(const std::shared_ptr<MemoryAllocator>& allocator, VkFormat format,
                                                  VkExtent2D extent, VkImageUsageFlags usage,
                                                  VkSampleCountFlagBits samples, uint32_t mip_levels) {
  return make_image(allocator, format, {extent.width, extent.height, 1}, usage, samples, mip_levels, false);
}

VkFormat plain_bytes_format(VkFormat format) {
  switch (format) {
    case VK_FORMAT_B8G8R8A8_SRGB: return VK_FORMAT_B8G8R8A8_UNORM;
    case VK_FORMAT_R8G8B8A8_SRGB: return VK_FORMAT_R8G8B8A8_UNORM;
    case VK_FORMAT_A8B8G8R8_SRGB_PACK32: return VK_FORMAT_A8B8G8R8_UNORM_PACK32;
    // UNDEFINED also tells make_image to create no second view, so bytes_view stays null for these
    // formats.
    default: return VK_FORMAT_UNDEFINED;
  }
}

RenderResult<std::shared_ptr<Image>> create_image_with_bytes_view(const std::shared_ptr<MemoryAllocator>& allocator,
                                                                  VkFormat format, VkExtent2D extent,
                                                                  VkImageUsageFlags usage) {
  return make_image(allocator, format, {extent.width, extent.height, 1}, usage, VK_SAMPLE_COUNT_1_BIT, 1, false,
                    plain_bytes_format(format));
}

RenderResult<std::shared_ptr<Image>> create_mapped_image(const std::shared_ptr<MemoryAllocator>& allocator,
                                                         VkFormat format, VkExtent2D extent, VkImageUsageFlags usage) {
  return make_image(allocator, format, {extent.width, extent.height, 1}, usage, VK_SAMPLE_COUNT_1_BIT, 1, false,
                    VK_FORMAT_UNDEFINED, true);
}

RenderResult<std::shared_ptr<Image>> create_volume_image(const std::shared_ptr<MemoryAllocator>& allocator,
                                                         VkFormat format, VkExtent3D extent, VkImageUsageFlags usage) {
  // The volume flag selects both a 3D image and a 3D view, and the full depth goes into the Vulkan
  // image.
  return make_image(allocator, format, extent, usage, VK_SAMPLE_COUNT_1_BIT, 1, true);
}

}  // namespace hv::render
