#pragma once
// The heights of a terrain that names a heightmap: one image, or a square
// grid of tile images named with {x} and {y}. Tiles that together fit the
// scene's overview are stitched into one grid; larger maps keep a
// down-sampled overview as the land and hand the tile list on, so that the
// full-resolution tiles can be streamed in near the camera.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/physics/heightfield.h"
#include "engine/terrain/heightmap_read.h"
#include "platform/core/result.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

struct TileSetLayout {
  uint64_t tiles_per_side = 0;  // N
  uint64_t tile_side = 0;       // s, samples across one tile
  uint64_t tile_step = 0;       // t = s with its lowest bit cleared
  uint64_t full_side = 0;       // F = t N + (s mod 2)
  float lowest = 0;
  float highest = 0;
  float full_spacing = 0;  // size / (F - 1)
  float height_scale = 0;  // the height the tiles were read with
};

// Tile (x, y) is names[y N + x]: the expanded names, read below `project`
// through the project path check like every other project file.
struct HeightmapTileSet {
  std::filesystem::path project;
  std::vector<std::string> names;
  TileSetLayout layout;
};

struct HeightmapLand {
  HeightGrid grid;
  std::optional<HeightmapTileSet> tiles;  // only when the tiles stream
  std::string water_note;                 // a single file's note of the water dug into it
};

// Every {x} replaced by x and every {y} by y, in plain decimal.
std::string expand_tile_name(std::string_view name, uint64_t x, uint64_t y);

// "tile <name> is <side> pixels across, tile <first> is <first side>"
std::string tile_size_message(std::string_view name, uint64_t side, std::string_view first, uint64_t first_side);

// Reads the tiles at once on the pool, results in the order of `names`;
// the first failure recorded is returned and the reads not yet begun are
// skipped.
Result<std::vector<HeightmapGrid>> read_tile_batch(const std::filesystem::path& project,
                                                   std::span<const std::string> names, float height,
                                                   WorkerPool& pool);

// The source sample of each overview sample for a map of `cells` cells a
// side and an overview of at most `overview` samples a side: every d-th
// sample when a divisor d of the cells lies in [k0, 2 k0), k0 =
// ceil(cells / (overview - 1)); else `overview` samples, each the nearest.
std::vector<uint64_t> overview_index_map(uint64_t cells, uint64_t overview);

// Tiles of `side` samples read together: bounded by 1 GiB of samples and by
// the worker count, at least 1.
uint64_t tile_batch_size(uint64_t side, uint64_t workers);

// The land of `heightmap` (a file, or a tile pattern) `size` metres across.
Result<HeightmapLand> heights_from_heightmap(const std::filesystem::path& project, std::string_view heightmap,
                                             float size, float height, uint64_t overview, WorkerPool& pool);

}  // namespace hv::engine
