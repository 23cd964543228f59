#pragma once
// The images one view's post chain reads and writes, made per output size:
// the bloom pyramid, the HDR image the scene is drawn into, and the three
// SMAA targets and their pixel mask when SMAA is on.

#include <memory>
#include <optional>
#include <vector>

#include "render/gpu/memory.h"

namespace hv::render {

inline constexpr VkFormat kSmaaMaskFormat = VK_FORMAT_D16_UNORM;

struct PostLevel {
  std::shared_ptr<Image> image;
  uint32_t width = 0, height = 0;
};

struct PostTargets {
  std::vector<PostLevel> bloom_down;  // at most 6
  std::vector<PostLevel> bloom_up;    // one fewer than bloom_down; none below 2 levels
  std::shared_ptr<Image> hdr;
  std::shared_ptr<Image> smaa_color, smaa_edges, smaa_weights;  // all three or none
  // With SMAA: which pixels its later passes draw, as the edge pass marks
  // them (D32: 1 a pixel with an edge, 0.5 one beside an edge, 0 none).
  std::shared_ptr<Image> smaa_mask;
  // With SMAA, for a view drawn into a part of a larger output: a mask of
  // the output's size that the view's is copied into, where the view lies,
  // for the blend into the output to test (made by the view's owner).
  std::shared_ptr<Image> output_mask;
};

// The output's mask, made or made anew for the output's size.
RenderStatus ensure_output_mask(const std::shared_ptr<MemoryAllocator>& memory, PostTargets& targets,
                                VkExtent2D output);

// The sizes of the bloom levels of an output size: halves rounded up, while
// both sides are at least 8, at most 6 of them. With `levels` (a part of a
// larger picture, which keeps the picture's count) that many halves, none
// smaller than one pixel.
std::vector<VkExtent2D> bloom_level_sizes(VkExtent2D output, size_t levels = 0);

// The part of an output that a view showing `seen` of it is drawn into:
// grown, within the output, to sides that halve evenly down to the fourth
// bloom level, as a window's usual sizes do, so that those levels' passes
// read whole texels (on a CPU device a tenth of the bloom's time). The
// pixels added lie beside what is seen, where the caller draws over them;
// a side the output has no room to grow keeps its size.
VkRect2D grown_to_even_levels(VkRect2D seen, VkExtent2D output);

RenderResult<PostTargets> create_post_targets(const std::shared_ptr<MemoryAllocator>& memory, VkExtent2D output,
                                              VkFormat output_format, bool smaa, size_t levels = 0);

}  // namespace hv::render
