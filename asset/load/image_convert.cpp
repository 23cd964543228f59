/*
 * Turns a decoded image of any listed layout into 8-bit RGBA. Pixels already in that form are
 * handed over; the rest go through one loop that reads channels by the count and width that `info`
 * gives for the layout. The output has four bytes for each pixel of width times height, however
 * many bytes came in.
 */
#include <cmath>
#include <cstring>

#include "asset/load/images.h"
#include "platform/os/memory_hint.h"

namespace hv::asset {

namespace {

std::uint8_t from_float(float f) {
  // NaN is settled before the cast, as converting it to an integer is undefined. For other values,
  // 0.5 gives 127.5 + 0.5 = 128, and 1 gives 255.5, cut to 255.
  if (std::isnan(f)) return 0;
  f = std::fmin(std::fmax(f, 0.0f), 1.0f);
  return static_cast<std::uint8_t>(f * 255.0f + 0.5f);
}

struct LayoutInfo {
  int channels;       // stored channels: 1 grey, 2 grey and alpha, 3 RGB, 4 RGBA
  int channel_bytes;  // 1, 2 (little-endian) or 4 (float)
};

LayoutInfo info(PixelLayout l) {
  switch (l) {
    case PixelLayout::Grey8: return {1, 1};
    case PixelLayout::GreyAlpha8: return {2, 1};
    case PixelLayout::Rgb8: return {3, 1};
    case PixelLayout::Rgba8: return {4, 1};
    case PixelLayout::Grey16: return {1, 2};
    case PixelLayout::GreyAlpha16: return {2, 2};
    case PixelLayout::Rgb16: return {3, 2};
    case PixelLayout::Rgba16: return {4, 2};
    case PixelLayout::RgbF32: return {3, 4};
    case PixelLayout::RgbaF32: return {4, 4};
  }
  return {4, 1};
}

}  // namespace

ImportedImage convert_to_rgba8(DecodedImage image) {
  ImportedImage out;
  out.width = image.width;
  out.height = image.height;
  // Widened before the multiplication, so the product is not formed in 32 bits.
  const std::size_t pixels = std::size_t(image.width) * image.height;
  // What the decoders already gave as RGBA8 is taken as it is, not copied.
  if (image.layout == PixelLayout::Rgba8 && image.bytes.size() == pixels * 4) {
    out.pixels = std::move(image.bytes);
    return out;
  }
  out.pixels.reserve(pixels * 4);
  // The hint comes between reserve and resize: the memory exists by then, but resize has not yet
  // written its zeros and so touched the pages.
  prefer_large_pages(out.pixels.data(), pixels * 4);
  out.pixels.resize(pixels * 4);
  const LayoutInfo li = info(image.layout);
  const std::size_t stride = std::size_t(li.channels) * li.channel_bytes;
  // A short pixel list (never from the decoders) leaves the rest black.
  const std::size_t available = li.channels ? image.bytes.size() / stride : 0;
  // Only whole pixels count: 10 bytes of Rgb8 hold 3, so in a 4-pixel image the last one keeps the
  // zeros from resize, alpha included.
  const std::size_t n = std::min(pixels, available);
  auto channel = [&](const std::uint8_t* px, int c) -> std::uint8_t {
    const std::uint8_t* at = px + std::size_t(c) * li.channel_bytes;
    switch (li.channel_bytes) {
      case 1: return at[0];
      case 2: return at[1];  // the high byte of a little-endian value
      default: {
        float f;
        // Copied out because the pixel bytes are not float objects and may not be read through a
        // float pointer.
        std::memcpy(&f, at, 4);
        return from_float(f);
      }
    }
  };
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint8_t* px = image.bytes.data() + i * stride;
    std::uint8_t* o = out.pixels.data() + i * 4;
    if (li.channels <= 2) {
      o[0] = o[1] = o[2] = channel(px, 0);
      o[3] = li.channels == 2 ? channel(px, 1) : 255;
    } else {
      o[0] = channel(px, 0);
      o[1] = channel(px, 1);
      o[2] = channel(px, 2);
      o[3] = li.channels == 4 ? channel(px, 3) : 255;
    }
  }
  return out;
}

}  // namespace hv::asset
