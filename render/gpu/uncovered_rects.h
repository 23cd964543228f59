#pragma once
// Rectangles with others taken out of them, for clears that may leave alone
// what something opaque is drawn over next.

#include <vulkan/vulkan.h>

#include <span>
#include <vector>

namespace hv::render {

// What is left of `rects` once each of `covers` is taken out: pieces that
// do not overlap one another when `rects` do not.
std::vector<VkRect2D> uncovered_rects(std::vector<VkRect2D> rects, std::span<const VkRect2D> covers);

}  // namespace hv::render
