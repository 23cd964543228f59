#pragma once
// The rectangles of a UI target that its draws paint over whole: a quad of
// one colour with full alpha, all four corners on one opaque texel, leaves
// nothing of what was under it. Whoever draws under the UI may leave those
// pixels as they are.

#include <map>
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

// Takes out of the draws' indices each quad whose fill gives the pixels its
// draw would: corners on whole pixels, one colour with full alpha, on
// texels that filter to opaque white, of at least kOpaqueQuadMinPixels, and
// with nothing drawn before it under its pixels, so that it may be filled
// before any draw. They come back in their order, which is the order to
// fill them in; the draws keep their textures and shrink by the quads'
// indices.
std::vector<FilledQuad> take_filled_quads(std::span<const UiVertex> vertices, std::vector<uint32_t>& indices,
                                          std::vector<UiDraw>& draws,
                                          const std::map<TextureId, UiTexture>& textures);

}  // namespace hv::render
