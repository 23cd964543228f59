#pragma once
// The depth-image array local-light shadow layers are rendered into and the
// main pass samples: one 2D view per layer to render into, one array view
// over all of them to sample. Views keep the image alive.

#include <cstdint>
#include <memory>
#include <vector>

#include "render/gpu/gpu_context.h"

namespace hv::render {

inline constexpr VkFormat kShadowMapFormat = VK_FORMAT_D32_SFLOAT;

// A D32 image of square layers with every layer's memory.
struct ShadowMapImage {
  std::shared_ptr<MemoryAllocator> allocator;
  VkImage handle = VK_NULL_HANDLE;
  Allocation memory;
  uint32_t size = 0, layers = 0;

  ShadowMapImage() = default;
  ShadowMapImage(const ShadowMapImage&) = delete;
  ShadowMapImage& operator=(const ShadowMapImage&) = delete;
  ~ShadowMapImage();
};

struct ShadowMapView {
  std::shared_ptr<const ShadowMapImage> image;
  VkImageView handle = VK_NULL_HANDLE;
  uint32_t first_layer = 0, layer_count = 0;

  ShadowMapView() = default;
  ShadowMapView(const ShadowMapView&) = delete;
  ShadowMapView& operator=(const ShadowMapView&) = delete;
  ~ShadowMapView();
};

struct ShadowMapArray {
  std::vector<std::shared_ptr<const ShadowMapView>> layer_views;  // layer i at index i
  std::shared_ptr<const ShadowMapView> array_view;
  uint32_t size = 0;
};

// Square layers of `size` texels, device-local, for depth rendering and
// sampling. A failure is a GPU resource error, "could not create the
// shadow maps" and its causes, and leaves nothing behind.
RenderResult<ShadowMapArray> create_shadow_maps(const GpuContext& gpu, uint32_t size, uint32_t layers);

}  // namespace hv::render
