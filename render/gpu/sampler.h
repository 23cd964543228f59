#pragma once
// Samplers, released with their last holder.

#include <memory>

#include "render/gpu/device.h"
#include "render/gpu/render_error.h"

namespace hv::render {

struct Sampler {
  std::shared_ptr<Device> device;
  VkSampler handle = VK_NULL_HANDLE;

  Sampler() = default;
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;
  ~Sampler();
};

RenderResult<std::shared_ptr<Sampler>> create_sampler(const std::shared_ptr<Device>& device,
                                                      const VkSamplerCreateInfo& info);

// Linear filtering within mip 0, clamped to the edge: what the UI and the
// post passes read their images with.
RenderResult<std::shared_ptr<Sampler>> create_linear_clamp_sampler(const std::shared_ptr<Device>& device);

}  // namespace hv::render
