#pragma once
// The rectangles of a UI target that its draws paint over whole: a quad of
// one colour with full alpha, all four corners on one opaque texel, leaves
// nothing of what was under it. Whoever draws under the UI may leave those
// pixels as they are.

#include <span>
#include <vector>

#include "render/ui/ui_renderer.h"

namespace hv::render {

// Quads of fewer pixels are passed over: the point is the large panels.
inline constexpr uint32_t kOpaqueQuadMinPixels = 1024;

// Adds to `out` the pixels, within its clip, of each axis-aligned quad of
// the triangles (two triangles a b c, a c d, as the toolkit makes
// rectangles) that the shader paints opaque. `texels` are the texture the
// triangles are drawn with (RGBA8, alpha in the top byte).
void add_opaque_quads(std::span<const UiVertex> vertices, std::span<const uint32_t> indices,
                      std::span<const uint32_t> texels, uint32_t width, uint32_t height, std::vector<VkRect2D>& out);

}  // namespace hv::render
