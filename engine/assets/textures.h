#pragma once
// Named textures: PNG files decoded to 8-bit RGBA, checked, registered in
// the texture table of the engine's assets under a stable id, and queued
// for the renderer.

#include <cstdint>
#include <string_view>

#include "engine/assets/materials.h"
#include "engine/assets/texture_upload.h"
#include "platform/core/result.h"

namespace hv::engine {

inline constexpr uint32_t kMaxTextureSide = 8192;

// An image and how its values read: sRGB colour, or linear data (normal
// maps, roughness, masks).
struct TextureImage {
  RgbaImage image;
  bool color = true;
};

// Sides of 1 to 8192 and exactly width x height x 4 bytes: "texture has no
// pixels", "texture is <w>x<h>; the limit is 8192" or "texture is <w>x<h> so
// it needs <n> bytes, but has <m>".
Status validate_texture_pixels(const RgbaImage& image);
// The same check for `have` bytes of a texture that needs `needed`, such as
// a packed mip chain.
Status validate_texture_size(uint32_t width, uint32_t height, uint64_t needed, uint64_t have);

// Any PNG as 8-bit RGBA: palettes expanded, small grey depths widened,
// transparency chunks turned into alpha, 16-bit samples reduced. An image
// wider or taller than 8192 is refused from its header, before its pixels
// are decoded. Other failures are the decoder's own text.
Result<TextureImage> decode_png_rgba(std::string_view bytes, bool color);

// Registers the image under `name`: a known name keeps its id, a new one
// takes the next. Refused, with nothing changed, when the image fails its
// check ("texture <name>: <why>") or the table would pass its limit
// ("texture <name>: textures would use <n> MB; the limit on this PC is <m>
// MB", whole MiB rounded down).
Result<uint32_t> load_texture(Assets& assets, std::string_view name, TextureImage image);

}  // namespace hv::engine
