#pragma once
// The terrain build job: a scene's terrain description becomes land on the
// worker pool (heights generated or read from heightmaps, shaped by
// features, erosion, flats, lakes and rivers; splat maps and points files
// read; the physics shape made) and one result goes back to the simulation
// thread over a channel.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/physics/heightfield.h"
#include "engine/terrain/heightmap_tiles.h"
#include "engine/terrain/land_noise.h"
#include "engine/terrain/points_import.h"
#include "engine/terrain/splat_images.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/water_features.h"
#include "platform/threads/channel.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

struct Terrain;

// What a finished build hands back, in the order the terrain installs it.
struct TerrainBuild {
  std::shared_ptr<const HeightGrid> heightfield;
  std::vector<PointsLayer> points_layers;  // one per points entry, in order
  WaterFeatures water;
  std::optional<SplatWeights> splat;          // none without splat files
  std::optional<HeightmapTileSet> tiles;      // only for tiles that stream
  SharedShape collider;
};

// A failure is one line for a person.
using TerrainBuildResult = Result<TerrainBuild>;

// Everything a build needs, copied so the job shares nothing with the world
// but its channel. The job's end does not keep the channel alive: once the
// terrain lets go of its receiving end, or closes it, nobody waits for the
// result.
struct TerrainBuildJob {
  std::weak_ptr<Channel<TerrainBuildResult>> results;
  TerrainDesc desc;
  std::filesystem::path project;
};

// A build in progress as the terrain follows it. Closing its channel
// abandons it: the job's result is then refused and dropped.
struct PendingTerrainBuild {
  std::string key;  // shape key of the description being built
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<Channel<TerrainBuildResult>> results;
};

// The steps of generated land, as the build runs them: the zeroed grid of
// ceil(size / spacing) cells a side, exactly `size` across; the noise
// inputs of the description; the raw heights put into metres (0 to
// `height`, or an island's land up to `height` over its sea floor); the
// droplet and thermal counts of its erosion.
HeightGrid generated_grid(const TerrainDesc& desc);
NoiseInputs noise_inputs(const TerrainDesc& desc, float spacing);
void normalise_generated_heights(std::vector<float>& heights, const TerrainDesc& desc, WorkerPool& pool);
uint64_t erosion_droplets(const TerrainDesc& desc, uint64_t samples);
uint64_t erosion_iterations(const TerrainDesc& desc);

// Every step of the build on `pool`, in order; the first failure ends it.
// Nothing it meets ends the process: an exception becomes the failure text.
// When `abandoned` answers true between two steps the build stops there,
// since nobody would take its result.
TerrainBuildResult build_terrain(const TerrainDesc& desc, const std::filesystem::path& project, WorkerPool& pool,
                                 const std::function<bool()>& abandoned = {});

struct TerrainBuilder {
  // Builds on the global pool and sends the one result; a receiver that is
  // gone drops it without a word.
  static void run(TerrainBuildJob job);
  // Starts a job on the global pool and returns the build to follow.
  static PendingTerrainBuild start(const TerrainDesc& desc, std::string key, std::filesystem::path project);
  // Headless runs: waits for the pending build's result without a time
  // limit and installs it; a job that ended without sending installs the
  // failure "terrain builder stopped". Returns at once with no build.
  static void wait_ready(Terrain& terrain);
};

}  // namespace hv::engine
