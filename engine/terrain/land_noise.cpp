#include "engine/terrain/land_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "engine/terrain/land_math.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

constexpr uint32_t kSeedMix = 739982445u;

float lattice_value(uint32_t h) {
  h ^= h >> 15;
  h *= 0x297A2D39u;
  const uint32_t v = (h ^ (h >> 15)) & 0xFFFFu;
  return static_cast<float>(v) / 32767.5f - 1;
}

float ease(float f) { return f * f * (3 - 2 * f); }

float lerp_noise(float a, float b, float t) { return a + (b - a) * t; }

}  // namespace

float value_noise3(uint32_t s, float x, float y, float z) {
  const float flx = std::floor(x), fly = std::floor(y), flz = std::floor(z);
  const uint32_t i = static_cast<uint32_t>(saturate_i32(flx));
  const uint32_t j = static_cast<uint32_t>(saturate_i32(fly));
  const uint32_t k = static_cast<uint32_t>(saturate_i32(flz));
  const float wx = ease(x - flx), wy = ease(y - fly), wz = ease(z - flz);
  auto at = [&](uint32_t a, uint32_t b, uint32_t c) {
    return lattice_value(s ^ (a * 0x8DA6B343u) ^ (b * 0xD8163841u) ^ (c * 0xCB1AB31Fu));
  };
  const float x00 = lerp_noise(at(i, j, k), at(i + 1, j, k), wx);
  const float x10 = lerp_noise(at(i, j + 1, k), at(i + 1, j + 1, k), wx);
  const float x01 = lerp_noise(at(i, j, k + 1), at(i + 1, j, k + 1), wx);
  const float x11 = lerp_noise(at(i, j + 1, k + 1), at(i + 1, j + 1, k + 1), wx);
  const float y0 = lerp_noise(x00, x10, wy), y1 = lerp_noise(x01, x11, wy);
  return lerp_noise(y0, y1, wz);
}

float value_noise2(float x, float z, uint32_t k) {
  const float flx = std::floor(x), flz = std::floor(z);
  const uint32_t xi = static_cast<uint32_t>(saturate_i32(flx));
  const uint32_t zi = static_cast<uint32_t>(saturate_i32(flz));
  const float sx = ease(x - flx), sz = ease(z - flz);
  auto at = [&](uint32_t a, uint32_t b) { return lattice_value((a * 0x8DA6B343u) ^ (b * 0xCB1AB31Fu) ^ k); };
  const float near = lerp_noise(at(xi, zi), at(xi + 1, zi), sx);
  const float far = lerp_noise(at(xi, zi + 1), at(xi + 1, zi + 1), sx);
  return lerp_noise(near, far, sz);
}

float terrain_noise_height(float x, float z, const NoiseInputs& in) {
  const uint32_t seed = in.seed;
  const float feature = in.feature >= 1 ? in.feature : 1;  // NaN acts as 1 too
  const float qx = x / feature, qz = z / feature;

  const float a = value_noise3((seed ^ 0x51u) * kSeedMix, 0.9f * qx + 11.3f, 11.3f, 0.9f * qz + 11.3f);
  const float b = value_noise3((seed ^ 0xA3u) * kSeedMix, 0.9f * qx - 7.7f, -7.7f, 0.9f * qz - 7.7f);
  const float px = qx + 0.6f * a, pz = qz + 0.6f * b;

  float total = 0, weight = 0, amplitude = 1, frequency = 1;
  for (uint32_t o = 0; o < 9; ++o) {
    const uint32_t so = seed * kSeedMix + o * 1723782913u;
    total += amplitude * value_noise3(so, frequency * px, 0, frequency * pz);
    weight += amplitude;
    amplitude *= in.gain;
    frequency *= 2.03f;
  }
  const float smooth = clamp_nan_low(total / weight * 0.5f + 0.5f, 0, 1);
  const float hills = smooth * smooth * clamp_nan_low(in.hills, 0, 1);

  const float rx = 1.3f * px + 2.9f, rz = 1.3f * pz + 2.9f;
  float sum = 0;
  weight = 0;
  amplitude = 1;
  frequency = 1;
  for (uint32_t o = 0; o < 8; ++o) {
    const uint32_t to = seed * kSeedMix + 884909819u - o * 1846547513u;
    const float ridge = 1 - std::abs(value_noise3(to, frequency * rx, frequency * 2.9f, frequency * rz));
    sum += amplitude * ridge * ridge;
    weight += amplitude;
    amplitude *= in.gain;
    frequency *= 2.07f;
  }
  const float ridged = sum / weight;

  const float n = value_noise3((seed ^ 0x77u) * kSeedMix, 0.35f * px + 4.2f, 4.2f, 0.35f * pz + 4.2f);
  float m = clamp_nan_low(n * 0.5f + 0.5f, 0, 1);
  m = clamp_nan_low((m - 0.35f) / 0.4f, 0, 1);
  const float mask = m * m * (3 - 2 * m) * in.mountains;

  float h = ridged * ridged * mask + (1 - 0.5f * mask) * hills;
  if (in.island) {
    const float d = clamp_nan_low(std::sqrt(x * x + z * z) / in.half_size, 0, 1.5f);
    const float fall = ease(clamp_nan_low((d - 0.5f) / 0.42f, 0, 1));
    const float sea = ease(clamp_nan_low((d - 0.82f) / 0.33f, 0, 1));
    h = h * (1 - fall) - 0.15f * sea;
  }
  return h;
}

void generate_height_rows(std::span<float> heights, uint64_t n, const NoiseInputs& in, WorkerPool& pool) {
  pool.parallel_for(n, 1, [&](size_t first, size_t end) {
    for (size_t r = first; r < end; ++r) {
      const float z = in.origin + static_cast<float>(r) * in.spacing;
      float* row = heights.data() + r * n;
      for (uint64_t c = 0; c < n; ++c)
        row[c] = terrain_noise_height(in.origin + static_cast<float>(c) * in.spacing, z, in);
    }
  });
}

std::pair<float, float> height_range(std::span<const float> heights, WorkerPool& pool) {
  constexpr size_t kChunk = 65536;
  const size_t chunks = (heights.size() + kChunk - 1) / kChunk;
  constexpr float kInf = std::numeric_limits<float>::infinity();
  std::vector<std::pair<float, float>> found(chunks, {kInf, -kInf});
  pool.parallel_for(chunks, 1, [&](size_t first, size_t end) {
    for (size_t k = first; k < end; ++k) {
      float lo = kInf, hi = -kInf;
      const size_t stop = std::min(heights.size(), (k + 1) * kChunk);
      for (size_t i = k * kChunk; i < stop; ++i) {
        const float v = heights[i];
        if (v < lo) lo = v;
        if (v > hi) hi = v;
      }
      found[k] = {lo, hi};
    }
  });
  float lo = kInf, hi = -kInf;
  for (const auto& [l, h] : found) {
    lo = std::min(lo, l);
    hi = std::max(hi, h);
  }
  if (lo > hi) return {0, 0};
  return {lo, hi};
}

}  // namespace hv::engine
