#pragma once
// A terrain build as the scene code starts and follows it: the job input,
// the job that runs on the worker pool, and the result that comes back to
// the simulation thread over a channel.

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "engine/terrain/terrain_desc.h"
#include "platform/threads/channel.h"

namespace hv::engine {

struct HeightGrid;  // engine/physics/heightfield.h

// Everything a build needs, copied so the job shares nothing with the world.
struct TerrainJob {
  TerrainDesc desc;
  std::string key;  // the description's build key
  std::filesystem::path project;
};

// What a finished build hands back.
struct TerrainBuilt {
  std::string key;  // becomes the terrain's built key when taken
  std::shared_ptr<const HeightGrid> heights;  // the land, when the builder made one
};

// Builds the land a job describes; runs on a worker thread.
using TerrainBuildFn = std::function<TerrainBuilt(const TerrainJob&)>;

// A build in progress. Abandoning it closes the channel, so a result sent
// afterwards is dropped.
struct TerrainBuild {
  std::string key;
  std::chrono::steady_clock::time_point started;
  std::shared_ptr<Channel<TerrainBuilt>> results;
};

// The job input of a description (TerrainBuilder::job_from_desc).
TerrainJob terrain_job_from_desc(const TerrainDesc& desc, std::string key, std::filesystem::path project);

// Starts `build_fn` on the global worker pool and returns the build to
// follow.
TerrainBuild start_terrain_build(const TerrainBuildFn& build_fn, TerrainJob job);

}  // namespace hv::engine
