/*
 * Brings the terrain in line with a newly applied scene in two steps. reset_terrain_runtime comes
 * first, because it stores the project folder that apply_terrain_block then uses for its checks
 * and for a new build. The second step compares the block's shape key with those of the built land
 * and the running build, and drops and rebuilds only when neither can serve.
 */
#include "engine/terrain/terrain_apply.h"

#include <algorithm>
#include <utility>

#include "engine/terrain/terrain_checks.h"
#include "engine/terrain/shape_key.h"
#include "engine/terrain/terrain_edit.h"

namespace hv::engine {
namespace {

// Clears `building` even when no build is held, so pending() cannot keep the world tick waiting.
void abandon_build(Terrain& t) {
  if (t.build) {
    // Closed, the channel refuses the job's result; one sent already goes.
    t.build->results->close();
    while (t.build->results->try_recv()) {
    }
  }
  t.build.reset();
  t.building = false;
}

void drop_built_land(Terrain& t) {
  t.status = {};
  t.built_key.clear();
  t.collider_built = false;
  // Tested before the heights are reset: only land that existed has tiles or scatter made from it
  // to be made again.
  if (t.heights) ++t.generation;
  t.heights.reset();
  t.collider.reset();
  t.water.reset();
  t.point_sets.clear();
  t.detail = {};
  t.splat.reset();
  t.streams_tiles = false;
  t.height_range.reset();
  t.pending_rebuild.reset();
  t.pending_cells.reset();
  // The sculpt and paint history belongs to the land that was built.
  t.undo.clear();
  t.edited = false;
  t.painted = false;
}

}  // namespace

void reset_terrain_runtime(Terrain& t, const std::optional<StreamingDesc>& streaming, std::filesystem::path project) {
  t.parked.clear();
  t.stream_timer = 0;
  t.ground_queue.clear();
  t.streaming_radius.reset();
  // A radius of 0.2 becomes 1; without a block the radius stays empty and distance streaming is
  // off.
  if (streaming) t.streaming_radius = std::max(streaming->radius, 1.0f);
  t.project = std::move(project);
  t.build_started = std::chrono::steady_clock::now();
  t.status.worst_stream = {};
  // The scene's entities are gone, the terrain's among them; the tiles'
  // meshes stay for the next tiles, the water's for the next water.
  for (const auto& [key, chunk] : t.chunks) t.free_mesh_slots.push_back(chunk.mesh);
  // Must follow the loop above, which reads the mesh slots from these entries.
  t.chunks.clear();
  t.owned_entities.clear();
  t.water_entity.reset();
  t.water_entities.clear();
  t.water_generation = 0;
  t.last_view.reset();
  t.chunks_pending = false;
  t.camera_placed = false;
  t.scatter_cells.clear();
  t.instanced_cells.clear();
  t.instanced_batches.clear();
  t.point_cells.clear();
  t.failed_layers.clear();
  t.reported_once.clear();
  t.scatter_cell.reset();
  t.points_cell.reset();
}

Status apply_terrain_block(Terrain& t, const std::optional<TerrainDesc>& block, bool keep_brush_work) {
  if (!block) {
    t.desc.reset();
    t.configured = false;
    abandon_build(t);
    drop_built_land(t);
    return {};
  }
  if (Status ok = check_terrain_block(*block, t.project); !ok) {
    t.desc.reset();
    t.configured = false;
    return ok;
  }
  std::string key = terrain_shape_key(*block);
  // The key comes from the block alone, so brush work has to be asked about separately.
  const bool keep_built = key == t.built_key && (keep_brush_work || (!t.edited && !t.painted));
  const bool build_goes_on = t.build && t.build->key == key;
  if (!keep_built && !build_goes_on) {
    drop_built_land(t);
    abandon_build(t);
    t.build = TerrainBuilder::start(*block, std::move(key), t.project);
    t.building = true;
  }
  t.desc = *block;
  t.configured = true;
  return {};
}

}  // namespace hv::engine
