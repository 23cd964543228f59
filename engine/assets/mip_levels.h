#pragma once
// Mip levels made on the CPU: one level halved from the one above it with
// gamma-correct averaging.

#include <cstdint>
#include <span>

#include "engine/assets/texel_channels.h"

namespace hv {
class WorkerPool;
}

namespace hv::engine {

// The next level's side: half, rounded down, and never below 1.
inline uint32_t next_mip_side(uint32_t side) { return side > 1 ? side / 2 : 1; }

// Fills `destination` (next_width x next_height RGBA8) from `source`
// (width x height RGBA8): each texel averages, per channel in linear light,
// the source texels at columns 2x, 2x + 1 and rows 2y, 2y + 1, the last row
// or column standing in for one past the edge. One destination row is one
// work item on `pool` (on the calling thread without one), so the bytes do
// not depend on the number of threads.
void downsample_level(std::span<const uint8_t> source, uint32_t width, uint32_t height,
                      std::span<uint8_t> destination, uint32_t next_width, uint32_t next_height,
                      ChannelCodes codes, WorkerPool* pool);

}  // namespace hv::engine
