#include "play/branding/png_codec.h"

#include <png.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <vector>

namespace hv::play {
namespace {

// libpng reports errors by longjmp: the functions that call it keep only
// plain values on their stack, and the message lands here.
struct IoState {
  std::string_view input;
  std::size_t pos = 0;
  std::string* output = nullptr;
  char message[256] = {};
};

void on_error(png_structp png, png_const_charp text) {
  auto* s = static_cast<IoState*>(png_get_error_ptr(png));
  std::snprintf(s->message, sizeof s->message, "%s", text ? text : "PNG error");
  png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void read_bytes(png_structp png, png_bytep out, png_size_t n) {
  auto* s = static_cast<IoState*>(png_get_io_ptr(png));
  if (s->input.size() - s->pos < n) png_error(png, "the PNG data ends too early");
  std::memcpy(out, s->input.data() + s->pos, n);
  s->pos += n;
}

void write_bytes(png_structp png, png_bytep data, png_size_t n) {
  static_cast<IoState*>(png_get_io_ptr(png))->output->append(reinterpret_cast<const char*>(data), n);
}

void no_flush(png_structp) {}

// Reads the header and sets the transforms; false after an error.
bool read_header(png_structp png, png_infop info, png_uint_32* width, png_uint_32* height, png_size_t* row_bytes) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_read_fn(png, png_get_error_ptr(png), read_bytes);
  png_read_info(png, info);
  png_set_expand(png);
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  png_set_add_alpha(png, 0xFF, PNG_FILLER_AFTER);
  png_set_interlace_handling(png);
  png_read_update_info(png, info);
  *width = png_get_image_width(png, info);
  *height = png_get_image_height(png, info);
  *row_bytes = png_get_rowbytes(png, info);
  return true;
}

bool read_pixels(png_structp png, png_infop info, png_bytepp rows) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_image(png, rows);
  png_read_end(png, info);
  return true;
}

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
  if (bytes.size() < 8 || png_sig_cmp(reinterpret_cast<png_const_bytep>(bytes.data()), 0, 8) != 0)
    return std::unexpected(PngError{PngError::Stage::Header, "not a PNG file (wrong signature)"});
  IoState state;
  state.input = bytes;
  png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_error, on_warning);
  png_infop info = png ? png_create_info_struct(png) : nullptr;
  if (!png || !info) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unexpected(PngError{PngError::Stage::Header, "out of memory"});
  }
  png_uint_32 width = 0, height = 0;
  png_size_t row_bytes = 0;
  if (!read_header(png, info, &width, &height, &row_bytes)) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unexpected(PngError{PngError::Stage::Header, state.message});
  }
  const std::uint64_t pixel_bytes = std::uint64_t{width} * height * 4;
  if (pixel_bytes > max_pixel_bytes) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unexpected(PngError{PngError::Stage::TooLarge, std::to_string(width) + "x" + std::to_string(height) +
                                              " pixels need more than " + std::to_string(max_pixel_bytes >> 20) +
                                              " MiB to decode"});
  }
  if (row_bytes != std::size_t{width} * 4) {
    png_destroy_read_struct(&png, &info, nullptr);
    return std::unexpected(PngError{PngError::Stage::Pixels, std::to_string(width) + "x" + std::to_string(height) + " image with " +
                                               std::to_string(row_bytes * height) + " bytes of pixels"});
  }
  RgbaImage image;
  image.width = width;
  image.height = height;
  image.pixels.assign(pixel_bytes, '\0');
  std::vector<png_bytep> rows(height);
  for (png_uint_32 y = 0; y < height; ++y)
    rows[y] = reinterpret_cast<png_bytep>(image.pixels.data()) + std::size_t{y} * row_bytes;
  bool ok = read_pixels(png, info, rows.data());
  png_destroy_read_struct(&png, &info, nullptr);
  if (!ok) return std::unexpected(PngError{PngError::Stage::Pixels, state.message});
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
