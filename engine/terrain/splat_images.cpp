#include "engine/terrain/splat_images.h"

#include <png.h>

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <string>

#include "engine/terrain/image_export.h"
#include "platform/fs/files.h"
#include "platform/threads/pool.h"

namespace hv::engine {

namespace {

std::unexpected<Error> os_error(const std::filesystem::path& path, const std::string& why) {
  return fail(path.string() + ": " + why);
}

}  // namespace

std::vector<uint8_t> splat_file_samples(const SplatWeights& w, size_t k) {
  const size_t texels = size_t{w.width} * w.height;
  std::vector<uint8_t> out(texels * 8);
  for (size_t t = 0; t < texels; ++t) {
    for (size_t c = 0; c < 4; ++c) {
      const size_t layer = 4 * k + c;
      uint16_t v = 0;
      if (layer <= 7) {
        const float x = w.weights[t * 8 + layer];
        v = static_cast<uint16_t>(std::lround(std::clamp(std::isnan(x) ? 0.0f : x, 0.0f, 1.0f) * 65535.0f));
      }
      out[t * 8 + c * 2] = static_cast<uint8_t>(v >> 8);
      out[t * 8 + c * 2 + 1] = static_cast<uint8_t>(v & 0xff);
    }
  }
  return out;
}

namespace {

void append_bytes(png_structp png, png_bytep data, png_size_t length) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<const char*>(data), length);
}

void no_flush(png_structp) {}

// The PNG is made in memory and handed whole to the writer, which replaces
// the file atomically, so a reader sees the old file or the new one.
Status write_png(const std::filesystem::path& path, uint32_t width, uint32_t height,
                 const std::vector<uint8_t>& rows, const ImageFileWrite& write) {
  std::string bytes;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return os_error(path, "the PNG could not be written");
  }
  png_set_write_fn(png, &bytes, append_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 16, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  const size_t stride = size_t{width} * 8;
  for (uint32_t y = 0; y < height; ++y) png_write_row(png, rows.data() + y * stride);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  if (Status written = write(path, bytes); !written) return os_error(path, written.error().message);
  return {};
}

}  // namespace

Status write_splat_images(std::shared_ptr<const SplatWeights> weights,
                          std::span<const std::filesystem::path> paths, const ImageFileWrite& write) {
  if (!weights || weights->width == 0 || weights->height == 0 ||
      weights->weights.size() != size_t{weights->width} * weights->height * 8)
    return fail("the splat weights hold no image: 8 weights per texel are needed");
  std::vector<Status> written(paths.size());
  global_pool().parallel_for(paths.size(), 1, [&](size_t begin, size_t end) {
    for (size_t k = begin; k < end; ++k)
      written[k] = write_png(paths[k], weights->width, weights->height, splat_file_samples(*weights, k), write);
  });
  for (Status& s : written)
    if (!s) return s;
  return {};
}

Status write_splat_images(std::shared_ptr<const SplatWeights> weights,
                          std::span<const std::filesystem::path> paths) {
  return write_splat_images(std::move(weights), paths, [](const std::filesystem::path& path, std::string_view bytes) {
    return write_file_atomic(path, bytes);
  });
}

}  // namespace hv::engine
