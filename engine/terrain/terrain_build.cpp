/*
 * Turns a terrain description into finished land away from the simulation thread.
 * TerrainBuilder::start makes a channel and spawns a job; run passes the description to
 * build_terrain, which goes through heights, water, splat maps, points and collider in that order,
 * since the later steps read the heights the earlier ones shaped. Failures travel as results,
 * while an abandoned build leaves by an exception thrown between steps. The pending build owns the
 * channel and the job refers to it weakly, so letting go of it or closing it is enough to cancel.
 */
#include "engine/terrain/terrain_build.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>
#include <utility>

#include "engine/terrain/erosion.h"
#include "engine/terrain/land_math.h"
#include "engine/terrain/land_noise.h"
#include "engine/terrain/relief_features.h"
#include "engine/terrain/terrain.h"
#include "engine/terrain/water_note.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Thrown between two steps of a build that nobody waits for any more.
struct BuildAbandoned {};

// Noise land, normalised to metres, with relief and erosion.
HeightGrid generated_heights(const TerrainDesc& d, WorkerPool& pool, const std::function<void()>& step_done) {
  // The order matters: noise has no unit until it is normalised, so the relief features and the
  // erosion come after that, when heights are in metres. Each step_done may throw to end an
  // abandoned build, which is why it stands between the costly steps.
  HeightGrid grid = generated_grid(d);
  generate_height_rows(grid.heights, grid.samples, noise_inputs(d, grid.spacing), pool);
  step_done();
  normalise_generated_heights(grid.heights, d, pool);
  apply_relief_features(grid, d.features, d.seed);
  step_done();
  if (d.erosion > 0) {
    erode_droplets(grid, erosion_droplets(d, grid.samples), d.seed);
    step_done();
    smooth_heights(grid, pool);
    erode_thermal(grid, erosion_iterations(d));
    step_done();
  }
  return grid;
}

// Packs up to two images into eight weights a texel: the first fills weights 0 to 3, the second 4
// to 7. Further entries are not read. The first image sets the size that the second must match.
Result<SplatWeights> read_splat_maps(const TerrainDesc& d, const std::filesystem::path& project) {
  SplatWeights splat;
  for (size_t k = 0; k < d.splat.size() && k < 2; ++k) {
    Result<ImageSamples> image = read_png_samples(project, d.splat[k]);
    if (!image) return std::unexpected(image.error());
    if (k == 0) {
      splat.width = image->width;
      splat.height = image->height;
      // Starts at zero, so channels an image lacks, and the whole second half when there is one
      // map, carry no weight.
      splat.weights.assign(size_t{image->width} * image->height * 8, 0.0f);
    } else if (image->width != splat.width || image->height != splat.height) {
      return fail(d.splat[k] + " is " + std::to_string(image->width) + "x" + std::to_string(image->height) +
                  ", the first splat map is " + std::to_string(splat.width) + "x" + std::to_string(splat.height));
    }
    const uint32_t c = image->channels;
    // With one or two channels only the first is taken, though the samples are still stepped over
    // by the real channel count. For the second map (k = 1), texel 10, channel 2 lands at 10 * 8 +
    // 4 + 2 = 86.
    const uint32_t taken = c == 4 ? 4 : c == 3 ? 3 : 1;
    const size_t texels = size_t{splat.width} * splat.height;
    for (size_t i = 0; i < texels; ++i)
      for (uint32_t j = 0; j < taken; ++j) splat.weights[i * 8 + 4 * k + j] = image->samples[i * c + j];
  }
  return splat;
}

// Imports the files in parallel, each into the slot of its own index, so the layers keep the
// description's order whichever finishes first and need no lock. With several bad files, the error
// returned is the one that took the lock first, not necessarily the one listed first.
Result<std::vector<PointsLayer>> read_points_files(const TerrainDesc& d, const std::filesystem::path& project,
                                                   const HeightGrid& grid, WorkerPool& pool) {
  std::vector<PointsLayer> layers(d.points.size());
  std::mutex failure_lock;
  std::optional<Error> failure;
  std::atomic<bool> stop{false};
  pool.parallel_for(d.points.size(), 1, [&](size_t first, size_t end) {
    for (size_t i = first; i < end && !stop.load(std::memory_order_relaxed); ++i) {
      Result<PointsLayer> layer = import_points(d.points[i], project, grid);
      if (layer) {
        layers[i] = std::move(*layer);
        continue;
      }
      std::lock_guard lock(failure_lock);
      if (!failure) failure = layer.error();
      // Only spares work: loops that see the flag start no further file, but an import already
      // running finishes.
      stop = true;
    }
  });
  if (failure) return std::unexpected(*failure);
  return layers;
}

TerrainBuildResult build_steps(const TerrainDesc& d, const std::filesystem::path& project, WorkerPool& pool,
                               const std::function<bool()>& abandoned) {
  const std::function<void()> step_done = [&] {
    if (abandoned && abandoned()) throw BuildAbandoned{};
  };
  TerrainBuild build;
  std::shared_ptr<HeightGrid> grid;
  std::optional<WaterFeatures> noted;
  // Heights are stored above the description's base, so the water level is shifted to match: level
  // 12 over base 10 becomes 2.
  const std::optional<float> water_level =
      d.water ? std::optional<float>(d.water->level - d.base) : std::nullopt;
  if (!d.heightmap) {
    grid = std::make_shared<HeightGrid>(generated_heights(d, pool, step_done));
  } else {
    Result<HeightmapLand> land = heights_from_heightmap(project, *d.heightmap, d.size, d.height, d.overview, pool);
    if (!land) return std::unexpected(land.error());
    // Refused before any shaping.
    if (land->tiles && (!d.features.empty() || d.rivers))
      return fail("features and rivers do not work on a heightmap split into tiles; cut them into the tiles");
    grid = std::make_shared<HeightGrid>(std::move(land->grid));
    build.tiles = std::move(land->tiles);
    // Saved sculpted land already holds its water: it is taken as it is.
    noted = noted_water(land->water_note, d);
    if (!noted) apply_relief_features(*grid, d.features, d.seed);
  }
  // Runs before the points and the collider, which both read the grid. Noted water skips this
  // call, as it skipped the relief features, so saved land is not shaped twice.
  build.water = noted ? std::move(*noted) : apply_water_features(*grid, d.features, d.rivers, water_level, d.seed, pool);
  // From here on the grid is only read; the build shares it as const.
  build.heightfield = grid;
  step_done();

  if (!d.splat.empty()) {
    Result<SplatWeights> splat = read_splat_maps(d, project);
    if (!splat) return fail("splat: " + splat.error().message);
    build.splat = std::move(*splat);
  }
  Result<std::vector<PointsLayer>> points = read_points_files(d, project, *grid, pool);
  if (!points) return std::unexpected(points.error());
  build.points_layers = std::move(*points);
  step_done();

  Result<SharedShape> collider = build_heightfield_collider(build.heightfield);
  if (!collider) return std::unexpected(collider.error());
  build.collider = std::move(*collider);
  return build;
}

}  // namespace

// Rounds the cell count up, then fits the spacing to it so that the land is exactly `size` across.
// Size 100 at spacing 3 gives 34 cells, 35 samples a side and a spacing of about 2.94. The limit
// on samples a side is checked before the heights are allocated, and its exception becomes the
// failure text in build_terrain.
HeightGrid generated_grid(const TerrainDesc& d) {
  const uint64_t cells = saturate_u64(std::ceil(d.size / d.spacing));
  const uint64_t n = cells + 1;
  if (n > (uint64_t{1} << 20))
    throw std::length_error("a terrain of " + std::to_string(n) + " samples a side is too large");
  HeightGrid grid;
  grid.samples = static_cast<uint32_t>(n);
  grid.spacing = d.size / static_cast<float>(cells);
  grid.heights.assign(n * n, 0.0f);
  return grid;
}

NoiseInputs noise_inputs(const TerrainDesc& d, float spacing) {
  NoiseInputs in;
  // Half the size below zero centres the land on the origin.
  in.origin = -d.size / 2;
  in.spacing = spacing;
  in.seed = d.seed;
  in.feature = d.feature;
  // Ruggedness 0 to 1 maps to a gain of 0.38 to 0.63.
  in.gain = 0.38f + 0.25f * clamp_nan_low(d.ruggedness, 0, 1);
  in.mountains = clamp_nan_low(d.mountains, 0, 1);
  in.hills = d.hills;
  in.island = d.island;
  in.half_size = d.size / 2;
  return in;
}

// Plain land is stretched so its lowest point is 0 and its highest `height`: with a range of -20
// to 60 and height 200, a raw 20 becomes 40 / 80 * 200 = 100. An island scales only what is above
// zero by its peak; the rest is just multiplied by `height`, so the shore stays at 0. The tiny
// floor on the divisors avoids dividing by zero on flat land.
void normalise_generated_heights(std::vector<float>& h, const TerrainDesc& d, WorkerPool& pool) {
  const auto [lowest, highest] = height_range(h, pool);
  const size_t chunk = 65536;
  // The chunk count is rounded up and the last chunk cut at the end: 100000 heights make two
  // chunks, the second of 34464.
  pool.parallel_for((h.size() + chunk - 1) / chunk, 1, [&](size_t first, size_t end) {
    for (size_t i = first * chunk; i < std::min(h.size(), end * chunk); ++i) {
      if (d.island)
        h[i] = h[i] > 0 ? h[i] / std::max(highest, 0.000001f) * d.height : h[i] * d.height;
      else
        h[i] = (h[i] - lowest) / std::max(highest - lowest, 0.000001f) * d.height;
    }
  });
}

// Half a droplet a sample at erosion 1: 1000 samples a side at erosion 0.4 give about 200000.
uint64_t erosion_droplets(const TerrainDesc& d, uint64_t samples) {
  return saturate_u64(static_cast<float>(samples * samples) * 0.5f * d.erosion);
}

// Erosion 0.5 gives 16 passes. The fixed 6 matters only above zero, as generated_heights skips
// erosion otherwise.
uint64_t erosion_iterations(const TerrainDesc& d) { return saturate_u64(d.erosion * 20 + 6); }

TerrainBuildResult build_terrain(const TerrainDesc& desc, const std::filesystem::path& project, WorkerPool& pool,
                                 const std::function<bool()>& abandoned) {
  // BuildAbandoned has no base class, so it needs its own handler; bad_alloc must come before
  // std::exception, its base, to get its own text.
  try {
    return build_steps(desc, project, pool, abandoned);
  } catch (const BuildAbandoned&) {
    return fail("nobody waits for this terrain any more");
  } catch (const std::bad_alloc&) {
    return fail("there is not enough memory to build this terrain");
  } catch (const std::exception& e) {
    return fail(e.what());
  } catch (...) {
    return fail("the terrain build failed");
  }
}

void TerrainBuilder::run(TerrainBuildJob job) {
  // Locks the channel only for the length of each question, so a long build does not keep it
  // alive.
  const auto abandoned = [&] {
    const std::shared_ptr<Channel<TerrainBuildResult>> results = job.results.lock();
    return !results || results->closed();
  };
  TerrainBuildResult result = build_terrain(job.desc, job.project, global_pool(), abandoned);
  // Gone or closed, the receiving end takes nothing: the result is dropped.
  if (const std::shared_ptr<Channel<TerrainBuildResult>> results = job.results.lock())
    (void)results->send(std::move(result));
}

PendingTerrainBuild TerrainBuilder::start(const TerrainDesc& desc, std::string key, std::filesystem::path project) {
  PendingTerrainBuild pending{std::move(key), std::chrono::steady_clock::now(),
                              std::make_shared<Channel<TerrainBuildResult>>()};
  // The job keeps its channel open only while it lives: if it ends without
  // sending, the closing tells the waiting side that nothing will come.
  struct CloseOnEnd {
    std::weak_ptr<Channel<TerrainBuildResult>> results;
    ~CloseOnEnd() {
      if (const auto open = results.lock()) open->close();
    }
  };
  // The lambda holds shared pointers, which keeps it copyable and still lets it move the job out
  // through the pointer.
  auto job = std::make_shared<TerrainBuildJob>(TerrainBuildJob{pending.results, desc, std::move(project)});
  auto guard = std::make_shared<CloseOnEnd>();
  guard->results = pending.results;
  // Capturing the guard ties the closing to the life of the lambda: it happens after run has sent,
  // and also if the lambda is destroyed without running.
  spawn_background([job, guard]() { TerrainBuilder::run(std::move(*job)); });
  return pending;
}

void TerrainBuilder::wait_ready(Terrain& t) {
  if (!t.build) return;
  // Taken out of the terrain first, as install_build expects.
  PendingTerrainBuild pending = std::move(*t.build);
  t.build.reset();
  std::optional<TerrainBuildResult> result = pending.results->recv();
  if (!result) result = fail("terrain builder stopped");
  Terrain::install_build(t, pending.key, pending.started, std::move(*result));
  pending.results->close();
}

}  // namespace hv::engine
