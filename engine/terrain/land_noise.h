#pragma once
// Generated land: the lattice noises, the height of one sample of noise land
// and the parallel fill of a whole grid, and the lowest and highest height of
// a grid. Every step is 32-bit float and wrapping 32-bit integer arithmetic,
// and every sample is computed by the same code whichever thread runs it,
// so one description gives the same bits on every machine and worker count.

#include <cstdint>
#include <span>
#include <utility>

namespace hv {
class WorkerPool;
}

namespace hv::engine {

// 3D lattice value noise in [-1, 1] with the 32-bit seed `s`.
float value_noise3(uint32_t s, float x, float y, float z);

// 2D lattice value noise in [-1, 1] with the key `k`; the ranges' ridges and
// the tiles' brightness both use it.
float value_noise2(float x, float z, uint32_t k);

// What every sample of generated land shares.
struct NoiseInputs {
  float origin = 0;   // -size / 2, for x and z
  float spacing = 1;  // metres between samples
  uint32_t seed = 0;
  float feature = 900;  // metres across the largest hills
  float gain = 0.505f;  // 0.38 + 0.25 clamp(ruggedness, 0, 1)
  float mountains = 0;  // clamp(mountains, 0, 1)
  float hills = 1;
  bool island = false;
  float half_size = 0;  // size / 2
};

// The raw height at world (x, z): 0 to 1.5 on land, down to -0.15 on an
// island's sea floor.
float terrain_noise_height(float x, float z, const NoiseInputs& in);

// Fills the n x n grid row by row on the pool, each row one item.
void generate_height_rows(std::span<float> heights, uint64_t n, const NoiseInputs& in, WorkerPool& pool);

// Lowest and highest value, searched in chunks of 65,536 samples on the
// pool; NaN samples are passed over. (0, 0) for no samples.
std::pair<float, float> height_range(std::span<const float> heights, WorkerPool& pool);

}  // namespace hv::engine
