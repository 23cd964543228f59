#pragma once
// Weathering of generated land: droplets that carve valleys and leave their
// sediment downhill, one smoothing pass, and thermal settling of slopes
// steeper than 38 degrees. Droplets run one after another, so the result
// depends only on the heights, the count and the seed.

#include <cstdint>

namespace hv {
class WorkerPool;
}

namespace hv::engine {

struct HeightGrid;

void erode_droplets(HeightGrid& grid, uint64_t droplets, uint32_t seed);
// Rows are smoothed in parallel on the pool; border rows and columns stay.
void smooth_heights(HeightGrid& grid, WorkerPool& pool);
void erode_thermal(HeightGrid& grid, uint64_t iterations);

}  // namespace hv::engine
