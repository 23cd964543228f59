#pragma once
// PNG images as 8-bit RGBA pixels, row by row from the top.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "asset/load/png_rgba.h"
#include "platform/core/result.h"

namespace hv::play {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::string pixels;       // width * height * 4 bytes
  std::uint64_t number = 0;  // process-wide, one more per image read
};

// Where decoding stopped (header, too large, pixels) and the decoder's text.
using PngError = asset::PngRgbaError;

// The largest image read_png_image decodes.
inline constexpr std::uint64_t kMaxPngPixelBytes = std::uint64_t{1} << 30;

// Decodes any PNG to RGBA: palettes and depths below 8 expanded, 16-bit
// samples reduced to their high byte, gray copied to the three colours,
// missing alpha opaque. An image whose pixels would take more than
// `max_pixel_bytes` is refused after its header, before any pixel is read.
std::expected<RgbaImage, PngError> decode_png_rgba(std::string_view bytes, std::uint64_t max_pixel_bytes);

// The engine's image reader: the decoder's message on failure; images
// above kMaxPngPixelBytes are refused.
Result<RgbaImage> read_png_image(std::string_view bytes);

// An 8-bit RGBA PNG of the pixels.
Result<std::string> encode_png_rgba(std::string_view pixels, std::uint32_t width, std::uint32_t height);
// An 8-bit RGB PNG (no alpha) of 3-byte pixels.
Result<std::string> encode_png_rgb(std::string_view pixels, std::uint32_t width, std::uint32_t height);

}  // namespace hv::play
