#include "engine/terrain/image_export.h"

#include <tinyexr.h>

#include <cstdlib>
#include <cstring>
#include <limits>

namespace hv::engine {

Result<std::string> heightmap_exr_bytes(const HeightGrid& heights) {
  const size_t n = heights.samples;
  if (n == 0 || heights.heights.size() != n * n)
    return fail("the heights hold " + std::to_string(heights.heights.size()) + " samples, not " +
                std::to_string(n) + " x " + std::to_string(n));
  if (n > static_cast<size_t>(std::numeric_limits<int>::max()) / 2) return fail("the heights are too large for an image");

  EXRChannelInfo channel{};
  // A layer of a single-part image is the prefix of its channels' names.
  std::strncpy(channel.name, "height.Y", sizeof channel.name - 1);
  channel.pixel_type = TINYEXR_PIXELTYPE_FLOAT;
  int pixel_type = TINYEXR_PIXELTYPE_FLOAT;
  int requested_type = TINYEXR_PIXELTYPE_FLOAT;

  EXRHeader header;
  InitEXRHeader(&header);
  header.num_channels = 1;
  header.channels = &channel;
  header.pixel_types = &pixel_type;
  header.requested_pixel_types = &requested_type;
  header.compression_type = TINYEXR_COMPRESSIONTYPE_ZIP;
  header.line_order = 0;  // increasing y

  // The encoder only reads the plane, though its type is not const.
  unsigned char* plane = reinterpret_cast<unsigned char*>(const_cast<float*>(heights.heights.data()));
  EXRImage image;
  InitEXRImage(&image);
  image.num_channels = 1;
  image.width = static_cast<int>(n);
  image.height = static_cast<int>(n);
  image.images = &plane;

  unsigned char* memory = nullptr;
  const char* err = nullptr;
  const size_t size = SaveEXRImageToMemory(&image, &header, &memory, &err);
  if (size == 0) {
    std::string text = err ? err : "the OpenEXR encoder wrote nothing";
    if (err) FreeEXRErrorMessage(err);
    std::free(memory);
    return fail(std::move(text));
  }
  std::string bytes(reinterpret_cast<const char*>(memory), size);
  std::free(memory);
  return bytes;
}

Status export_heightmap_exr(const std::filesystem::path& path, const HeightGrid& heights, const ImageFileWrite& write) {
  Result<std::string> bytes = heightmap_exr_bytes(heights);
  if (!bytes) return fail(path.string() + ": " + bytes.error().message);
  if (Status written = write(path, *bytes); !written) return fail(path.string() + ": " + written.error().message);
  return {};
}

}  // namespace hv::engine
