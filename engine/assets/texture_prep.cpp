#include "engine/assets/texture_prep.h"

#include <algorithm>

#include "engine/assets/mip_levels.h"

namespace hv::engine {
namespace {

constexpr uint32_t kAlbedoGridSide = 32;

std::shared_ptr<const AlbedoGrid> make_albedo_grid(const RgbaImage& image, bool color) {
  auto grid = std::make_shared<AlbedoGrid>();
  const uint32_t gw = std::max(1u, std::min(image.width, kAlbedoGridSide));
  const uint32_t gh = std::max(1u, std::min(image.height, kAlbedoGridSide));
  grid->width = gw;
  grid->height = gh;
  std::vector<std::array<double, 3>> sums(size_t{gw} * gh, {0, 0, 0});
  std::vector<uint32_t> counts(sums.size(), 0);
  for (uint32_t y = 0; y < image.height; ++y) {
    const size_t row = size_t{gw} * (uint64_t{y} * gh / image.height);
    for (uint32_t x = 0; x < image.width; ++x) {
      const size_t cell = row + uint64_t{x} * gw / image.width;
      const uint8_t* t = &image.pixels[(size_t{y} * image.width + x) * 4];
      for (size_t c = 0; c < 3; ++c) sums[cell][c] += decode_channel(t[c], color);
      ++counts[cell];
    }
  }
  grid->cells.resize(sums.size());
  for (size_t i = 0; i < sums.size(); ++i) {
    if (counts[i] == 0) {
      grid->cells[i] = {1, 1, 1};
      continue;
    }
    for (size_t c = 0; c < 3; ++c) grid->cells[i][c] = static_cast<float>(sums[i][c] / counts[i]);
  }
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
  out.bytes.assign(total, 0);
  std::copy(image.pixels.begin(), image.pixels.end(), out.bytes.begin());
  const ChannelCodes codes = channel_codes(texture.color);
  for (size_t i = 1; i < out.levels.size(); ++i) {
    const MipLevel& from = out.levels[i - 1];
    const MipLevel& to = out.levels[i];
    const std::span<const uint8_t> source(out.bytes.data() + from.offset, size_t{from.width} * from.height * 4);
    const std::span<uint8_t> destination(out.bytes.data() + to.offset, size_t{to.width} * to.height * 4);
    downsample_level(source, from.width, from.height, destination, to.width, to.height, codes, pool);
  }
  out.albedo_grid = make_albedo_grid(image, texture.color);
  return out;
}

}  // namespace hv::engine
