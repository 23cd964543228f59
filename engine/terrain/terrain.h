#pragma once
// Layer 2 of the engine, the terrain system: the terrain state of the
// world, the scene's terrain and streaming blocks, their checks, and the
// build that runs on the worker pool, the tile meshes, the brushes and
// their undo store. It uses the physics system's height grid, its collider
// and its ray cast. A new world has no terrain.

#include <array>
#include <cstdint>
#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/physics/detail_tiles.h"
#include "engine/terrain/detail_stream.h"
#include "engine/terrain/entity_parking.h"
#include "engine/terrain/scatter_cells.h"
#include "engine/terrain/splat_images.h"
#include "engine/terrain/terrain_build.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/terrain_rect.h"
#include "engine/terrain/terrain_undo.h"
#include "engine/terrain/tile_meshes.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

// How long one tick's terrain work took, in milliseconds, and when it ran:
// seconds since the scene started its terrain.
struct StreamTiming {
  float total_ms = 0;
  float entities_ms = 0;
  float tiles_ms = 0;
  float scatter_ms = 0;
  float physics_ms = 0;
  float at_s = 0;
};

// What the terrain reports of itself, in the order the status lists it.
struct TerrainStatus {
  bool ready = false;     // described, and its heights are in use
  bool building = false;  // a build job runs
  float build_ms = 0;
  uint32_t tiles = 0;
  uint32_t scattered = 0;
  uint32_t rivers = 0;
  uint32_t lakes = 0;
  uint32_t instanced = 0;
  uint32_t instanced_cells = 0;
  uint32_t streamed_in = 0;
  uint32_t streamed_out = 0;
  uint32_t stream_pending = 0;
  uint32_t detail_tiles = 0;
  uint32_t detail_loading = 0;
  uint32_t detail_skipped = 0;
  float detail_mb = 0;
  float detail_budget_mb = 0;
  StreamTiming stream;
  StreamTiming worst_stream;  // the slowest tick since the scene was applied
};

// A drawn tile in the world: its entity and the mesh it shows.
struct ChunkEntry {
  EntityId entity = 0;
  uint32_t mesh = 0;
};

struct TileKeyOrder {
  bool operator()(const TileKey& a, const TileKey& b) const {
    return std::tuple(a.level, a.x, a.z) < std::tuple(b.level, b.x, b.z);
  }
};

// The streamed full-resolution tiles of a heightmap and what their loading
// may use.
struct DetailTileLoader {
  std::shared_ptr<const HeightmapTileSet> tiles;  // none: the land has no streamed tiles
  // The loaded tiles as ground queries read them; replaced whole when the
  // set changes, never changed while shared.
  std::shared_ptr<const DetailTiles> snapshot;
  // Results of the tile jobs; jobs hold it weakly, so a loader that is
  // dropped leaves their results nowhere to go.
  std::shared_ptr<Channel<DetailResult>> results;
  std::set<std::pair<uint64_t, uint64_t>> loading;  // (tx, tz) asked for, not yet back
  std::set<std::pair<uint64_t, uint64_t>> failed;   // never asked for again
  uint64_t generation = 0;                          // +1 each tick the loaded set changed
  uint64_t bytes = 0;                               // estimate for the loaded tiles
  uint32_t skipped = 0;                             // nearest candidates left out by the budget
  uint64_t budget_bytes = 0;
  uint32_t loading_jobs = 0;
};

struct Terrain {
  bool configured = false;      // the scene describes a terrain
  bool collider_built = false;  // its heightfield collider exists
  bool building = false;        // its builder is running

  std::optional<TerrainDesc> desc;    // the description in force
  std::string built_key;              // build key of the built terrain; empty when none is built
  // The built land's heights above the description's base; none until a
  // build delivers them.
  std::shared_ptr<const HeightGrid> heights;
  // Eight paint weights a texel over the land; none until the first paint
  // dab. Shared like the heights.
  std::shared_ptr<const SplatWeights> splat;
  // The build keeps the heightmap's tiles to stream them, which the brushes
  // cannot sculpt.
  bool streams_tiles = false;
  bool edited = false;                // sculpted since it was built
  bool painted = false;               // painted since it was built
  // The land being built holds brush work no scene file has (a restored
  // autosave's): once built it counts as sculpted, or painted, again.
  bool edited_once_built = false, painted_once_built = false;
  TerrainUndo undo;                   // brush strokes to undo and redo
  // Brush work that the tiles (world metres) and the heights' collider
  // (samples) have not followed yet.
  std::optional<WorldRect> pending_rebuild;
  std::optional<CellRect> pending_cells;
  std::optional<std::chrono::steady_clock::time_point> last_height_edit;
  // Lowest and highest height of the heights, worked out when first asked.
  mutable std::optional<std::array<float, 2>> height_range;
  std::optional<PendingTerrainBuild> build;  // the build in progress
  float build_ms = 0;                         // how long the last build took
  // Texts for the user, each beginning "terrain"; whoever runs the world
  // publishes and empties them.
  std::vector<std::string> messages;
  // Bumped whenever what was made from the heights (tiles, physics,
  // scatter, points) must be made again.
  uint64_t generation = 0;
  // The rest of an installed build, shared like the heights.
  SharedShape collider;
  std::shared_ptr<const WaterFeatures> water;
  std::vector<std::shared_ptr<const PointsLayer>> point_sets;
  DetailTileLoader detail;  // for a heightmap whose tiles stream

  // Puts one build result in place (the caller has taken the receiver out
  // of the terrain): the build time always; a failure only as the message
  // "terrain: <text>"; a build as the new land, whose key becomes the built
  // key, and the generation moves on.
  static void install_build(Terrain& terrain, std::string key, std::chrono::steady_clock::time_point started,
                            TerrainBuildResult result);

  TerrainStatus status;
  bool paused = false;  // only while an update runs for a paused tick
  // Every entity the terrain made (tiles, water); the scene's own never.
  std::set<EntityId> owned_entities;
  std::map<TileKey, ChunkEntry, TileKeyOrder> chunks;  // drawn tiles in the world
  std::vector<uint32_t> free_mesh_slots;               // meshes of removed tiles; the last goes first
  std::optional<Vec3> last_view;                       // camera at the last tile selection
  bool chunks_pending = false;                         // wanted tiles remain unbuilt
  bool camera_placed = false;                          // raised above the ground once
  std::optional<EntityId> water_entity;                // the water plane
  std::vector<EntityId> water_entities;                // rivers and lakes
  std::vector<uint32_t> water_mesh_slots;              // their meshes, reused by each rebuild
  uint64_t water_generation = 0;                       // generation the rivers and lakes follow

  // Scatter and point copies, streamed in 32 m cells around the camera.
  std::map<CellKey, std::vector<EntityId>> scatter_cells;                  // rules made of entities
  std::map<CellKey, std::shared_ptr<const InstancedBatch>> instanced_cells;  // rules drawn as instances
  // What the renderer draws of instanced_cells, by mesh, then material.
  std::vector<std::shared_ptr<const InstancedBatch>> instanced_batches;
  std::set<uint64_t> failed_layers;  // rules whose entity cannot be made
  std::map<CellKey, std::vector<EntityId>> point_cells;
  // Camera cells of the last scatter and point passes; none makes the next
  // tick's pass look again.
  std::optional<std::array<int32_t, 2>> scatter_cell;
  std::optional<std::array<int32_t, 2>> points_cell;
  // Messages given once: (index, text) pairs already reported.
  std::set<std::pair<uint64_t, std::string>> reported_once;

  // True when the pair was reported before; else it is kept and false
  // returned.
  bool report_once(uint64_t index, std::string text) {
    return !reported_once.emplace(index, std::move(text)).second;
  }

  // Per-scene runtime, emptied whenever a scene is applied.
  std::optional<float> streaming_radius;  // distance streaming, when on
  std::vector<StreamedEntity> parked;       // entities of distance streaming
  StreamBudget stream_budget;               // what one parking pass may move
  float stream_timer = 0;                   // seconds to the next parking pass
  std::vector<EntityId> ground_queue;     // set on the ground once built
  std::filesystem::path project;          // folder handed to each build
  // When a scene last set the terrain up; the tick timings count from it.
  std::optional<std::chrono::steady_clock::time_point> build_started;

  // The world tick waits while a described terrain is still being built.
  bool pending() const { return configured && !collider_built && building; }

  // Sets the entity on the ground once the land is built; forgetting it
  // takes it off that list.
  void ground_when_built(EntityId id) { ground_queue.push_back(id); }
  void forget_grounding(EntityId id) { std::erase(ground_queue, id); }
  // Follows an entity that is in the world for distance streaming, which
  // parks it while the camera is far from it.
  void stream_entity(EntityId id, const EntityRecord& record, std::string name) {
    parked.push_back({true, id, record, std::move(name)});
  }
};

}  // namespace hv::engine
