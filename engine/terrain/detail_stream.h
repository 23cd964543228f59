#pragma once
// Streaming the full-resolution tiles of a heightmap around the camera:
// each tile is read and given its collider by a job on the worker pool, and
// the simulation thread takes the results in, drops tiles that fell far
// behind and asks for the nearest missing ones within a memory budget and a
// limit of jobs in flight.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "engine/physics/detail_tiles.h"
#include "engine/terrain/terrain_rect.h"
#include "platform/core/result.h"
#include "platform/threads/channel.h"

namespace hv::engine {

struct HeightmapTileSet;
struct Terrain;

// What one tile job sends back: its key and the tile, or why it failed.
struct DetailResult {
  uint64_t tx = 0, tz = 0;
  Result<std::shared_ptr<const DetailTile>> tile;
};

// One tile read and made ready on a worker thread; a loader that is gone by
// then takes nothing and nobody hears of it.
void build_detail_tile(const std::weak_ptr<Channel<DetailResult>>& results,
                       const std::shared_ptr<const HeightmapTileSet>& set, uint64_t tx, uint64_t tz);

// The empty set of loaded tiles of a tile set, ready for streaming.
std::shared_ptr<const DetailTiles> empty_detail_tiles(const HeightmapTileSet& set);

// Tile (tx, tz)'s square in world metres.
WorldRect detail_tile_rect(const DetailTiles& tiles, uint64_t tx, uint64_t tz);

// Estimated bytes of one loaded tile.
uint64_t detail_tile_cost(const DetailTiles& tiles);

// One pass around the camera at (x, z) with the description's streaming
// radius; the area whose tiles changed joins the tiles' rebuild area and is
// returned, for the copies standing on it.
std::optional<WorldRect> stream_detail_tiles(Terrain& terrain, float x, float z);

}  // namespace hv::engine
