#pragma once
// Dear ImGui's output in the form the UI renderer draws: each draw command
// becomes a clipped mesh, the font atlas a whole image. ImGui's colours and
// atlas are straight alpha; the renderer blends premultiplied colour, so both
// are premultiplied here, in the sRGB encoding in which the shader
// multiplies them.

#include <cstdint>
#include <span>

#include "render/ui/ui_output.h"

struct ImDrawData;
struct ImFontAtlas;
struct ImGuiIO;

namespace hv::render {

// The font atlas is the one texture ImGui makes itself; it keeps ImGui's
// default (null) texture id.
inline constexpr TextureId kImguiFontTexture{TextureId::Kind::Managed, 0};

// The atlas as RGBA8, premultiplied, with its id set to the font texture's.
ImageDelta imgui_font_image(ImFontAtlas& atlas);

// Tells the toolkit what this renderer draws: a draw list of more than
// 65,536 vertices comes in commands that each start at a vertex offset
// (16-bit indices count from it), and each command is drawn from its own.
void declare_imgui_renderer(ImGuiIO& io);

// The frame's meshes in logical points, with ImGui's framebuffer scale as
// pixels per point. Textures and frees are the caller's.
UiOutput imgui_output(const ImDrawData& data);

// One straight-alpha RGBA8 colour (R in the lowest byte) premultiplied.
uint32_t premultiply_rgba8(uint32_t straight);
// Straight-alpha RGBA8 bytes (R first) as a premultiplied image; pixels
// the bytes fall short of stay transparent.
ImageDelta premultiplied_image(std::span<const uint8_t> rgba, uint32_t width, uint32_t height);

}  // namespace hv::render
