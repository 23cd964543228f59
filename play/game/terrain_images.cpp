#include "play/game/terrain_images.h"

#include <memory>
#include <utility>
#include <variant>

#include "engine/terrain/image_export.h"
#include "engine/terrain/layers.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/water_note.h"
#include "platform/fs/inside.h"
#include "platform/threads/pool.h"
#include "play/game/game.h"

namespace hv::play {

namespace {

// A project file the terrain images write: its project path and full path.
struct ImageTarget {
  std::string relative;
  std::filesystem::path full;
};

Result<ImageTarget> image_target(const Game& game, std::string relative) {
  Result<std::filesystem::path> full = project_path(game.folder, relative);
  if (!full) return std::unexpected(full.error());
  return ImageTarget{std::move(relative), std::move(*full)};
}

// The terrain's unsaved brush work, held through shared references so that
// the jobs read it while nothing else may change it.
struct TerrainImageJobs {
  std::shared_ptr<const engine::HeightGrid> heights;
  std::optional<ImageTarget> sculpt;
  std::shared_ptr<const engine::SplatWeights> splat;
  std::vector<engine::LayerDesc> layers;
  std::vector<ImageTarget> splat_files;
};

Result<TerrainImageJobs> plan_terrain_images(const Game& game, const engine::Terrain& terrain,
                                             const std::string& prefix) {
  TerrainImageJobs jobs;
  if (!terrain.desc) return jobs;
  if (terrain.edited && terrain.heights) {
    Result<ImageTarget> target = image_target(game, prefix + "-sculpt.exr");
    if (!target) return std::unexpected(target.error());
    jobs.heights = terrain.heights;
    jobs.sculpt = std::move(*target);
  }
  if (terrain.painted && terrain.splat) {
    jobs.layers = engine::terrain_layers_or_default(*terrain.desc);
    const std::size_t files = (jobs.layers.size() + 3) / 4;
    for (std::size_t i = 1; i <= files; ++i) {
      Result<ImageTarget> target = image_target(game, prefix + "-splat-" + std::to_string(i) + ".png");
      if (!target) return std::unexpected(target.error());
      jobs.splat_files.push_back(std::move(*target));
    }
    jobs.splat = terrain.splat;
  }
  return jobs;
}

}  // namespace

Result<TerrainImageOutcome> write_terrain_images(const Game& game, const engine::Terrain& terrain,
                                                 const std::string& prefix, const ImageWrite& write,
                                                 engine::TerrainDesc& desc) {
  Result<TerrainImageJobs> jobs = plan_terrain_images(game, terrain, prefix);
  if (!jobs) return std::unexpected(jobs.error());
  // The heights hold the relief the features raised, dug and levelled;
  // built on them again they would shape it twice. Lakes and rivers stay
  // for the water they make, and the image notes that water, which the
  // heights already hold, so that it is not dug into them again.
  std::vector<engine::FeatureDesc> saved_features = desc.features;
  std::erase_if(saved_features, [](const engine::FeatureDesc& f) {
    return !std::holds_alternative<engine::feature::Lake>(f) && !std::holds_alternative<engine::feature::River>(f);
  });
  std::string note;
  if (jobs->sculpt && terrain.water) {
    engine::TerrainDesc saved = desc;
    saved.features = saved_features;
    note = engine::water_note(saved, *terrain.water);
  }
  // Both images at once on the worker pool; the simulation thread waits.
  Status sculpt_written, splat_written;
  global_pool().parallel_for(2, 1, [&](std::size_t begin, std::size_t end) {
    for (std::size_t job = begin; job < end; ++job) {
      if (job == 0 && jobs->sculpt) {
        sculpt_written = engine::export_heightmap_exr(jobs->sculpt->full, *jobs->heights, write, note);
      } else if (job == 1 && jobs->splat) {
        std::vector<std::filesystem::path> paths;
        for (const ImageTarget& t : jobs->splat_files) paths.push_back(t.full);
        splat_written = engine::write_splat_images(jobs->splat, paths, write);
      }
    }
  });
  // Only an image that was written is named.
  TerrainImageOutcome out;
  if (jobs->sculpt) {
    if (sculpt_written) {
      desc.heightmap = jobs->sculpt->relative;
      desc.features = std::move(saved_features);
    }
    out.sculpt = std::move(sculpt_written);
  }
  if (jobs->splat) {
    if (splat_written) {
      desc.layers = std::move(jobs->layers);
      desc.splat.clear();
      for (const ImageTarget& t : jobs->splat_files) desc.splat.push_back(t.relative);
    }
    out.splat = std::move(splat_written);
  }
  return out;
}

}  // namespace hv::play
