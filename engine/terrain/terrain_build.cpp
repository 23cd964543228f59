#include "engine/terrain/terrain_build.h"

#include <utility>

#include "platform/threads/pool.h"

namespace hv::engine {

TerrainJob terrain_job_from_desc(const TerrainDesc& desc, std::string key, std::filesystem::path project) {
  return TerrainJob{desc, std::move(key), std::move(project)};
}

TerrainBuild start_terrain_build(const TerrainBuildFn& build_fn, TerrainJob job) {
  TerrainBuild build{job.key, std::chrono::steady_clock::now(), std::make_shared<Channel<TerrainBuilt>>()};
  global_pool().spawn([fn = build_fn, job = std::move(job), results = build.results]() {
    TerrainBuilt built = fn ? fn(job) : TerrainBuilt{job.key};
    // Refused when the build was abandoned meanwhile: the result is dropped.
    results->send(std::move(built));
  });
  return build;
}

}  // namespace hv::engine
