#include "engine/assets/texture_prep.h"

#include <algorithm>

#include "engine/assets/mip_levels.h"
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
  Result<MipChain> chain = build_mip_chain(texture, pool);
  if (!chain) return std::unexpected(std::move(chain.error()));
  PreparedTexture out;
  out.bytes = std::move(chain->bytes);
  out.levels = std::move(chain->levels);
  out.width = texture.image.width;
  out.height = texture.image.height;
  out.color = texture.color;
  out.albedo_grid = make_albedo_grid(texture.image, texture.color, pool);
  return out;
}

}  // namespace hv::engine
