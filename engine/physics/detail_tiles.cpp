#include "engine/physics/detail_tiles.h"

#include <algorithm>
#include <cmath>

namespace hv::engine {

std::optional<float> DetailTiles::sample_index(uint64_t i, uint64_t j) const {
  if (tile_step == 0 || tiles_per_side == 0 || i >= samples || j >= samples) return std::nullopt;
  // A sample on an edge that two tiles share is read from whichever of them
  // is loaded.
  const uint64_t tx = std::min(i / tile_step, tiles_per_side - 1), tz = std::min(j / tile_step, tiles_per_side - 1);
  for (uint64_t bz = tz + 1; bz-- > (tz > 0 ? tz - 1 : 0);) {
    for (uint64_t bx = tx + 1; bx-- > (tx > 0 ? tx - 1 : 0);) {
      const uint64_t li = i - bx * tile_step, lj = j - bz * tile_step;
      if (li >= tile_side || lj >= tile_side) continue;
      const auto found = loaded.find(bz * tiles_per_side + bx);
      if (found == loaded.end() || !found->second || !found->second->grid) continue;
      const std::vector<float>& h = found->second->grid->heights;
      if (lj * tile_side + li < h.size()) return h[lj * tile_side + li];
    }
  }
  return std::nullopt;
}

bool DetailTiles::tile_at(float x, float z) const {
  if (samples < 2 || tile_step == 0 || tiles_per_side == 0 || loaded.empty()) return false;
  const float last = static_cast<float>(samples - 1);
  const float fx = (x + last * spacing / 2) / spacing, fz = (z + last * spacing / 2) / spacing;
  if (!(fx >= 0 && fx <= last && fz >= 0 && fz <= last)) return false;
  const uint64_t tx = std::min(static_cast<uint64_t>(fx) / tile_step, tiles_per_side - 1);
  const uint64_t tz = std::min(static_cast<uint64_t>(fz) / tile_step, tiles_per_side - 1);
  return loaded.contains(tz * tiles_per_side + tx);
}

std::optional<float> DetailTiles::sample(float x, float z) const {
  if (samples < 2) return std::nullopt;
  const float last = static_cast<float>(samples - 1);
  const float o = -spacing * last / 2;
  const float gx = (x - o) / spacing, gz = (z - o) / spacing;
  if (!(gx >= 0 && gx <= last && gz >= 0 && gz <= last)) return std::nullopt;
  const uint64_t i = std::min(static_cast<uint64_t>(gx), samples - 2);
  const uint64_t j = std::min(static_cast<uint64_t>(gz), samples - 2);
  const float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(j);
  auto blend = [&](float h00, float h10, float h01, float h11) {
    const float near = h00 + (h10 - h00) * fx, far = h01 + (h11 - h01) * fx;
    return near + (far - near) * fz;
  };
  // The tile that holds sample (i, j) holds the whole cell when it is
  // loaded: one lookup instead of one for each corner.
  if (tile_step != 0 && tiles_per_side != 0) {
    const uint64_t tx = std::min(i / tile_step, tiles_per_side - 1), tz = std::min(j / tile_step, tiles_per_side - 1);
    const uint64_t li = i - tx * tile_step, lj = j - tz * tile_step;
    if (li + 1 < tile_side && lj + 1 < tile_side) {
      const auto found = loaded.find(tz * tiles_per_side + tx);
      if (found != loaded.end() && found->second && found->second->grid) {
        const std::vector<float>& h = found->second->grid->heights;
        const uint64_t at = lj * tile_side + li;
        if (at + tile_side + 1 < h.size()) return blend(h[at], h[at + 1], h[at + tile_side], h[at + tile_side + 1]);
      }
      // A cell away from the tile's shared edges has no other tile to come
      // from: most of a streamed land is not loaded, and asking each corner
      // of every neighbour would cost sixteen lookups.
      const uint64_t overlap = tile_side > tile_step ? tile_side - tile_step : 0;
      if (found == loaded.end() && li >= overlap && li + 1 < tile_step && lj >= overlap && lj + 1 < tile_step)
        return std::nullopt;
    }
  }
  const std::optional<float> h00 = sample_index(i, j), h10 = sample_index(i + 1, j);
  const std::optional<float> h01 = sample_index(i, j + 1), h11 = sample_index(i + 1, j + 1);
  if (!h00 || !h10 || !h01 || !h11) return std::nullopt;
  return blend(*h00, *h10, *h01, *h11);
}

}  // namespace hv::engine
