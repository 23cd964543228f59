#include "play/branding/png_codec.h"

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "asset/load/png_rgba.h"

namespace hv::play {
namespace {

// libpng reports errors by longjmp: the function that calls it keeps only
// plain values on its stack, and the message lands here.
struct IoState {
  std::string* output = nullptr;
  char message[256] = {};
};

void on_error(png_structp png, png_const_charp text) {
  auto* s = static_cast<IoState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", text ? text : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void write_bytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<IoState*>(png_get_io_ptr(png))->output->append(reinterpret_cast<const char*>(data), n);
}

void no_flush(png_structp) {}

bool write_image(png_structp png, png_infop info, png_uint_32 width, png_uint_32 height, int color_type,
                 png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_write_fn(png, png_get_error_ptr(png), write_bytes, no_flush);
  png_set_IHDR(png, info, width, height, 8, color_type, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  return true;
}

std::atomic<std::uint64_t> next_image_number{1};

}  // namespace

std::expected<RgbaImage, PngError> decode_png_rgba(std::string_view bytes, std::uint64_t max_pixel_bytes) {
  auto decoded = asset::decode_png_rgba8(bytes, max_pixel_bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  RgbaImage image;
  image.width = decoded->width;
  image.height = decoded->height;
  image.pixels.assign(decoded->pixels.begin(), decoded->pixels.end());
  image.number = next_image_number.fetch_add(1, std::memory_order_relaxed);
  return image;
}

Result<RgbaImage> read_png_image(std::string_view bytes) {
  auto image = decode_png_rgba(bytes, kMaxPngPixelBytes);
  if (!image) return fail(image.error().message);
  return std::move(*image);
}

namespace {

Result<std::string> encode_png(std::string_view pixels, std::uint32_t width, std::uint32_t height, int channels) {
  if (pixels.size() != std::uint64_t{width} * height * channels)
    return fail(std::to_string(width) + "x" + std::to_string(height) + " image with " + std::to_string(pixels.size()) +
                " bytes of pixels");
  std::string out;
  IoState state;
  state.output = &out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_write_struct(&png, &info);
    return fail("out of memory");
  }
  std::vector<png_bytep> rows(height);
  for (std::uint32_t y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(const_cast<char*>(pixels.data())) + std::size_t{y} * width * channels;
  bool ok = write_image(png, info, width, height, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                        rows.data());
  png_destroy_write_struct(&png, &info);
  if (!ok) return fail(state.message);
  return out;
}

}  // namespace

Result<std::string> encode_png_rgba(std::string_view pixels, std::uint32_t width, std::uint32_t height) {
  return encode_png(pixels, width, height, 4);
}

Result<std::string> encode_png_rgb(std::string_view pixels, std::uint32_t width, std::uint32_t height) {
  return encode_png(pixels, width, height, 3);
}

}  // namespace hv::play
