/*
 * Creates the images that eyes are drawn into and copies their pixels back to host memory, using a
 * Vulkan device owned by the caller. An image goes through make_image, then make_ready, which puts
 * it in the colour attachment layout that read_back expects and restores, and finally drop_image.
 * GPU work is recorded between begin_commands and finish_commands and waited for in submit, so
 * each operation is complete when it returns. Failures come back as a false, null or empty result
 * with the reason in why.
 */
#include "shell/tests/xr_standin/standin_vulkan.h"

#include <cstring>

namespace hv::xr_standin {

namespace {

std::string failed(const char* what, VkResult r) { return std::string(what) + " failed (" + std::to_string(r) + ")"; }

// Finds the first memory type that the resource allows and that has all the wanted properties, or
// -1. Bit i of allowed stands for type i: with allowed 0b1010, types 1 and 3 are tested, and 3 is
// returned if only it has the properties.
int memory_type(VkPhysicalDevice physical, uint32_t allowed, VkMemoryPropertyFlags wanted) {
  VkPhysicalDeviceMemoryProperties memory;
  vkGetPhysicalDeviceMemoryProperties(physical, &memory);
  for (uint32_t i = 0; i < memory.memoryTypeCount; ++i)
    if ((allowed & (1u << i)) && (memory.memoryTypes[i].propertyFlags & wanted) == wanted) return int(i);
  return -1;
}

// Covers one mip level and one array layer, which is all make_image creates. The ignored queue
// families mean that no ownership transfer takes place.
VkImageMemoryBarrier image_barrier(VkImage image, VkImageLayout from, VkImageLayout to, VkAccessFlags src,
                                   VkAccessFlags dst) {
  VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
  b.srcAccessMask = src;
  b.dstAccessMask = dst;
  b.oldLayout = from;
  b.newLayout = to;
  b.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  b.image = image;
  b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
  return b;
}

}  // namespace

// The handles are borrowed and must outlive this object. The queue is fetched, not created, so
// anyone else using the same queue must not submit to it at the same moment as submit does.
StandinDevice::StandinDevice(VkPhysicalDevice physical, VkDevice device, uint32_t queue_family, uint32_t queue_index)
    : physical_(physical), device_(device) {
  vkGetDeviceQueue(device_, queue_family, queue_index, &queue_);
  VkCommandPoolCreateInfo info{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
  info.flags = VK_COMMAND_POOL_CREATE_TRANSIENT_BIT;
  info.queueFamilyIndex = queue_family;
  // A constructor has no why to fill, so a failed pool is kept as null and begin_commands reports
  // it later.
  if (vkCreateCommandPool(device_, &info, nullptr, &pool_) != VK_SUCCESS) pool_ = VK_NULL_HANDLE;
}

// Frees only the pool. Images from make_image are not tracked here and have to be given to
// drop_image while the device still exists.
StandinDevice::~StandinDevice() {
  if (pool_) vkDestroyCommandPool(device_, pool_, nullptr);
}

// Returns an image with its own memory bound at offset 0, or an empty EyeImage. Its layout is
// still undefined, so make_ready has to run before read_back.
EyeImage StandinDevice::make_image(VkFormat format, uint32_t width, uint32_t height, VkImageUsageFlags usage,
                                   std::string& why) {
  EyeImage made;
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = format;
  info.extent = {width, height, 1};
  info.mipLevels = 1;
  info.arrayLayers = 1;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  // The runtime reads every picture it is given back out.
  info.usage = usage | VK_IMAGE_USAGE_TRANSFER_SRC_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = vkCreateImage(device_, &info, nullptr, &made.image); r != VK_SUCCESS) {
    why = failed("vkCreateImage", r);
    return {};
  }
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(device_, made.image, &needs);
  const int type = memory_type(physical_, needs.memoryTypeBits, VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT);
  VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  allocate.allocationSize = needs.size;
  allocate.memoryTypeIndex = uint32_t(type < 0 ? 0 : type);
  if (VkResult r = vkAllocateMemory(device_, &allocate, nullptr, &made.memory); r != VK_SUCCESS) {
    why = failed("vkAllocateMemory", r);
    // Nulled so that drop_image destroys the image alone and does not free memory that was never
    // allocated.
    made.memory = VK_NULL_HANDLE;
    drop_image(made);
    return {};
  }
  if (VkResult r = vkBindImageMemory(device_, made.image, made.memory, 0); r != VK_SUCCESS) {
    why = failed("vkBindImageMemory", r);
    drop_image(made);
    return {};
  }
  return made;
}

// Accepts a partly built image, and resetting the handles makes a second call harmless. The GPU
// must have finished with the image first.
void StandinDevice::drop_image(EyeImage& image) {
  if (image.image) vkDestroyImage(device_, image.image, nullptr);
  if (image.memory) vkFreeMemory(device_, image.memory, nullptr);
  image = {};
}

// Blocks without a time limit until the GPU has run the commands. finish_commands relies on this
// to free the command buffer, and read_back to map the result.
bool StandinDevice::submit(VkCommandBuffer commands, std::string& why) {
  VkFence fence = VK_NULL_HANDLE;
  VkFenceCreateInfo fence_info{VK_STRUCTURE_TYPE_FENCE_CREATE_INFO};
  if (VkResult r = vkCreateFence(device_, &fence_info, nullptr, &fence); r != VK_SUCCESS) {
    why = failed("vkCreateFence", r);
    return false;
  }
  VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
  submit.commandBufferCount = 1;
  submit.pCommandBuffers = &commands;
  VkResult r = vkQueueSubmit(queue_, 1, &submit, fence);
  if (r == VK_SUCCESS) r = vkWaitForFences(device_, 1, &fence, VK_TRUE, UINT64_MAX);
  vkDestroyFence(device_, fence, nullptr);
  if (r != VK_SUCCESS) why = failed("the runtime's submission", r);
  return r == VK_SUCCESS;
}

// Each buffer returned here must go to finish_commands, which ends, submits and frees it. On null
// there is nothing to free.
VkCommandBuffer StandinDevice::begin_commands(std::string& why) {
  VkCommandBufferAllocateInfo allocate{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
  allocate.commandPool = pool_;
  allocate.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
  allocate.commandBufferCount = 1;
  VkCommandBuffer commands = VK_NULL_HANDLE;
  if (!pool_ || vkAllocateCommandBuffers(device_, &allocate, &commands) != VK_SUCCESS) {
    why = "no command buffer for the runtime";
    return VK_NULL_HANDLE;
  }
  VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
  begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
  vkBeginCommandBuffer(commands, &begin);
  return commands;
}

bool StandinDevice::finish_commands(VkCommandBuffer commands, std::string& why) {
  vkEndCommandBuffer(commands);
  const bool done = submit(commands, why);
  // Freed whether or not the submission succeeded, so the caller must not use the handle again.
  vkFreeCommandBuffers(device_, pool_, 1, &commands);
  return done;
}

// Moves a new image out of the undefined layout once. Repeating this could discard the picture,
// because a transition from undefined need not keep the contents; the ready flag prevents it.
// After a failure the flag stays false and the next call tries again.
bool StandinDevice::make_ready(EyeImage& image, std::string& why) {
  if (image.ready) return true;
  VkCommandBuffer commands = begin_commands(why);
  if (!commands) return false;
  const VkImageMemoryBarrier barrier =
      image_barrier(image.image, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, 0,
                    VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0,
                       0, nullptr, 0, nullptr, 1, &barrier);
  image.ready = finish_commands(commands, why);
  return image.ready;
}

// Copies the image into a temporary host-visible buffer and from there into pixels, which is
// changed only on success. The image must be in the colour attachment layout on entry and is
// returned to it.
bool StandinDevice::read_back(const EyeImage& image, uint32_t width, uint32_t height, std::vector<uint8_t>& pixels,
                              std::string& why) {
  // Four bytes per pixel, so 160 by 120 gives 76800. The cast comes first to keep the product in
  // 64 bits.
  const VkDeviceSize bytes = VkDeviceSize(width) * height * 4;
  VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
  info.size = bytes;
  info.usage = VK_BUFFER_USAGE_TRANSFER_DST_BIT;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  VkBuffer buffer = VK_NULL_HANDLE;
  if (VkResult r = vkCreateBuffer(device_, &info, nullptr, &buffer); r != VK_SUCCESS) {
    why = failed("vkCreateBuffer", r);
    return false;
  }
  VkMemoryRequirements needs;
  vkGetBufferMemoryRequirements(device_, buffer, &needs);
  const int type = memory_type(physical_, needs.memoryTypeBits,
                               VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
  VkMemoryAllocateInfo allocate{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
  allocate.allocationSize = needs.size;
  allocate.memoryTypeIndex = uint32_t(type < 0 ? 0 : type);
  VkDeviceMemory memory = VK_NULL_HANDLE;
  // Shared by the exits after the buffer exists; memory may still be null when allocation was
  // skipped or failed.
  const auto drop = [&] {
    if (memory) vkFreeMemory(device_, memory, nullptr);
    vkDestroyBuffer(device_, buffer, nullptr);
  };
  // A missing type is tested first, so the placeholder index 0 set above never reaches the
  // allocation.
  if (type < 0 || vkAllocateMemory(device_, &allocate, nullptr, &memory) != VK_SUCCESS ||
      vkBindBufferMemory(device_, buffer, memory, 0) != VK_SUCCESS) {
    why = "no host-visible memory for the read-back";
    drop();
    return false;
  }
  VkCommandBuffer commands = begin_commands(why);
  if (!commands) {
    drop();
    return false;
  }
  // The engine's last use of the image may have been any of its passes.
  const VkImageMemoryBarrier to_copy =
      image_barrier(image.image, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL,
                    VK_ACCESS_MEMORY_WRITE_BIT, VK_ACCESS_TRANSFER_READ_BIT);
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 0, nullptr, 0,
                       nullptr, 1, &to_copy);
  // The zeroed buffer offset, row length and image height mean tightly packed rows from the start
  // of the buffer, which is what the size in bytes assumes.
  VkBufferImageCopy region{};
  region.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
  region.imageExtent = {width, height, 1};
  vkCmdCopyImageToBuffer(commands, image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, buffer, 1, &region);
  const VkImageMemoryBarrier back =
      image_barrier(image.image, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL,
                    VK_ACCESS_TRANSFER_READ_BIT, VK_ACCESS_COLOR_ATTACHMENT_READ_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT);
  // Waiting on the fence does not by itself make the copied bytes visible to the host; this
  // barrier does, and must be recorded after the copy.
  VkBufferMemoryBarrier to_host{VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER};
  to_host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
  to_host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
  to_host.srcQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  to_host.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
  to_host.buffer = buffer;
  to_host.size = VK_WHOLE_SIZE;
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 0, 0, nullptr, 1,
                       &to_host, 0, nullptr);
  vkCmdPipelineBarrier(commands, VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT, 0, 0,
                       nullptr, 0, nullptr, 1, &back);
  bool done = finish_commands(commands, why);
  void* mapped = nullptr;
  // Mapped only once the submission has succeeded; otherwise why already holds the reason from
  // finish_commands.
  if (done && vkMapMemory(device_, memory, 0, bytes, 0, &mapped) == VK_SUCCESS) {
    pixels.resize(bytes);
    std::memcpy(pixels.data(), mapped, bytes);
    vkUnmapMemory(device_, memory);
  } else if (done) {
    why = "the read-back could not be mapped";
    done = false;
  }
  drop();
  return done;
}

}  // namespace hv::xr_standin
