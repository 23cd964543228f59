#include "engine/assets/mip_levels.h"

#include <algorithm>

#include "platform/os/memory_hint.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

void downsample_rows(const uint8_t* src, uint32_t width, uint32_t height, uint8_t* dst, uint32_t next_width,
                     const ChannelCodes& codes, size_t first_row, size_t end_row) {
  const SrgbTables& tables = srgb_tables();
  for (size_t y = first_row; y < end_row; ++y) {
    const size_t y0 = std::min<size_t>(2 * y, height - 1), y1 = std::min<size_t>(2 * y + 1, height - 1);
    for (size_t x = 0; x < next_width; ++x) {
      const size_t x0 = std::min<size_t>(2 * x, width - 1), x1 = std::min<size_t>(2 * x + 1, width - 1);
      const uint8_t* a = src + (y0 * width + x0) * 4;
      const uint8_t* b = src + (y0 * width + x1) * 4;
      const uint8_t* c = src + (y1 * width + x0) * 4;
      const uint8_t* d = src + (y1 * width + x1) * 4;
      uint8_t* out = dst + (y * next_width + x) * 4;
      for (size_t ch = 0; ch < 4; ++ch) {
        const bool srgb = codes[ch];
        const float sum = decode_channel(a[ch], srgb, tables) + decode_channel(b[ch], srgb, tables) +
                          decode_channel(c[ch], srgb, tables) + decode_channel(d[ch], srgb, tables);
        out[ch] = encode_channel(sum * 0.25f, srgb, tables);
      }
    }
  }
}

}  // namespace

void downsample_level(std::span<const uint8_t> source, uint32_t width, uint32_t height,
                      std::span<uint8_t> destination, uint32_t next_width, uint32_t next_height,
                      ChannelCodes codes, WorkerPool* pool) {
  const uint8_t* src = source.data();
  uint8_t* dst = destination.data();
  if (!pool) {
    downsample_rows(src, width, height, dst, next_width, codes, 0, next_height);
    return;
  }
  pool->parallel_for(next_height, 1, [&](size_t begin, size_t end) {
    downsample_rows(src, width, height, dst, next_width, codes, begin, end);
  });
}

Result<MipChain> build_mip_chain(const TextureImage& texture, WorkerPool* pool) {
  const RgbaImage& image = texture.image;
  if (Status ok = validate_texture_pixels(image); !ok) return std::unexpected(ok.error());

  MipChain out;
  // The level table first, so that the packed chain is one allocation.
  uint64_t total = 0;
  for (uint32_t w = image.width, h = image.height;; w = next_mip_side(w), h = next_mip_side(h)) {
    out.levels.push_back({w, h, total});
    total += uint64_t{w} * h * 4;
    if (w == 1 && h == 1) break;
  }
  // Level 0 copied in, the rest zeroed: one allocation, each byte written
  // once before the levels fill it.
  out.bytes.reserve(total);
  prefer_large_pages(out.bytes.data(), total);
  out.bytes.assign(image.pixels.begin(), image.pixels.end());
  out.bytes.resize(total, 0);
  const ChannelCodes codes = channel_codes(texture.color);
  for (size_t i = 1; i < out.levels.size(); ++i) {
    const MipLevel& from = out.levels[i - 1];
    const MipLevel& to = out.levels[i];
    const std::span<const uint8_t> source(out.bytes.data() + from.offset, size_t{from.width} * from.height * 4);
    const std::span<uint8_t> destination(out.bytes.data() + to.offset, size_t{to.width} * to.height * 4);
    downsample_level(source, from.width, from.height, destination, to.width, to.height, codes, pool);
  }
  return out;
}

}  // namespace hv::engine
