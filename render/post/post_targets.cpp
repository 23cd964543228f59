/*
 * Works out the sizes of one view's bloom pyramid and allocates the images its post passes use.
 * create_post_targets takes the level sizes from bloom_level_sizes, makes the images one after
 * another and returns the first error it meets. It leaves the output's mask empty;
 * ensure_output_mask fills that in on the same PostTargets. Both masks share one format, which
 * lets the view's mask be copied into the output's.
 */
#include "render/post/post_targets.h"

#include <algorithm>

namespace hv::render {

namespace {

constexpr VkFormat kHdrFormat = VK_FORMAT_R16G16B16A16_SFLOAT;
// Copies in and out let a picture of any stage be taken or a view be filled without drawing.
constexpr VkImageUsageFlags kPostUsage = VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT |
                                         VK_IMAGE_USAGE_TRANSFER_SRC_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT;

// Rounds up without the overflow v + 1 could have: 5 gives 3, 1 stays 1 and 0 stays 0.
uint32_t half_up(uint32_t v) { return v - v / 2; }

}  // namespace

std::vector<VkExtent2D> bloom_level_sizes(VkExtent2D output, size_t levels) {
  std::vector<VkExtent2D> sizes;
  uint32_t w = half_up(output.width), h = half_up(output.height);
  if (levels > 0) {
    // Halving never takes a side below 1, so the clamp matters only for an output side of 0.
    for (; sizes.size() < levels; w = half_up(w), h = half_up(h)) sizes.push_back({std::max(w, 1u), std::max(h, 1u)});
    return sizes;
  }
  // An output of 100 x 60 gives 50 x 30, 25 x 15 and 13 x 8, then stops at 7 x 4. A side under 15
  // gives no levels at all.
  while (std::min(w, h) >= 8 && sizes.size() < 6) {
    sizes.push_back({w, h});
    w = half_up(w);
    h = half_up(h);
  }
  return sizes;
}

VkRect2D grown_to_even_levels(VkRect2D seen, VkExtent2D output) {
  // Four halvings of even sides.
  constexpr uint32_t kStep = 16;
  const auto grow = [](int32_t& at, uint32_t& side, uint32_t limit) {
    const uint32_t grown = (side + kStep - 1) / kStep * kStep;
    // Each axis decides alone, and this check also keeps limit - side below from wrapping.
    if (grown > limit) return;
    side = grown;
    // Moves the start back only as far as the grown side needs: 100 pixels at 50 in an output of
    // 160 become 112 at 48, which still cover 50 to 150.
    at = std::min(at, int32_t(limit - side));
  };
  grow(seen.offset.x, seen.extent.width, output.width);
  grow(seen.offset.y, seen.extent.height, output.height);
  return seen;
}

RenderResult<PostTargets> create_post_targets(const std::shared_ptr<MemoryAllocator>& memory, VkExtent2D output,
                                              VkFormat output_format, bool smaa, size_t levels) {
  // Images made before a failure go with `targets`.
  PostTargets targets;
  const auto make = [&](VkFormat format, VkExtent2D extent) { return create_image(memory, format, extent, kPostUsage); };
  // A bloom level may be computed and written as a storage image.
  const auto level_of = [&](VkExtent2D extent) {
    return create_image(memory, kHdrFormat, extent, kPostUsage | VK_IMAGE_USAGE_STORAGE_BIT);
  };
  const auto sizes = bloom_level_sizes(output, levels);
  for (const VkExtent2D size : sizes) {
    auto level = level_of(size);
    if (!level) return std::unexpected(level.error());
    targets.bloom_down.push_back({*level, size.width, size.height});
  }
  // The smallest level has no upward image; bloom_up[i] has the size of bloom_down[i].
  for (size_t i = 0; sizes.size() >= 2 && i + 1 < sizes.size(); ++i) {
    auto level = level_of(sizes[i]);
    if (!level) return std::unexpected(level.error());
    targets.bloom_up.push_back({*level, sizes[i].width, sizes[i].height});
  }
  if (smaa) {
    auto color = create_image_with_bytes_view(memory, output_format, output, kPostUsage);
    if (!color) return std::unexpected(color.error());
    auto edges = make(VK_FORMAT_R8G8_UNORM, output);
    if (!edges) return std::unexpected(edges.error());
    auto weights = make(VK_FORMAT_R8G8B8A8_UNORM, output);
    if (!weights) return std::unexpected(weights.error());
    auto mask = create_image(memory, kSmaaMaskFormat, output,
                             VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT);
    if (!mask) return std::unexpected(mask.error());
    targets.smaa_mask = *mask;
    targets.smaa_color = *color;
    targets.smaa_edges = *edges;
    targets.smaa_weights = *weights;
  }
  auto hdr = make(kHdrFormat, output);
  if (!hdr) return std::unexpected(hdr.error());
  targets.hdr = *hdr;
  return targets;
}

RenderStatus ensure_output_mask(const std::shared_ptr<MemoryAllocator>& memory, PostTargets& targets,
                                VkExtent2D output) {
  if (targets.output_mask && targets.output_mask->image.extent.width == output.width &&
      targets.output_mask->image.extent.height == output.height)
    return {};
  auto mask = create_image(memory, kSmaaMaskFormat, output,
                           VK_IMAGE_USAGE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_IMAGE_USAGE_TRANSFER_DST_BIT);
  if (!mask) return std::unexpected(mask.error());
  // Replaced only once the new mask exists, so a failure leaves the old one in place. Work still
  // using the old image must hold its own reference.
  targets.output_mask = *mask;
  return {};
}

}  // namespace hv::render
