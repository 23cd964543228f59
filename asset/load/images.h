#pragma once
// The images of a model, in three passes over all images: a size check that
// reads only the start of each image (so a huge image is refused before it
// is decoded), decoding (PNG by libpng, JPEG by libjpeg-turbo), and
// conversion to 8-bit RGBA. Pixels keep the values the file stores.

#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "asset/load/accessor.h"
#include "asset/load/document.h"
#include "asset/load/import_error.h"
#include "asset/load/imported_model.h"
#include "asset/load/references.h"
#include "platform/core/result.h"

namespace hv::asset {

// The most bytes of an image that the size check reads or decodes.
inline constexpr std::size_t kImageHeaderBytes = 262144;
// The decoders' own limit, for images whose size the check could not see.
inline constexpr std::uint64_t kMaxDecodedPixels = std::uint64_t{8192} * 8192;

enum class PixelLayout : std::uint8_t {
  Grey8, GreyAlpha8, Rgb8, Rgba8,
  Grey16, GreyAlpha16, Rgb16, Rgba16,  // little-endian channels
  RgbF32, RgbaF32,
};

struct DecodedImage {
  std::vector<std::uint8_t> bytes;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  PixelLayout layout = PixelLayout::Rgba8;
};

// Width and height of a PNG (its first image header) or a JPEG (its first
// start-of-frame marker) from the first bytes of the file, or none.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size_from_header(std::string_view bytes);

// Decoders. Errors carry the decoder's own message. The decoded bytes and
// their RGBA8 form are taken from `budget` before they are allocated.
// Images of 8 bits a channel or less come out as RGBA8, so conversion has
// nothing left to do; 16-bit PNGs keep their channels and depth.
Result<DecodedImage> decode_png(std::string_view bytes, gltf::MemoryBudget& budget);
Result<DecodedImage> decode_jpeg(std::string_view bytes, gltf::MemoryBudget& budget);

// Grey is repeated into red, green and blue; a missing alpha is 255; a
// 16-bit value keeps its high byte; a float is clamped to 0..1, times 255,
// plus 0.5 and truncated (NaN is 0). RGBA8 bytes are moved, not copied.
ImportedImage convert_to_rgba8(DecodedImage image);

// All three passes over the document's images. Errors: ImageTooLarge from
// the size check, Gltf from decoding, the memory budget.
ImportResult<std::vector<ImportedImage>> import_images(const gltf::Document& doc, const gltf::LoadedBuffers& buffers,
                                                       ModelFolder& folder, gltf::MemoryBudget& budget);

}  // namespace hv::asset
