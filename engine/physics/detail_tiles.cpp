/*
 * Answers height and coverage queries on the whole detail grid from whichever tiles are loaded.
 * The DetailTiles methods each make a reader for a single call, while a caller with many nearby
 * points keeps one DetailReader across them. Table lookups all go through find, and tile_at and
 * sample also use the flag it leaves behind. A reader keeps a raw pointer into a tile, so the set
 * must outlive it and its table must stay unchanged while the reader is in use.
 */
#include "engine/physics/detail_tiles.h"

#include <algorithm>
#include <cmath>

namespace hv::engine {

std::optional<float> DetailTiles::sample_index(uint64_t i, uint64_t j) const {
  return DetailReader(this).sample_index(i, j);
}

bool DetailTiles::tile_at(float x, float z) const { return DetailReader(this).tile_at(x, z); }

std::optional<float> DetailTiles::sample(float x, float z) const { return DetailReader(this).sample(x, z); }

const HeightGrid* DetailReader::find(uint64_t key) {
  // A repeated key is answered without touching the table, even when the last answer was null.
  if (key == last_key_) return last_;
  const auto found = tiles_->loaded.find(key);
  last_key_ = key;
  last_listed_ = found != tiles_->loaded.end();
  // Null can mean a key that is not in the table or a listed tile without heights; last_listed_
  // tells the two apart.
  last_ = last_listed_ && found->second ? found->second->grid.get() : nullptr;
  return last_;
}

std::optional<float> DetailReader::sample_index(uint64_t i, uint64_t j) {
  const DetailTiles& t = *tiles_;
  if (t.tile_step == 0 || t.tiles_per_side == 0 || i >= t.samples || j >= t.samples) return std::nullopt;
  // A sample on an edge that two tiles share is read from whichever of them
  // is loaded.
  const uint64_t tx = std::min(i / t.tile_step, t.tiles_per_side - 1);
  // The clamp keeps the far edge in the last tile. With 9 samples, step 4, side 5 and 2 tiles per
  // side, sample 8 gives 8 / 4 = 2, clamped to tile 1, local index 4.
  const uint64_t tz = std::min(j / t.tile_step, t.tiles_per_side - 1);
  // Counts down from tz to tz - 1, stopping at 0 without the unsigned index wrapping inside the
  // body. With step 4 and side 5, sample 4 is tried as local 0 of tile 1, then as local 4 of tile
  // 0.
  for (uint64_t bz = tz + 1; bz-- > (tz > 0 ? tz - 1 : 0);) {
    for (uint64_t bx = tx + 1; bx-- > (tx > 0 ? tx - 1 : 0);) {
      const uint64_t li = i - bx * t.tile_step, lj = j - bz * t.tile_step;
      if (li >= t.tile_side || lj >= t.tile_side) continue;
      const HeightGrid* grid = find(bz * t.tiles_per_side + bx);
      if (!grid) continue;
      const std::vector<float>& h = grid->heights;
      if (lj * t.tile_side + li < h.size()) return h[lj * t.tile_side + li];
    }
  }
  return std::nullopt;
}

bool DetailReader::tile_at(float x, float z) {
  const DetailTiles& t = *tiles_;
  if (t.samples < 2 || t.tile_step == 0 || t.tiles_per_side == 0 || t.loaded.empty()) return false;
  const float last = static_cast<float>(t.samples - 1);
  const float fx = (x + last * t.spacing / 2) / t.spacing, fz = (z + last * t.spacing / 2) / t.spacing;
  // Written as a negated test so that a NaN coordinate fails too, before the casts to unsigned
  // below.
  if (!(fx >= 0 && fx <= last && fz >= 0 && fz <= last)) return false;
  const uint64_t tx = std::min(static_cast<uint64_t>(fx) / t.tile_step, t.tiles_per_side - 1);
  const uint64_t tz = std::min(static_cast<uint64_t>(fz) / t.tile_step, t.tiles_per_side - 1);
  const uint64_t key = tz * t.tiles_per_side + tx;
  if (key != last_key_) (void)find(key);
  // True for a listed tile even if it has no heights, so a true answer does not promise that
  // sample finds any.
  return last_listed_;
}

std::optional<float> DetailReader::sample(float x, float z) {
  const DetailTiles& t = *tiles_;
  if (t.samples < 2) return std::nullopt;
  const float last = static_cast<float>(t.samples - 1);
  const float o = -t.spacing * last / 2;
  const float gx = (x - o) / t.spacing, gz = (z - o) / t.spacing;
  if (!(gx >= 0 && gx <= last && gz >= 0 && gz <= last)) return std::nullopt;
  // Stopping at samples - 2 leaves a right-hand neighbour for every cell. With 9 samples, gx = 8
  // gives i = 7 and fx = 1, which puts all the weight on sample 8.
  const uint64_t i = std::min(static_cast<uint64_t>(gx), t.samples - 2);
  const uint64_t j = std::min(static_cast<uint64_t>(gz), t.samples - 2);
  const float fx = gx - static_cast<float>(i), fz = gz - static_cast<float>(j);
  auto blend = [&](float h00, float h10, float h01, float h11) {
    const float near = h00 + (h10 - h00) * fx, far = h01 + (h11 - h01) * fx;
    return near + (far - near) * fz;
  };
  // The tile that holds sample (i, j) holds the whole cell when it is
  // loaded: one lookup instead of one for each corner.
  if (t.tile_step != 0 && t.tiles_per_side != 0) {
    const uint64_t tx = std::min(i / t.tile_step, t.tiles_per_side - 1);
    const uint64_t tz = std::min(j / t.tile_step, t.tiles_per_side - 1);
    const uint64_t li = i - tx * t.tile_step, lj = j - tz * t.tile_step;
    if (li + 1 < t.tile_side && lj + 1 < t.tile_side) {
      const uint64_t key = tz * t.tiles_per_side + tx;
      if (const HeightGrid* grid = find(key)) {
        const std::vector<float>& h = grid->heights;
        const uint64_t at = lj * t.tile_side + li;
        if (at + t.tile_side + 1 < h.size()) return blend(h[at], h[at + 1], h[at + t.tile_side], h[at + t.tile_side + 1]);
      }
      // A cell away from the tile's shared edges has no other tile to come
      // from: most of a streamed land is not loaded, and asking each corner
      // of every neighbour would cost sixteen lookups.
      const uint64_t overlap = t.tile_side > t.tile_step ? t.tile_side - t.tile_step : 0;
      // With step 4 and side 5 the overlap is 1, so local cells 1 and 2 stop here, while 0 and 3
      // touch shared samples and go on to the corner reads.
      if (!last_listed_ && li >= overlap && li + 1 < t.tile_step && lj >= overlap && lj + 1 < t.tile_step)
        return std::nullopt;
    }
  }
  // Each corner may come from a different tile; one missing corner leaves the whole cell without a
  // height.
  const std::optional<float> h00 = sample_index(i, j), h10 = sample_index(i + 1, j);
  const std::optional<float> h01 = sample_index(i, j + 1), h11 = sample_index(i + 1, j + 1);
  if (!h00 || !h10 || !h01 || !h11) return std::nullopt;
  return blend(*h00, *h10, *h01, *h11);
}

}  // namespace hv::engine
