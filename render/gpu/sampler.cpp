/*
 * Creates Vulkan samplers held by shared pointers, each keeping its device alive until the sampler
 * is destroyed.
 */
#include "render/gpu/sampler.h"

#include "render/gpu/vk_text.h"

namespace hv::render {

Sampler::~Sampler() {
  if (handle) vkDestroySampler(device->handle, handle, nullptr);
}

RenderResult<std::shared_ptr<Sampler>> create_sampler(const std::shared_ptr<Device>& device,
                                                      const VkSamplerCreateInfo& info) {
  auto sampler = std::make_shared<Sampler>();
  sampler->device = device;
  if (VkResult r = vkCreateSampler(device->handle, &info, nullptr, &sampler->handle); r != VK_SUCCESS) {
    // The object is released on this return, and a null handle makes its destructor skip the
    // destroy call.
    sampler->handle = VK_NULL_HANDLE;
    return render_fail(RenderErrorKind::Resource, vk_result_text(r));
  }
  return sampler;
}

RenderResult<std::shared_ptr<Sampler>> create_linear_clamp_sampler(const std::shared_ptr<Device>& device) {
  VkSamplerCreateInfo info{VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO};
  info.magFilter = VK_FILTER_LINEAR;
  info.minFilter = VK_FILTER_LINEAR;
  info.mipmapMode = VK_SAMPLER_MIPMAP_MODE_NEAREST;
  info.addressModeU = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeV = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.addressModeW = VK_SAMPLER_ADDRESS_MODE_CLAMP_TO_EDGE;
  info.minLod = 0;
  // With both limits at 0, sampling stays on the view's first mip level even when the image has
  // more, so the mipmap mode has no effect on the result.
  info.maxLod = 0;
  return create_sampler(device, info);
}

}  // namespace hv::render
