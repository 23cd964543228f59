// Installing a finished terrain build on the simulation thread.

#include <algorithm>
#include <utility>

#include "engine/terrain/terrain.h"
#include "engine/terrain/terrain_edit.h"
#include "platform/os/system_info.h"
#include "platform/threads/pool.h"

namespace hv::engine {

// Takes the result apart by moving from it. On failure the previous heights, collider and key stay
// in place and the generation does not rise.
void Terrain::install_build(Terrain& t, std::string key, std::chrono::steady_clock::time_point started,
                            TerrainBuildResult result) {
  const auto span = std::chrono::steady_clock::now() - started;
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(span).count();
  // Nanoseconds to milliseconds by way of seconds: 1500000 gives 0.0015 s, so 1.5.
  t.build_ms = ns > 0 ? static_cast<float>(static_cast<double>(ns) / 1e9 * 1000) : 0;
  t.building = false;
  // Both flags are taken and cleared before the result is looked at, so a failed build uses them
  // up as well.
  const bool edited = std::exchange(t.edited_once_built, false), painted = std::exchange(t.painted_once_built, false);
  if (!result) {
    t.messages.push_back("terrain: " + result.error().message);
    return;
  }
  TerrainBuild& built = *result;
  // The one memory query the renderer's hardware report also makes.
  const std::optional<SystemMemory> memory = system_memory();
  // The heights, the range cache, the undo budget; the paint weights start over.
  install_terrain_heights(t, std::move(built.heightfield), memory);
  t.collider = std::move(built.collider);
  // Drops the previous build's tile state even when the new build has no tiles.
  t.detail = {};
  if (built.tiles) {
    t.detail.tiles = std::make_shared<const HeightmapTileSet>(std::move(*built.tiles));
    t.detail.budget_bytes = terrain_detail_budget(memory);
    // One to four jobs: a pool of 16 threads gives 4, and a count of 0 still gives 1.
    t.detail.loading_jobs = static_cast<uint32_t>(std::clamp(global_pool().threads(), 1, 4));
    t.detail.snapshot = empty_detail_tiles(*t.detail.tiles);
    t.detail.results = std::make_shared<Channel<DetailResult>>();
  }
  t.streams_tiles = t.detail.tiles != nullptr;
  // Must follow install_terrain_heights, which resets the weights and would discard these.
  if (built.splat) t.splat = std::make_shared<const SplatWeights>(std::move(*built.splat));
  t.water = std::make_shared<const WaterFeatures>(std::move(built.water));
  std::vector<std::shared_ptr<const PointsLayer>> sets;
  sets.reserve(built.points_layers.size());
  for (PointsLayer& layer : built.points_layers) sets.push_back(std::make_shared<const PointsLayer>(std::move(layer)));
  t.point_sets = std::move(sets);
  t.built_key = std::move(key);
  t.collider_built = true;
  // Merged with "or", so a mark already on the terrain is not lost.
  t.edited = t.edited || edited;
  t.painted = t.painted || painted;
  // Raised last, once all the parts are in place.
  ++t.generation;
}

}  // namespace hv::engine
