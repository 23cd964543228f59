/*
 * Creates a depth image array for shadow layers, checks it against the device's limits first, and
 * wraps the image and its views in reference-counted owners. create_shadow_maps works in a fixed
 * order: limit check, image, memory, bind, then the array view and one 2D view per layer. The
 * image object takes over its own cleanup once its allocator is set. Each view holds a reference
 * to the image, so the image outlives its views.
 */
#include "render/local_shadows/shadow_maps.h"

#include <algorithm>
#include <string>

#include "render/gpu/vk_text.h"

namespace hv::render {
namespace {

// Shared by the limit query and the image creation. The query's answer holds only for the same
// format, type, tiling, usage and flags, so change these in both places together.
constexpr VkImageUsageFlags kShadowMapUsage =
    VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_SAMPLED_BIT;

std::unexpected<RenderError> shadow_maps_fail(const std::string& causes) {
  return render_fail(RenderErrorKind::Resource, "could not create the shadow maps: " + causes);
}

// What the device allows for this format and use, asked before creating, so
// that a refused size is an error of ours rather than invalid usage.
std::string image_limit_fault(const Device& device, uint32_t size, uint32_t layers) {
  // Zero is refused here because Vulkan forbids empty extents and zero array layers, and the
  // upper-bound tests below would let it pass.
  if (size == 0) return "a side of 0 texels";
  if (layers == 0) return "no layers";
  VkImageFormatProperties props{};
  const VkResult r = vkGetPhysicalDeviceImageFormatProperties(device.physical, kShadowMapFormat, VK_IMAGE_TYPE_2D,
                                                              VK_IMAGE_TILING_OPTIMAL, kShadowMapUsage, 0, &props);
  if (r != VK_SUCCESS) return "the depth format cannot be rendered and sampled: " + vk_result_text(r);
  // The smallest limit wins, since a layer is both an image and a render target. With an image
  // extent of 16384 but a framebuffer width of 8192, a side of 8192 passes and 8193 is refused.
  const uint32_t max_side = std::min({props.maxExtent.width, props.maxExtent.height,
                                      device.limits.maxImageDimension2D, device.limits.maxFramebufferWidth,
                                      device.limits.maxFramebufferHeight});
  if (size > max_side)
    return "a side of " + std::to_string(size) + " texels is above this GPU's limit of " + std::to_string(max_side);
  const uint32_t max_layers = std::min(props.maxArrayLayers, device.limits.maxImageArrayLayers);
  if (layers > max_layers)
    return std::to_string(layers) + " layers are above this GPU's limit of " + std::to_string(max_layers);
  return {};
}

RenderResult<std::shared_ptr<const ShadowMapView>> make_view(const std::shared_ptr<const ShadowMapImage>& image,
                                                             VkImageViewType type, uint32_t first, uint32_t count) {
  auto view = std::make_shared<ShadowMapView>();
  view->image = image;
  view->first_layer = first;
  view->layer_count = count;
  VkImageViewCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
  info.image = image->handle;
  info.viewType = type;
  info.format = kShadowMapFormat;
  info.subresourceRange = {VK_IMAGE_ASPECT_DEPTH_BIT, 0, 1, first, count};
  // The image's allocator must be set before this is called, since the device is reached through
  // it.
  const VkDevice device = image->allocator->device()->handle;
  if (VkResult r = vkCreateImageView(device, &info, nullptr, &view->handle); r != VK_SUCCESS) {
    // Cleared so that the destructor of this half-made view skips vkDestroyImageView.
    view->handle = VK_NULL_HANDLE;
    const std::string what = type == VK_IMAGE_VIEW_TYPE_2D_ARRAY ? "the array view"
                                                                 : "the view of layer " + std::to_string(first);
    return shadow_maps_fail(what + ": " + vk_result_text(r));
  }
  return std::shared_ptr<const ShadowMapView>(std::move(view));
}

}  // namespace

ShadowMapImage::~ShadowMapImage() {
  // Without an allocator there is no device to reach and no memory to give back.
  if (!allocator) return;
  if (handle) vkDestroyImage(allocator->device()->handle, handle, nullptr);
  // The memory goes back only after the image bound to it is gone, so the range cannot be reused
  // under a live image.
  allocator->release(memory);
}

ShadowMapView::~ShadowMapView() {
  // This body runs before the image member is released, so the view goes while its image still
  // exists.
  if (handle) vkDestroyImageView(image->allocator->device()->handle, handle, nullptr);
}

RenderResult<ShadowMapArray> create_shadow_maps(const GpuContext& gpu, uint32_t size, uint32_t layers) {
  const Device& device = *gpu.device;
  if (std::string fault = image_limit_fault(device, size, layers); !fault.empty())
    return shadow_maps_fail("the depth image of " + std::to_string(size) + "x" + std::to_string(size) + " with " +
                            std::to_string(layers) + (layers == 1 ? " layer: " : " layers: ") + fault);
  auto image = std::make_shared<ShadowMapImage>();
  image->size = size;
  image->layers = layers;
  VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
  info.imageType = VK_IMAGE_TYPE_2D;
  info.format = kShadowMapFormat;
  info.extent = {size, size, 1};
  info.mipLevels = 1;
  info.arrayLayers = layers;
  info.samples = VK_SAMPLE_COUNT_1_BIT;
  info.tiling = VK_IMAGE_TILING_OPTIMAL;
  info.usage = kShadowMapUsage;
  info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
  info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
  if (VkResult r = vkCreateImage(device.handle, &info, nullptr, &image->handle); r != VK_SUCCESS) {
    image->handle = VK_NULL_HANDLE;
    return shadow_maps_fail("the depth image: " + vk_result_text(r));
  }
  // From here on the image is destroyed with its last reference, so an
  // early return leaves nothing behind.
  VkMemoryRequirements needs;
  vkGetImageMemoryRequirements(device.handle, image->handle, &needs);
  auto memory = gpu.memory->allocate(needs, MemoryUse::DeviceLocal);
  if (!memory) {
    // The destructor does nothing while the allocator is unset, so the image has to be destroyed
    // by hand here.
    vkDestroyImage(device.handle, image->handle, nullptr);
    image->handle = VK_NULL_HANDLE;
    return shadow_maps_fail("the depth image's memory: " + memory.error().text);
  }
  image->allocator = gpu.memory;
  image->memory = *memory;
  // A failed bind needs no manual cleanup, because the allocator and memory are already stored for
  // the destructor.
  if (VkResult r = vkBindImageMemory(device.handle, image->handle, memory->memory, memory->offset); r != VK_SUCCESS)
    return shadow_maps_fail("the depth image's memory: " + vk_result_text(r));

  ShadowMapArray out;
  out.size = size;
  auto array = make_view(image, VK_IMAGE_VIEW_TYPE_2D_ARRAY, 0, layers);
  if (!array) return std::unexpected(array.error());
  out.array_view = *array;
  out.layer_views.reserve(layers);
  for (uint32_t i = 0; i < layers; ++i) {
    auto layer = make_view(image, VK_IMAGE_VIEW_TYPE_2D, i, 1);
    if (!layer) return std::unexpected(layer.error());
    out.layer_views.push_back(*layer);
  }
  return out;
}

}  // namespace hv::render
