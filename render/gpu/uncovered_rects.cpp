/*
 * Cuts each cover in turn out of the whole list of rectangles, the pieces left by one cover being
 * the input of the next.
 */
#include "render/gpu/uncovered_rects.h"

#include <algorithm>
#include <cstdint>

namespace hv::render {

namespace {

// Edges in 64 bits, since a 32-bit offset plus a 32-bit extent can overflow either type.
struct Box {
  int64_t x0, y0, x1, y1;
};

Box box_of(const VkRect2D& r) {
  return {r.offset.x, r.offset.y, int64_t(r.offset.x) + r.extent.width, int64_t(r.offset.y) + r.extent.height};
}

VkRect2D rect_of(const Box& b) {
  return {{int32_t(b.x0), int32_t(b.y0)}, {uint32_t(b.x1 - b.x0), uint32_t(b.y1 - b.y0)}};
}

}  // namespace

std::vector<VkRect2D> uncovered_rects(std::vector<VkRect2D> rects, std::span<const VkRect2D> covers) {
  std::vector<VkRect2D> left;
  for (const VkRect2D& cover : covers) {
    const Box c = box_of(cover);
    if (c.x1 <= c.x0 || c.y1 <= c.y0) continue;
    left.clear();
    for (const VkRect2D& rect : rects) {
      const Box r = box_of(rect);
      if (c.x1 <= r.x0 || r.x1 <= c.x0 || c.y1 <= r.y0 || r.y1 <= c.y0) {
        left.push_back(rect);
        continue;
      }
      // Bands above and below the cover span the rectangle's width; those
      // beside it only the cover's rows.
      const int64_t top = std::max(r.y0, c.y0), bottom = std::min(r.y1, c.y1);
      const auto keep = [&](Box b) {
        if (b.x1 > b.x0 && b.y1 > b.y0) left.push_back(rect_of(b));
      };
      // A 10 by 10 rectangle at the origin with a cover over x 2 to 5, y 3 to 6 leaves 10x3, 10x4,
      // 2x3 and 5x3: 91 of 100 texels, the cover's 9 gone. Empty pieces are dropped by keep.
      keep({r.x0, r.y0, r.x1, top});
      keep({r.x0, bottom, r.x1, r.y1});
      keep({r.x0, top, std::max(r.x0, c.x0), bottom});
      keep({std::min(r.x1, c.x1), top, r.x1, bottom});
    }
    rects.swap(left);
  }
  return rects;
}

}  // namespace hv::render
