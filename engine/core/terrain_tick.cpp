// The terrain's tick on the thread that owns the engine: the build driver,
// the terrain's messages and the physics world's ground.

#include "engine/core/terrain_tick.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <utility>

#include "engine/core/elapsed.h"
#include "engine/core/engine.h"
#include "engine/core/terrain_passes.h"
#include "engine/core/terrain_scatter.h"
#include "engine/physics/pose_math.h"
#include "engine/terrain/detail_stream.h"
#include "engine/terrain/ground.h"
#include "engine/terrain/terrain_physics.h"

namespace hv::engine {
namespace {

using Clock = std::chrono::steady_clock;

// The ground under a queued entity: the lowest of its centre and the corners
// of its mesh's footprint that lie on the land. Its y is read as a height
// above that ground. Outside the land it stays where it is.
void ground_entity(const Terrain& t, Engine& e, EntityId id) {
  EntityRecord* r = e.entities.get_mut(id);
  if (!r) return;
  const HeightGrid& grid = *t.heights;
  const float half = half_extent(grid);
  float ground = std::numeric_limits<float>::infinity();
  auto take = [&](float x, float z) {
    if (!(std::abs(x) <= half) || !(std::abs(z) <= half)) return;
    const float h = local_ground(t, grid, x, z);
    if (!std::isnan(h)) ground = std::min(ground, h);
  };
  if (!(std::abs(r->position.x) <= half) || !(std::abs(r->position.z) <= half)) return;
  take(r->position.x, r->position.z);
  if (r->mesh < e.mesh_shapes.size() && e.mesh_shapes[r->mesh] && !e.mesh_shapes[r->mesh]->positions.empty()) {
    const MeshShape& shape = *e.mesh_shapes[r->mesh];
    for (const float cx : {shape.bounds_min.x, shape.bounds_max.x})
      for (const float cz : {shape.bounds_min.z, shape.bounds_max.z}) {
        const Vec3 corner = r->position + rotate(r->rotation, Vec3{cx * r->scale.x, 0, cz * r->scale.z});
        take(corner.x, corner.z);
      }
  }
  if (std::isfinite(ground)) r->position.y += ground + t.desc->base;
}

// Takes the build's result when one has come, without waiting.
void take_build_result(Terrain& t) {
  if (!t.build) return;
  std::optional<TerrainBuildResult> result = t.build->results->try_recv();
  // A result sent just before the job's end closed the channel is still taken.
  if (!result && t.build->results->closed()) result = t.build->results->try_recv();
  if (result) {
    PendingTerrainBuild build = std::move(*t.build);
    t.build.reset();
    Terrain::install_build(t, std::move(build.key), build.started, std::move(*result));
  } else if (t.build->results->closed()) {
    t.build.reset();
    t.building = false;
    t.messages.push_back("terrain: builder stopped");
  }
}

// Heights that brushes changed, once they rest for a quarter second: the
// collider and everything made from the heights follow, the copies standing
// on them over the changed samples and one sample beyond on every side.
void follow_height_edits(Terrain& t, Engine& e) {
  if (!t.pending_cells) return;
  if (t.last_height_edit && Clock::now() - *t.last_height_edit < std::chrono::nanoseconds(250'000'000)) return;
  const CellRect cells = *std::exchange(t.pending_cells, std::nullopt);
  t.last_height_edit.reset();
  t.collider.reset();
  ++t.generation;
  const float origin = -half_extent(*t.heights);
  const float spacing = t.heights->spacing;
  auto at = [&](uint32_t i, float grow) { return origin + (static_cast<float>(i) + grow) * spacing; };
  refresh_terrain_cells(t, e, {at(cells.x0, -1), at(cells.z0, -1), at(cells.x1, 1), at(cells.z1, 1)});
}

void count_terrain_copies(Terrain& t) {
  TerrainStatus& st = t.status;
  st.tiles = static_cast<uint32_t>(t.chunks.size());
  size_t scattered = 0;
  for (const auto& [key, ids] : t.scatter_cells) scattered += ids.size();
  for (const auto& [key, ids] : t.point_cells) scattered += ids.size();
  st.scattered = static_cast<uint32_t>(scattered);
  st.instanced_cells = static_cast<uint32_t>(t.instanced_cells.size());
  size_t instanced = 0;
  for (const auto& [key, batch] : t.instanced_cells) instanced += batch->instances.size();
  st.instanced = static_cast<uint32_t>(instanced);
}

void place_camera_once(Terrain& t, Engine& e) {
  if (t.camera_placed) return;
  t.camera_placed = true;
  const HeightGrid& grid = *t.heights;
  const float half = half_extent(grid);
  Vec3& eye = e.camera.position;
  if (!(std::abs(eye.x) <= half) || !(std::abs(eye.z) <= half)) return;
  const float lowest = t.desc->base + sample_height(grid, eye.x, eye.z) + 1.7f;
  if (lowest > eye.y) eye.y = lowest;
}

}  // namespace

void drive_terrain_build(Terrain& t, Engine& e, StreamTiming& timing) {
  const Clock::time_point tick_start = Clock::now();
  const uint64_t generation = t.generation;
  take_build_result(t);
  // New land: every copy stands on heights that are gone.
  if (t.generation != generation) {
    constexpr float all = std::numeric_limits<float>::max();
    refresh_terrain_cells(t, e, {-all, -all, all, all});
  }
  t.status.building = t.build.has_value();
  t.status.build_ms = t.build_ms;
  if (t.desc && !t.heights && t.build) {
    t.status.ready = false;
    return;
  }
  if (t.desc && t.heights) {
    for (EntityId id : std::exchange(t.ground_queue, {})) ground_entity(t, e, id);
  }
  const Clock::time_point parking_start = Clock::now();
  if (!t.paused) run_parking_pass(t, e, e.seconds_per_tick);
  timing.entities_ms = ms_since(parking_start);
  if (!t.desc || !t.heights) {
    t.status.ready = false;
    return;
  }
  t.status.ready = true;
  const Vec3 camera = e.camera.position;
  const TerrainDesc& desc = *t.desc;
  if (const std::optional<WorldRect> changed = stream_detail_tiles(t, camera.x, camera.z))
    refresh_terrain_cells(t, e, *changed);
  invalidate_dirty_tiles(t, e);
  follow_height_edits(t, e);
  place_camera_once(t, e);
  std::optional<TerrainBudget> deadline;
  if (e.terrain_budget_ms) deadline.emplace(tick_start, *e.terrain_budget_ms);
  const Clock::time_point tiles_start = Clock::now();
  update_terrain_tiles(t, e, camera, deadline);
  timing.tiles_ms = ms_since(tiles_start);
  const Clock::time_point scatter_start = Clock::now();
  stream_scatter(t, e, desc, camera, deadline);
  stream_points(t, e, desc, camera);
  timing.scatter_ms = ms_since(scatter_start);
  if (t.desc->water) place_water_plane(t, e, camera);
  if (t.generation != t.water_generation) rebuild_rivers_and_lakes(t, e);
  count_terrain_copies(t);
}

void update_terrain(Engine& e, bool paused) {
  e.terrain.paused = paused;
  Terrain t = std::exchange(e.terrain, Terrain{});
  const Clock::time_point start = Clock::now();
  StreamTiming timing;
  drive_terrain_build(t, e, timing);
  timing.total_ms = ms_since(start);
  t.status.stream = timing;
  for (std::string& text : std::exchange(t.messages, {})) e.report_error(std::move(text));
  e.terrain = std::move(t);
  e.terrain.paused = false;

  Terrain& terrain = e.terrain;
  const Clock::time_point physics_start = Clock::now();
  sync_terrain_physics(e.physics, terrain);
  StreamTiming& s = terrain.status.stream;
  s.physics_ms = ms_since(physics_start);
  s.total_ms += s.physics_ms;
  s.at_s = 0;
  if (terrain.build_started) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - *terrain.build_started).count();
    s.at_s = static_cast<float>(static_cast<double>(ns) / 1e9);
  }
  if (s.total_ms > terrain.status.worst_stream.total_ms) terrain.status.worst_stream = s;
}

}  // namespace hv::engine
