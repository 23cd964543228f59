/*
 * Turns a heightmap name into the heights of a terrain by one of three paths.
 * heights_from_heightmap reads a plain name directly; for a pattern it counts tiles along the
 * first row and column, checks that the whole square exists, and reads tile (0, 0) to learn the
 * common side. That side fixes the step and full size every later index depends on, so it must
 * come first. Both tiled paths then read through read_tile_batch on the worker pool and refuse a
 * tile of another side before copying from it. Names stay in row order throughout, so a position
 * in the list gives the tile's x and y.
 */
#include "engine/terrain/heightmap_tiles.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <limits>
#include <mutex>

#include "platform/fs/inside.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

constexpr uint64_t kTileBatchBytes = uint64_t{1} << 30;
constexpr uint64_t kMostTilesCounted = 256;

// Whether the tile file exists as a regular file; a refused name is the
// resolver's message.
Result<bool> tile_exists(const std::filesystem::path& project, const std::string& name) {
  // Resolving first means a refused name ends the whole load with an error, while a file system
  // error in the test below counts as an absent tile.
  Result<std::filesystem::path> path = project_path(project, name);
  if (!path) return std::unexpected(path.error());
  std::error_code ec;
  return std::filesystem::is_regular_file(*path, ec);
}

// Probes tiles (0, 0), (1, 0), ... or (0, 0), (0, 1), ... and stops at the first gap or at
// kMostTilesCounted. Only the first row or column is looked at; the caller tests the rest of the
// square.
Result<uint64_t> count_tiles(const std::filesystem::path& project, std::string_view pattern, bool across) {
  uint64_t found = 0;
  while (found < kMostTilesCounted) {
    const std::string name = across ? expand_tile_name(pattern, found, 0) : expand_tile_name(pattern, 0, found);
    Result<bool> exists = tile_exists(project, name);
    if (!exists) return std::unexpected(exists.error());
    if (!*exists) break;
    ++found;
  }
  return found;
}

// The copy loops index each tile as side * side samples, so this must pass before they run.
Status check_tile_sides(std::span<const HeightmapGrid> tiles, std::span<const std::string> names, uint64_t side,
                        const std::string& first) {
  for (size_t i = 0; i < tiles.size(); ++i)
    if (tiles[i].n != side) return fail(tile_size_message(names[i], tiles[i].n, first, side));
  return {};
}

Result<HeightmapLand> stitch_tiles(const std::filesystem::path& project, const std::vector<std::string>& names,
                                   HeightmapGrid first, uint64_t n_tiles, uint64_t s, uint64_t t, uint64_t full,
                                   float size, float height, WorkerPool& pool) {
  // Tile (0, 0) was already decoded to learn the side, so only the others are read; it goes back
  // in front so that tiles matches names.
  Result<std::vector<HeightmapGrid>> rest =
      read_tile_batch(project, std::span(names).subspan(1), height, pool);
  if (!rest) return std::unexpected(rest.error());
  std::vector<HeightmapGrid> tiles;
  tiles.reserve(names.size());
  tiles.push_back(std::move(first));
  for (HeightmapGrid& g : *rest) tiles.push_back(std::move(g));
  if (Status ok = check_tile_sides(tiles, names, s, names[0]); !ok) return std::unexpected(ok.error());
  HeightmapLand land;
  land.grid.samples = static_cast<uint32_t>(full);
  land.grid.heights.assign(full * full, 0.0f);
  for (uint64_t ty = 0; ty < n_tiles; ++ty) {
    for (uint64_t tx = 0; tx < n_tiles; ++tx) {
      const HeightmapGrid& tile = tiles[ty * n_tiles + tx];
      // With an odd side neighbours overlap by one row and column, and the later tile's samples
      // win. For s = 3, t = 2, two tiles a side and full = 5, tile (1, 1) starts at (2 + 0) * 5 +
      // 2 = 12, the centre of the grid.
      for (uint64_t r = 0; r < s; ++r)
        std::copy_n(tile.heights.begin() + static_cast<std::ptrdiff_t>(r * s), s,
                    land.grid.heights.begin() + static_cast<std::ptrdiff_t>((ty * t + r) * full + tx * t));
    }
  }
  land.grid.spacing = size / static_cast<float>(full - 1);
  return land;
}

// The overview indices whose source lies in [from, from + count).
std::pair<size_t, size_t> covered(const std::vector<uint64_t>& map, uint64_t from, uint64_t count) {
  const auto lo = std::lower_bound(map.begin(), map.end(), from);
  const auto hi = std::lower_bound(map.begin(), map.end(), from + count);
  return {static_cast<size_t>(lo - map.begin()), static_cast<size_t>(hi - map.begin())};
}

Result<HeightmapLand> stream_tiles(const std::filesystem::path& project, const std::vector<std::string>& names,
                                   uint64_t n_tiles, uint64_t s, uint64_t t, uint64_t full, float size, float height,
                                   uint64_t overview, WorkerPool& pool) {
  const uint64_t cells = full - 1;
  const std::vector<uint64_t> index = overview_index_map(cells, overview);
  const uint64_t m = index.size();
  HeightmapLand land;
  land.grid.samples = static_cast<uint32_t>(m);
  land.grid.heights.assign(m * m, 0.0f);
  // The range is taken over every full-resolution sample, not just those the overview keeps, so
  // peaks between overview samples still count.
  float lowest = std::numeric_limits<float>::infinity(), highest = -std::numeric_limits<float>::infinity();
  const uint64_t batch = tile_batch_size(s, static_cast<uint64_t>(std::max(pool.threads(), 1)));
  // Each batch is released before the next is read, which bounds the memory held however many
  // tiles there are.
  for (size_t start = 0; start < names.size(); start += batch) {
    const size_t count = std::min<size_t>(batch, names.size() - start);
    const std::span<const std::string> batch_names = std::span(names).subspan(start, count);
    Result<std::vector<HeightmapGrid>> tiles = read_tile_batch(project, batch_names, height, pool);
    if (!tiles) return std::unexpected(tiles.error());
    if (Status ok = check_tile_sides(*tiles, batch_names, s, names[0]); !ok) return std::unexpected(ok.error());
    for (size_t k = 0; k < count; ++k) {
      const uint64_t tx = (start + k) % n_tiles, ty = (start + k) / n_tiles;
      const HeightmapGrid& tile = (*tiles)[k];
      for (float v : tile.heights) {
        if (std::isnan(v)) continue;
        lowest = std::min(lowest, v);
        highest = std::max(highest, v);
      }
      const auto [r0, r1] = covered(index, ty * t, s);
      const auto [c0, c1] = covered(index, tx * t, s);
      // index[r] is a row of the whole map; taking off ty * t makes it a row of this tile, and
      // columns work alike.
      for (size_t r = r0; r < r1; ++r)
        for (size_t c = c0; c < c1; ++c)
          land.grid.heights[r * m + c] = tile.heights[(index[r] - ty * t) * s + (index[c] - tx * t)];
    }
  }
  // The index map runs from 0 to cells, so the m samples span the same size as the full map, only
  // with wider spacing.
  land.grid.spacing = size / static_cast<float>(m - 1);
  land.tiles = HeightmapTileSet{project, names,
                                TileSetLayout{n_tiles, s, t, full, lowest, highest,
                                              size / static_cast<float>(cells), height}};
  return land;
}

}  // namespace

std::string expand_tile_name(std::string_view name, uint64_t x, uint64_t y) {
  std::string out;
  // One pass from left to right: inserted digits are not scanned again, and other braces are
  // copied as they stand. "h_{x}_{y}.png" with 3 and 0 gives "h_3_0.png".
  for (size_t i = 0; i < name.size();) {
    if (name.substr(i, 3) == "{x}") {
      out += std::to_string(x);
      i += 3;
    } else if (name.substr(i, 3) == "{y}") {
      out += std::to_string(y);
      i += 3;
    } else {
      out += name[i++];
    }
  }
  return out;
}

std::string tile_size_message(std::string_view name, uint64_t side, std::string_view first, uint64_t first_side) {
  return "tile " + std::string(name) + " is " + std::to_string(side) + " pixels across, tile " + std::string(first) +
         " is " + std::to_string(first_side);
}

Result<std::vector<HeightmapGrid>> read_tile_batch(const std::filesystem::path& project,
                                                   std::span<const std::string> names, float height,
                                                   WorkerPool& pool) {
  std::vector<HeightmapGrid> tiles(names.size());
  std::mutex failure_lock;
  std::optional<Error> failure;
  std::atomic<bool> stop{false};
  pool.parallel_for(names.size(), 1, [&](size_t first, size_t end) {
    // The relaxed flag only saves work: a worker that sees it late reads one more tile, and the
    // result is still a failure.
    for (size_t i = first; i < end && !stop.load(std::memory_order_relaxed); ++i) {
      Result<HeightmapGrid> tile = read_heightmap(project, names[i], height);
      if (tile) {
        // Each index is written by one worker alone, so the slots need no lock; failure is shared
        // and does.
        tiles[i] = std::move(*tile);
        continue;
      }
      std::lock_guard lock(failure_lock);
      if (!failure) failure = tile.error();
      stop = true;
    }
  });
  if (failure) return std::unexpected(*failure);
  return tiles;
}

std::vector<uint64_t> overview_index_map(uint64_t cells, uint64_t overview) {
  // At least 2 keeps the divisor overview - 1 above zero.
  overview = std::max<uint64_t>(overview, 2);
  const uint64_t k0 = std::max<uint64_t>((cells + overview - 2) / (overview - 1), 1);
  std::vector<uint64_t> map;
  // A whole step keeps the samples evenly spaced. For 2048 cells and an overview of 1025, k0 =
  // 3071 / 1024 = 2, and d = 2 gives 1025 samples. Starting at k0 keeps the count within overview;
  // stopping below 2 * k0 keeps it from falling under about half.
  for (uint64_t d = k0; d < 2 * k0; ++d) {
    if (cells % d != 0) continue;
    map.resize(cells / d + 1);
    for (uint64_t i = 0; i < map.size(); ++i) map[i] = i * d;
    return map;
  }
  // No divisor fits, as with 2047 cells and an overview of 1025, where neither 2 nor 3 divides.
  // Steps then vary by rounding, but the first entry is still 0 and the last is cells.
  map.resize(overview);
  for (uint64_t i = 0; i < overview; ++i) {
    const double at = std::round(static_cast<double>(i) * static_cast<double>(cells) / static_cast<double>(overview - 1));
    map[i] = std::min(static_cast<uint64_t>(at), cells);
  }
  return map;
}

uint64_t tile_batch_size(uint64_t side, uint64_t workers) {
  const uint64_t bytes = side * side * 4;
  // A tile above the limit is read alone, and a side of 0 must not reach the division. At side
  // 4097 a tile takes 67141636 bytes, so at most 15 go together.
  if (bytes > kTileBatchBytes || bytes == 0) return 1;
  return std::max<uint64_t>(std::min(kTileBatchBytes / bytes, workers), 1);
}

Result<HeightmapLand> heights_from_heightmap(const std::filesystem::path& project, std::string_view heightmap,
                                             float size, float height, uint64_t overview, WorkerPool& pool) {
  const bool has_x = heightmap.find("{x}") != std::string_view::npos;
  const bool has_y = heightmap.find("{y}") != std::string_view::npos;
  if (!has_x && !has_y) {
    Result<HeightmapGrid> single = read_heightmap(project, heightmap, height);
    if (!single) return std::unexpected(single.error());
    HeightmapLand land;
    land.grid.samples = single->n;
    land.grid.heights = std::move(single->heights);
    land.grid.spacing = size / static_cast<float>(single->n - 1);
    land.water_note = std::move(single->water_note);
    return land;
  }
  if (!has_x || !has_y) return fail(std::string(heightmap) + ": a tiled heightmap needs both {x} and {y}");
  Result<uint64_t> across = count_tiles(project, heightmap, true);
  if (!across) return std::unexpected(across.error());
  Result<uint64_t> down = count_tiles(project, heightmap, false);
  if (!down) return std::unexpected(down.error());
  if (*across == 0) return fail("no tile " + expand_tile_name(heightmap, 0, 0));
  if (*across != *down)
    return fail(std::string(heightmap) + ": tiles must make a square grid, found " + std::to_string(*across) +
                " across and " + std::to_string(*down) + " down");
  const uint64_t n_tiles = *across;
  // The counts cover only the first row and column, so each tile is tested here, and a hole inside
  // the square is reported before any image is decoded.
  std::vector<std::string> names;
  names.reserve(n_tiles * n_tiles);
  for (uint64_t y = 0; y < n_tiles; ++y) {
    for (uint64_t x = 0; x < n_tiles; ++x) {
      std::string name = expand_tile_name(heightmap, x, y);
      Result<bool> exists = tile_exists(project, name);
      if (!exists) return std::unexpected(exists.error());
      if (!*exists) return fail("missing tile " + name);
      names.push_back(std::move(name));
    }
  }
  Result<HeightmapGrid> first = read_heightmap(project, names[0], height);
  if (!first) return std::unexpected(first.error());
  const uint64_t s = first->n;
  // An odd side means neighbours share their edge samples, so the step is one less than the side;
  // an even side means they merely abut. Four tiles of 513 give t = 512 and full = 2049, four of
  // 512 give full = 2048.
  const uint64_t t = s & ~uint64_t{1};
  const uint64_t full = t * n_tiles + (s % 2);
  if (full <= overview) return stitch_tiles(project, names, std::move(*first), n_tiles, s, t, full, size, height, pool);
  first = {};  // the streaming walk reads tile (0, 0) again with its batch
  return stream_tiles(project, names, n_tiles, s, t, full, size, height, overview, pool);
}

}  // namespace hv::engine
