#pragma once
// Mip levels made on the CPU: one level halved from the one above it with
// gamma-correct averaging, and the whole chain of a texture.

#include <cstdint>
#include <span>
#include <vector>

#include "engine/assets/texel_channels.h"
#include "engine/assets/texture_upload.h"
#include "engine/assets/textures.h"
#include "platform/core/result.h"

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

// Every level of a texture down to 1 x 1, packed back to back in one
// buffer, level 0 first and unchanged.
struct MipChain {
  std::vector<uint8_t> bytes;
  std::vector<MipLevel> levels;
};

// Checks the image with validate_texture_pixels first and fails with its
// text, allocating nothing; then halves level after level with
// downsample_level (each level's rows in parallel on `pool`, on the calling
// thread without one), colour channels in linear light for a colour texture.
Result<MipChain> build_mip_chain(const TextureImage& texture, WorkerPool* pool);

}  // namespace hv::engine
