// stb_image, built here for the image import baseline only: the same images
// decoded to RGBA8 the way a small glTF reader built on stb_image does.

#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_STATIC
#define STBI_NO_STDIO
#define STBI_ONLY_PNG
#define STBI_ONLY_JPEG
#include <stb_image.h>

#include <cstdint>
#include <string_view>

namespace hv::bench {

// Width times height times 4 of the decoded image, or 0 when it cannot be
// decoded.
std::uint64_t stb_decode_rgba8(std::string_view bytes) {
  int width = 0, height = 0, channels = 0;
  stbi_uc* pixels = stbi_load_from_memory(reinterpret_cast<const stbi_uc*>(bytes.data()), static_cast<int>(bytes.size()),
                                          &width, &height, &channels, 4);
  if (!pixels) return 0;
  const std::uint64_t size = std::uint64_t(width) * std::uint64_t(height) * 4;
  stbi_image_free(pixels);
  return size;
}

}  // namespace hv::bench
