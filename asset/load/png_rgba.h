#pragma once
// Any PNG as 8-bit RGBA, for the readers that want pixels ready to show
// (textures, screens, icons, pictures) rather than the values the file
// stores.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace hv::asset {

struct PngRgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, rows from the top
};

struct PngRgbaError {
  enum class Stage {
    Header,    // the signature or the header could not be read
    TooLarge,  // the header asks for more pixel bytes than allowed
    Pixels,    // the pixel data could not be decoded
  };
  Stage stage = Stage::Header;
  std::string message;  // the decoder's text
};

// Width and height from the first image header, when the bytes start with
// the PNG signature and an IHDR chunk.
struct PngSize {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
std::optional<PngSize> peek_png_size(std::string_view bytes);

// Palettes and depths below 8 expanded, transparency chunks turned into
// alpha, 16-bit samples reduced to their high byte, grey copied to the
// three colours, missing alpha opaque. An image whose pixels would take
// more than `max_pixel_bytes` is refused after its header, before any pixel
// is read. A file without the signature fails with "not a PNG file (wrong
// signature)"; other failures carry libpng's text.
std::expected<PngRgba, PngRgbaError> decode_png_rgba8(std::string_view bytes, std::uint64_t max_pixel_bytes);

}  // namespace hv::asset
