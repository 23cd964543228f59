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
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "engine/terrain/splat_images.h"
#include "engine/terrain/terrain_build.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/terrain_rect.h"
#include "engine/terrain/terrain_undo.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

// An entity of distance streaming, parked while the camera is far from it.
struct ParkedEntity {
  bool released = false;  // brought back into the world
  EntityId id = 0;
  EntityRecord record;
  std::string name;
};

// The streamed full-resolution tiles of a heightmap and what their loading
// may use.
struct DetailTileLoader {
  std::shared_ptr<const HeightmapTileSet> tiles;  // none: the land has no streamed tiles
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

  // Per-scene runtime, emptied whenever a scene is applied.
  std::optional<float> streaming_radius;  // distance streaming, when on
  std::vector<ParkedEntity> parked;       // entities of distance streaming
  std::vector<EntityId> ground_queue;     // set on the ground once built
  std::filesystem::path project;          // folder handed to each build
  std::chrono::steady_clock::time_point reset_at;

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
