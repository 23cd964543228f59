#include "engine/assets/mip_levels.h"

#include <algorithm>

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

}  // namespace hv::engine
