#pragma once
// The full-resolution tiles of a streamed heightmap that are loaded, as the
// tile meshes and ground queries read them: samples of the whole detail
// grid, present only where a loaded tile holds them.

#include <cstdint>
#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/physics/heightfield.h"
#include "engine/physics/shape_cache.h"

namespace hv::engine {

// One loaded tile: its heights above base (a grid in the tile's own frame)
// and the collision shape made from them.
struct DetailTile {
  std::shared_ptr<const HeightGrid> grid;
  SharedShape collider;
};

struct DetailTiles {
  uint64_t samples = 0;         // per side of the whole detail grid
  float spacing = 1;            // metres between detail samples
  uint64_t tiles_per_side = 0;
  uint64_t tile_step = 0;       // samples from one tile to the next
  uint64_t tile_side = 0;       // samples across one tile
  float lowest = 0, highest = 0;  // the heights the tiles are taken to hold, above base
  // The loaded tiles, keyed tz * N + tx.
  std::unordered_map<uint64_t, std::shared_ptr<const DetailTile>> loaded;

  // The height at sample (i, j) of the whole grid, or none when no loaded
  // tile holds it; a sample on a shared edge may come from either tile.
  std::optional<float> sample_index(uint64_t i, uint64_t j) const;
  // Bilinear between the four samples around world (x, z); none unless all
  // four are loaded.
  std::optional<float> sample(float x, float z) const;
  // Whether a loaded tile covers world (x, z).
  bool tile_at(float x, float z) const;
};

// Reads of one set of detail tiles in a row, as a tile mesh or a ground
// normal makes them: the last tile looked up (or found missing) is kept, so
// neighbouring reads skip the table. The same answers as the set's own.
class DetailReader {
 public:
  explicit DetailReader(const DetailTiles* tiles) : tiles_(tiles) {}
  const DetailTiles* tiles() const { return tiles_; }
  std::optional<float> sample(float x, float z);
  bool tile_at(float x, float z);

 private:
  friend struct DetailTiles;
  // The loaded tile of key tz * N + tx with its heights, or null.
  const HeightGrid* find(uint64_t key);
  std::optional<float> sample_index(uint64_t i, uint64_t j);

  const DetailTiles* tiles_;
  uint64_t last_key_ = UINT64_MAX;
  const HeightGrid* last_ = nullptr;
  bool last_listed_ = false;  // the key is in the table, heights or not
};

}  // namespace hv::engine
