// JPEG decoding by stb_image, compiled here with the JPEG decoder only, so
// bytes that are not a JPEG are never read as any other format.

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_ONLY_JPEG
#define STBI_NO_STDIO
#define STBI_NO_LINEAR
#define STBI_NO_HDR
#define STBI_MAX_DIMENSIONS 65535
#include <stb_image.h>

#include <cstring>
#include <memory>

#include "asset/load/images.h"

namespace hv::asset {

Result<DecodedImage> decode_jpeg(std::string_view bytes, gltf::MemoryBudget& budget) {
  // Only a JPEG goes on: the bytes are never sniffed for another format.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8) {
    return fail("not a JPEG");
  }
  const auto* data = reinterpret_cast<const stbi_uc*>(bytes.data());
  const int length = static_cast<int>(bytes.size());
  int width = 0, height = 0, channels = 0;
  if (!stbi_info_from_memory(data, length, &width, &height, &channels)) return fail(stbi_failure_reason());
  const std::uint64_t pixels = std::uint64_t(width) * std::uint64_t(height);
  if (pixels > kMaxDecodedPixels) {
    return fail("image is " + std::to_string(width) + "x" + std::to_string(height) + "; the decoder takes at most " +
                std::to_string(kMaxDecodedPixels) + " pixels");
  }
  // The decoder gives grey or RGB; its working copy is counted with them.
  if (!budget.take(pixels * 3 * 2 + pixels * 4)) return fail("over the memory budget");
  std::unique_ptr<stbi_uc, void (*)(void*)> decoded(stbi_load_from_memory(data, length, &width, &height, &channels, 0),
                                                    stbi_image_free);
  if (!decoded) return fail(stbi_failure_reason());
  DecodedImage out;
  out.width = static_cast<std::uint32_t>(width);
  out.height = static_cast<std::uint32_t>(height);
  switch (channels) {
    case 1: out.layout = PixelLayout::Grey8; break;
    case 2: out.layout = PixelLayout::GreyAlpha8; break;
    case 3: out.layout = PixelLayout::Rgb8; break;
    default: out.layout = PixelLayout::Rgba8; break;
  }
  const std::size_t size = std::size_t(width) * std::size_t(height) * std::size_t(channels);
  out.bytes.assign(decoded.get(), decoded.get() + size);
  return out;
}

}  // namespace hv::asset
