/*
 * Converts ImGui's draw data and font atlas into the renderer's meshes and images. Vertex colours
 * and RGBA texels pass through the same premultiplying function, while a coverage-only atlas takes
 * a shorter way to the same result. The null texture id ties the halves together: building the
 * font image sets it on the atlas, and meshes that carry it are mapped to kImguiFontTexture.
 */
#include "render/ui/imgui_adapter.h"

#include <imgui.h>

#include <algorithm>

namespace hv::render {

namespace {

TextureId texture_of(ImTextureID id) {
  if (id == nullptr) return kImguiFontTexture;
  return TextureId{TextureId::Kind::User, static_cast<uint64_t>(reinterpret_cast<uintptr_t>(id))};
}

// Adding 127 rounds to nearest: channel 3 at alpha 128 is 384 / 255, about 1.5, and gives 511 /
// 255 = 2 where plain division gives 1.
uint8_t premultiplied(uint32_t channel, uint32_t alpha) { return static_cast<uint8_t>((channel * alpha + 127) / 255); }

}  // namespace

uint32_t premultiply_rgba8(uint32_t straight) {
  const uint32_t a = straight >> 24;
  return uint32_t(premultiplied(straight & 0xFF, a)) | uint32_t(premultiplied((straight >> 8) & 0xFF, a)) << 8 |
         uint32_t(premultiplied((straight >> 16) & 0xFF, a)) << 16 | a << 24;
}

ImageDelta premultiplied_image(std::span<const uint8_t> rgba, uint32_t width, uint32_t height) {
  ImageDelta delta;
  delta.width = width;
  delta.height = height;
  delta.pixels.resize(size_t(width) * height);
  // Only whole pixels are read: 10 bytes for a 2x2 image fill two pixels, and the odd two bytes
  // are dropped.
  const size_t whole = std::min(delta.pixels.size(), rgba.size() / 4);
  for (size_t i = 0; i < whole; ++i) {
    const uint8_t* p = rgba.data() + i * 4;
    delta.pixels[i] = premultiply_rgba8(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                        uint32_t(p[3]) << 24);
  }
  return delta;
}

ImageDelta imgui_font_image(ImFontAtlas& atlas) {
  int width = 0, height = 0;
  // An atlas not yet built has no alpha pixels, so it takes the RGBA path below, which builds it.
  if (atlas.TexPixelsAlpha8 && !atlas.TexPixelsRGBA32 && !atlas.TexPixelsUseColors) {
    // Glyphs alone are white at their coverage, which premultiplied is the
    // coverage in every channel; read so, the atlas needs no RGBA copy.
    unsigned char* coverage = nullptr;
    atlas.GetTexDataAsAlpha8(&coverage, &width, &height);
    atlas.SetTexID(nullptr);
    ImageDelta delta;
    delta.width = static_cast<uint32_t>(std::max(width, 0));
    delta.height = static_cast<uint32_t>(std::max(height, 0));
    delta.pixels.resize(size_t(delta.width) * delta.height);
    // Coverage 0x80 becomes 0x80808080, just what premultiply_rgba8 makes of white at that alpha.
    for (size_t i = 0; i < delta.pixels.size(); ++i) delta.pixels[i] = uint32_t(coverage[i]) * 0x01010101u;
    return delta;
  }
  unsigned char* bytes = nullptr;
  atlas.GetTexDataAsRGBA32(&bytes, &width, &height);
  atlas.SetTexID(nullptr);
  const uint32_t w = static_cast<uint32_t>(std::max(width, 0)), h = static_cast<uint32_t>(std::max(height, 0));
  return premultiplied_image({bytes, size_t(w) * h * 4}, w, h);
}

// Set this before ImGui builds a frame; imgui_output honours it by adding VtxOffset to each vertex
// lookup.
void declare_imgui_renderer(ImGuiIO& io) { io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset; }

UiOutput imgui_output(const ImDrawData& data) {
  UiOutput out;
  out.pixels_per_point = data.FramebufferScale.x > 0 ? data.FramebufferScale.x : 1.0f;
  const ImVec2 origin = data.DisplayPos;
  for (int l = 0; l < data.CmdListsCount; ++l) {
    const ImDrawList& list = *data.CmdLists[l];
    for (const ImDrawCmd& cmd : list.CmdBuffer) {
      ClippedPrimitive primitive;
      primitive.clip = UiRect{{cmd.ClipRect.x - origin.x, cmd.ClipRect.y - origin.y},
                              {cmd.ClipRect.z - origin.x, cmd.ClipRect.w - origin.y}};
      if (cmd.UserCallback != nullptr) {
        // The marker keeps the callback's place in the draw order; ImGui's function pointer is
        // neither called nor passed on.
        primitive.primitive = PaintCallback{};
        out.primitives.push_back(std::move(primitive));
        continue;
      }
      // An empty range would leave low and high pointing at no index to read.
      if (cmd.ElemCount == 0) continue;
      // The command's indices reach into the list's shared vertices; the
      // mesh takes just the range they use.
      const ImDrawIdx* first = list.IdxBuffer.Data + cmd.IdxOffset;
      // With indices 100 to 103 and VtxOffset 65536, the mesh copies vertices 65636 to 65639 and
      // its indices become 0 to 3.
      const auto [low, high] = std::minmax_element(first, first + cmd.ElemCount);
      UiMesh mesh;
      mesh.texture = texture_of(cmd.TextureId);
      mesh.indices.reserve(cmd.ElemCount);
      for (unsigned i = 0; i < cmd.ElemCount; ++i) mesh.indices.push_back(uint32_t(first[i]) - *low);
      mesh.vertices.reserve(size_t(*high - *low) + 1);
      // The counter is 32 bits wide because a 16-bit one would wrap at a high of 65535 and never
      // end the loop.
      for (uint32_t v = uint32_t(*low); v <= uint32_t(*high); ++v) {
        const ImDrawVert& in = list.VtxBuffer[int(cmd.VtxOffset + v)];
        ToolkitVertex vertex;
        vertex.pos = {in.pos.x - origin.x, in.pos.y - origin.y};
        vertex.uv = {in.uv.x, in.uv.y};
        const uint32_t colour = premultiply_rgba8(in.col);
        for (int c = 0; c < 4; ++c) vertex.color[c] = static_cast<uint8_t>(colour >> (8 * c));
        mesh.vertices.push_back(vertex);
      }
      primitive.primitive = std::move(mesh);
      out.primitives.push_back(std::move(primitive));
    }
  }
  return out;
}

}  // namespace hv::render
