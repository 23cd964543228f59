#include "engine/terrain/terrain_apply.h"

#include <algorithm>
#include <utility>

#include "engine/terrain/terrain_checks.h"
#include "engine/terrain/change_key.h"
#include "engine/terrain/terrain_edit.h"

namespace hv::engine {
namespace {

void abandon_build(Terrain& t) {
  if (t.build) t.build->results->close();
  t.build.reset();
  t.building = false;
}

void drop_built_land(Terrain& t) {
  t.built_key.clear();
  t.collider_built = false;
  t.heights.reset();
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
  t.ground_queue.clear();
  t.streaming_radius.reset();
  if (streaming) t.streaming_radius = std::max(streaming->radius, 1.0f);
  t.project = std::move(project);
  t.reset_at = std::chrono::steady_clock::now();
}

Status apply_terrain_block(Terrain& t, const std::optional<TerrainDesc>& block) {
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
  std::string key = terrain_change_key(*block);
  const bool keep_built = key == t.built_key && !t.edited && !t.painted;
  const bool build_goes_on = t.build && t.build->key == key;
  if (!keep_built && !build_goes_on) {
    drop_built_land(t);
    abandon_build(t);
    t.build = start_terrain_build(t.builder, terrain_job_from_desc(*block, std::move(key), t.project));
    t.building = true;
  }
  t.desc = *block;
  t.configured = true;
  return {};
}

bool take_terrain_build(Terrain& t) {
  if (!t.build) return false;
  std::optional<TerrainBuilt> built = t.build->results->try_recv();
  if (!built) return false;
  t.built_key = std::move(built->key);
  if (built->heights) install_terrain_heights(t, std::move(built->heights), machine_memory_bytes());
  t.collider_built = true;
  t.build.reset();
  t.building = false;
  return true;
}

}  // namespace hv::engine
