#include "engine/assets/texture_prep.h"

#include <algorithm>

#include "engine/assets/mip_levels.h"
#include "platform/os/memory_hint.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

constexpr uint32_t kAlbedoGridSide = 32;

// Each grid row is one work item: the image rows that fall into it are
// summed by one thread in order, so the sums do not depend on the split.
std::shared_ptr<const AlbedoGrid> make_albedo_grid(const RgbaImage& image, bool color, WorkerPool* pool) {
  auto grid = std::make_shared<AlbedoGrid>();
  const uint32_t gw = std::max(1u, std::min(image.width, kAlbedoGridSide));
  const uint32_t gh = std::max(1u, std::min(image.height, kAlbedoGridSide));
  grid->width = gw;
  grid->height = gh;
  grid->cells.assign(size_t{gw} * gh, {1, 1, 1});
  const SrgbTables& tables = srgb_tables();
  auto fill_rows = [&](size_t first_row, size_t end_row) {
    std::vector<std::array<double, 3>> sums(gw);
    std::vector<uint32_t> counts(gw);
    for (size_t row = first_row; row < end_row; ++row) {
      std::fill(sums.begin(), sums.end(), std::array<double, 3>{0, 0, 0});
      std::fill(counts.begin(), counts.end(), 0u);
      // The image rows y with y * gh / height == row.
      const uint64_t y_begin = (uint64_t{row} * image.height + gh - 1) / gh;
      const uint64_t y_end = std::min<uint64_t>(image.height, ((uint64_t{row} + 1) * image.height + gh - 1) / gh);
      for (uint64_t y = y_begin; y < y_end; ++y) {
        const uint8_t* texel = &image.pixels[y * image.width * 4];
        for (uint32_t x = 0; x < image.width; ++x, texel += 4) {
          const size_t cell = uint64_t{x} * gw / image.width;
          for (size_t c = 0; c < 3; ++c) sums[cell][c] += decode_channel(texel[c], color, tables);
          ++counts[cell];
        }
      }
      for (uint32_t cell = 0; cell < gw; ++cell) {
        if (counts[cell] == 0) continue;
        for (size_t c = 0; c < 3; ++c)
          grid->cells[row * gw + cell][c] = static_cast<float>(sums[cell][c] / counts[cell]);
      }
    }
  };
  if (pool)
    pool->parallel_for(gh, 1, fill_rows);
  else
    fill_rows(0, gh);
  return grid;
}

}  // namespace

Result<PreparedTexture> prepare_texture(const TextureImage& texture, WorkerPool* pool) {
  const RgbaImage& image = texture.image;
  if (Status ok = validate_texture_pixels(image); !ok) return std::unexpected(ok.error());

  PreparedTexture out;
  out.width = image.width;
  out.height = image.height;
  out.color = texture.color;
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
  out.albedo_grid = make_albedo_grid(image, texture.color, pool);
  return out;
}

}  // namespace hv::engine
