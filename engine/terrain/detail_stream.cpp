/*
 * Keeps the set of loaded full-resolution tiles in step with a moving point. A streaming pass
 * takes finished tiles from the channel, publishes a changed copy of the snapshot, then spawns
 * jobs for missing tiles; each job builds a tile with its collider and sends it back for a later
 * pass. The loading set links the two: a key enters before its job starts and leaves when its
 * result is taken in. Jobs see just the weak channel and the shared tile set, never the loader's
 * own sets.
 */
#include "engine/terrain/detail_stream.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

#include "engine/physics/heightfield.h"
#include "engine/terrain/heightmap_read.h"
#include "engine/terrain/heightmap_tiles.h"
#include "engine/terrain/terrain.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

using StreamKey = std::pair<uint64_t, uint64_t>;

// From the point to the nearest point of the tile's square, in x and z.
float tile_distance(const DetailTiles& d, uint64_t tx, uint64_t tz, float x, float z) {
  const WorldRect r = detail_tile_rect(d, tx, tz);
  // Each max is zero between the two edges, so a point inside the tile is at distance 0. With x0 =
  // 10, x1 = 20 and x = 25, dx is max(-15, 0, 5) = 5.
  const float dx = std::max({r.x0 - x, 0.0f, x - r.x1}), dz = std::max({r.z0 - z, 0.0f, z - r.z1});
  return std::sqrt(dx * dx + dz * dz);
}

}  // namespace

void build_detail_tile(const std::weak_ptr<Channel<DetailResult>>& results,
                       const std::shared_ptr<const HeightmapTileSet>& set, uint64_t tx, uint64_t tz) {
  const TileSetLayout& layout = set->layout;
  const std::string& name = set->names[tz * layout.tiles_per_side + tx];
  // A placeholder error, replaced on each path below, so a failed read, a wrong size and a failed
  // collider all still send back their key.
  DetailResult out{tx, tz, fail("")};
  Result<HeightmapGrid> read = read_heightmap(set->project, name, layout.height_scale);
  if (!read) {
    out.tile = std::unexpected(read.error());
  } else if (read->n != layout.tile_side) {
    out.tile = fail(name + ": " + std::to_string(read->n) + " pixels across, the other tiles are " +
                    std::to_string(layout.tile_side));
  } else {
    auto grid = std::make_shared<const HeightGrid>(HeightGrid{read->n, std::move(read->heights), layout.full_spacing});
    Result<SharedShape> shape = build_heightfield_collider(grid);
    if (shape)
      out.tile = std::make_shared<const DetailTile>(DetailTile{std::move(grid), std::move(*shape)});
    else
      out.tile = std::unexpected(shape.error());
  }
  // Locked only for the send, so a running job does not keep the channel alive.
  if (const std::shared_ptr<Channel<DetailResult>> to = results.lock()) (void)to->send(std::move(out));
}

std::shared_ptr<const DetailTiles> empty_detail_tiles(const HeightmapTileSet& set) {
  auto d = std::make_shared<DetailTiles>();
  d->samples = set.layout.full_side;
  d->spacing = set.layout.full_spacing;
  d->tiles_per_side = set.layout.tiles_per_side;
  d->tile_step = set.layout.tile_step;
  d->tile_side = set.layout.tile_side;
  d->lowest = set.layout.lowest;
  d->highest = set.layout.highest;
  return d;
}

WorldRect detail_tile_rect(const DetailTiles& d, uint64_t tx, uint64_t tz) {
  // The land is centred on the origin. With 1025 samples, spacing 1, a step of 256 and a side of
  // 257, origin is -512 and tile 1 runs from -256 to 0, where tile 2 begins.
  const float origin = -static_cast<float>(d.samples - 1) * d.spacing / 2;
  const float step = static_cast<float>(d.tile_step) * d.spacing;
  const float side = static_cast<float>(d.tile_side - 1) * d.spacing;
  const float x0 = origin + static_cast<float>(tx) * step, z0 = origin + static_cast<float>(tz) * step;
  return {x0, z0, x0 + side, z0 + side};
}

uint64_t detail_tile_cost(const DetailTiles& d) { return d.tile_side * d.tile_side * 9; }

// Results come in before requests go out, so the budget and the job limit count what has just
// arrived.
std::optional<WorldRect> stream_detail_tiles(Terrain& t, float x, float z) {
  DetailTileLoader& loader = t.detail;
  if (!loader.snapshot || !loader.results || !loader.tiles) return std::nullopt;
  const DetailTiles& now = *loader.snapshot;
  const uint64_t per_side = now.tiles_per_side;
  // Guards the arithmetic below: samples - 1 and per_side - 1 are unsigned, and tile_step and
  // per_side become divisors.
  if (now.samples < 2 || now.tile_step == 0 || per_side == 0) return std::nullopt;
  const float r = t.desc->stream_radius;
  // Tiles are requested up to r but dropped only past 1.25 r (400 and 500 for a radius of 400), so
  // small moves at the edge do not reload them.
  const float keep = 1.25f * r;

  std::vector<std::pair<StreamKey, std::shared_ptr<const DetailTile>>> kept;
  while (std::optional<DetailResult> result = loader.results->try_recv()) {
    const StreamKey key{result->tx, result->tz};
    // Done for failures and late tiles too: a key left here would block new requests and hold a
    // job slot.
    loader.loading.erase(key);
    if (!result->tile) {
      t.messages.push_back("terrain tile: " + result->tile.error().message);
      // Failed keys are filtered out of the candidates, so a broken file is not read again at each
      // pass.
      loader.failed.insert(key);
    } else if (tile_distance(now, key.first, key.second, x, z) <= keep) {
      kept.emplace_back(key, std::move(*result->tile));
    }
  }
  std::vector<uint64_t> far;
  // The index is tz * per_side + tx: with 4 tiles per side, 6 is column 2, row 1.
  for (const auto& [index, tile] : now.loaded)
    if (tile_distance(now, index % per_side, index / per_side, x, z) > keep) far.push_back(index);

  std::optional<WorldRect> changed;
  if (!far.empty() || !kept.empty()) {
    // Holders of the old set keep it as it was.
    auto next = std::make_shared<DetailTiles>(now);
    for (uint64_t index : far) {
      next->loaded.erase(index);
      merge_rect(changed, detail_tile_rect(now, index % per_side, index / per_side));
    }
    for (auto& [key, tile] : kept) {
      next->loaded[key.second * per_side + key.first] = std::move(tile);
      merge_rect(changed, detail_tile_rect(now, key.first, key.second));
    }
    loader.snapshot = std::move(next);
    ++loader.generation;
  }
  // From here on `now` may refer to a freed set, as the swap above can release its last holder.
  const DetailTiles& tiles = *loader.snapshot;

  // Candidates within the radius, nearest first; equal distances keep the
  // scan order (rows, then columns).
  const float origin = -static_cast<float>(tiles.samples - 1) * tiles.spacing / 2;
  const float step = static_cast<float>(tiles.tile_step) * tiles.spacing;
  // Columns or rows the radius touches, clamped to the land. With origin -512, step 256, c = 0 and
  // r = 300, the quotients 0.83 and 3.17 give 0 to 3.
  auto index_range = [&](float c) {
    const float lo = std::floor((c - r - origin) / step), hi = std::floor((c + r - origin) / step);
    const float last = static_cast<float>(per_side - 1);
    return std::pair{std::max(lo, 0.0f), std::min(hi, last)};
  };
  const auto [x_lo, x_hi] = index_range(x);
  const auto [z_lo, z_hi] = index_range(z);
  std::vector<std::pair<float, StreamKey>> candidates;
  // Off the land a range is empty, for example with hi = -1; testing as floats keeps a negative
  // from being cast to unsigned.
  if (x_lo <= x_hi && z_lo <= z_hi) {
    for (auto tz = static_cast<uint64_t>(z_lo); tz <= static_cast<uint64_t>(z_hi); ++tz)
      for (auto tx = static_cast<uint64_t>(x_lo); tx <= static_cast<uint64_t>(x_hi); ++tx) {
        const StreamKey key{tx, tz};
        const float d = tile_distance(tiles, tx, tz, x, z);
        if (d > r || tiles.loaded.contains(tz * per_side + tx) || loader.loading.contains(key) ||
            loader.failed.contains(key))
          continue;
        candidates.emplace_back(d, key);
      }
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  const uint64_t cost = detail_tile_cost(tiles);
  // Tiles in flight have their room reserved as if loaded.
  uint64_t used = (tiles.loaded.size() + loader.loading.size()) * cost;
  loader.skipped = 0;
  for (size_t i = 0; i < candidates.size(); ++i) {
    used += cost;
    // With a cost of 100, a budget of 350 and two tiles held, the first candidate reaches 300 and
    // starts; the second would reach 400, so it and all farther ones are skipped.
    if (used > loader.budget_bytes) {
      loader.skipped = static_cast<uint32_t>(candidates.size() - i);
      break;
    }
    // Not counted as skipped: these wait for a job slot, not for memory.
    if (loader.loading.size() >= loader.loading_jobs) break;
    const StreamKey key = candidates[i].second;
    loader.loading.insert(key);
    global_pool().spawn([to = std::weak_ptr(loader.results), set = loader.tiles, key] {
      build_detail_tile(to, set, key.first, key.second);
    });
  }

  loader.bytes = tiles.loaded.size() * cost;
  TerrainStatus& st = t.status;
  st.detail_tiles = static_cast<uint32_t>(tiles.loaded.size());
  st.detail_loading = static_cast<uint32_t>(loader.loading.size());
  st.detail_skipped = loader.skipped;
  st.detail_mb = static_cast<float>(static_cast<double>(loader.bytes) / 1048576.0);
  st.detail_budget_mb = static_cast<float>(static_cast<double>(loader.budget_bytes) / 1048576.0);
  if (changed) merge_rect(t.pending_rebuild, *changed);
  return changed;
}

}  // namespace hv::engine
