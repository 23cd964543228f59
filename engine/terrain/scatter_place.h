#pragma once
// Where the copies of one scatter rule stand in one 32 m cell: a pure
// function of the rule, the cell, the seeds and the ground, so a cell that
// streams out and back in gets exactly the same copies on every run and
// with any number of worker threads. Copies are never saved.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/math/vec.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

struct DetailTiles;
struct HeightGrid;
struct TerrainDesc;
struct WaterFeatures;

inline constexpr float kScatterCell = 32;           // metres across one cell
inline constexpr uint32_t kMostScatterTries = 400;  // per rule and cell

struct ScatterInstance {
  Quat rotation;
  float x = 0, y = 0, z = 0;  // world metres
  float scale = 1;
  float random = 0;  // in [0, 1), per-copy variation such as the fade cut-off
  bool operator==(const ScatterInstance&) const = default;
};

struct ScatterCellRequest {
  uint64_t rule = 0;
  float distance = 0;  // camera to cell, for the order only
  int32_t x = 0, z = 0;
};

struct ScatterCellResult {
  uint64_t rule = 0;
  int32_t x = 0, z = 0;
  std::vector<ScatterInstance> instances;
};

// What every cell of a batch reads. The caller holds the handles for the
// batch's length; the detail tiles and the water may be absent.
struct ScatterEnvironment {
  std::shared_ptr<const HeightGrid> heights;
  std::shared_ptr<const DetailTiles> detail;
  const TerrainDesc* desc = nullptr;
  std::shared_ptr<const WaterFeatures> water;
};

// The 32-bit mixing hash of placement and its value in [0, 1): the low 24
// bits combined with the high 16 by exclusive or.
uint32_t scatter_hash(uint32_t a);
float scatter_unit(uint32_t a);

// How many copies one cell tries for a rule of `density` copies per 100 m²:
// the whole expected number, one more for a share of cells as large as its
// fraction (decided by the cell seed), at most 400.
uint32_t scatter_tries(float density, uint32_t cell_seed);

// The seed of rule `rule` in cell (cx, cz).
uint32_t scatter_cell_seed(int32_t cx, int32_t cz, uint64_t rule, uint32_t rule_seed, uint32_t terrain_seed);

// The copies of rule `rule` (below the description's rule count) in cell
// (cx, cz), possibly none.
std::vector<ScatterInstance> scatter_cell(const ScatterEnvironment& env, uint64_t rule, int32_t cx, int32_t cz);

// One result per request, in request order, the cells placed in parallel
// on `pool`.
std::vector<ScatterCellResult> build_scatter_cells(const std::vector<ScatterCellRequest>& requests,
                                                   const ScatterEnvironment& env, WorkerPool& pool);
// The same for one rule drawn as instances; the requests' rule is not read.
std::vector<ScatterCellResult> build_instanced_cells(const std::vector<ScatterCellRequest>& requests,
                                                     const ScatterEnvironment& env, uint64_t rule, WorkerPool& pool);

}  // namespace hv::engine
