#pragma once
// The terrain's height grid as a collision shape. The grid is centred on the
// collider's origin in x and z and keeps its heights as they are; single
// cells can be taken out of collision (and put back), as the terrain does
// under the detail tiles that replace them.

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/physics/shape_cache.h"
#include "platform/core/result.h"

namespace hv::engine {

struct HeightGrid {
  uint32_t samples = 0;        // per side
  std::vector<float> heights;  // row by row: column x, row z at z * samples + x
  float spacing = 1;           // metres between samples
};

// The height of the grid at world (x, z), bilinear between the four samples
// around the point. Indices clamp to the grid, so outside it the edge
// heights go on; a coordinate that is not a number reads the first sample.
float sample_height(const HeightGrid& grid, float x, float z);

// A shape covering x and z from -spacing * (samples - 1) / 2 to
// +spacing * (samples - 1) / 2 with every cell present. The grid needs at
// least 2 samples per side and one height per sample.
Result<SharedShape> build_heightfield_collider(std::shared_ptr<const HeightGrid> grid);

// Removes cell (x, z) (both triangles between samples x..x+1 and z..z+1) from
// collision, or puts it back. False when the shape is no height field or the
// cell lies outside it. Every collider sharing the shape sees the change.
bool set_heightfield_cell_removed(const SharedShape& shape, uint32_t x, uint32_t z, bool removed);
bool heightfield_cell_removed(const SharedShape& shape, uint32_t x, uint32_t z);

}  // namespace hv::engine
