/*
 * Wraps the asset library's PNG reader and writer for the icon code, copying decoded pixels into
 * an RgbaImage and giving each one a number unique within the process.
 */
#include "play/branding/png_codec.h"

#include <atomic>
#include <utility>
#include <vector>

#include "asset/load/png_rgba.h"
#include "asset/load/png_write.h"

namespace hv::play {
namespace {

std::atomic<std::uint64_t> next_image_number{1};

}  // namespace

std::expected<RgbaImage, PngError> decode_png_rgba(std::string_view bytes, std::uint64_t max_pixel_bytes) {
  auto decoded = asset::decode_png_rgba8(bytes, max_pixel_bytes);
  if (!decoded) return std::unexpected(std::move(decoded.error()));
  RgbaImage image;
  image.width = decoded->width;
  image.height = decoded->height;
  image.pixels.assign(decoded->pixels.begin(), decoded->pixels.end());
  // Relaxed order is enough: the atomic add alone keeps numbers distinct across threads, and no
  // other data is published through it.
  image.number = next_image_number.fetch_add(1, std::memory_order_relaxed);
  return image;
}

// Keeps only the message of a PngError; callers that need the stage use decode_png_rgba.
Result<RgbaImage> read_png_image(std::string_view bytes) {
  auto image = decode_png_rgba(bytes, kMaxPngPixelBytes);
  if (!image) return fail(image.error().message);
  return std::move(*image);
}

Result<std::string> encode_png_rgba(std::string_view pixels, std::uint32_t width, std::uint32_t height) {
  // The last argument is the bytes per pixel, so pixels must hold width * height * 4 bytes.
  return asset::encode_png(pixels, width, height, 4);
}

Result<std::string> encode_png_rgb(std::string_view pixels, std::uint32_t width, std::uint32_t height) {
  return asset::encode_png(pixels, width, height, 3);
}

}  // namespace hv::play
