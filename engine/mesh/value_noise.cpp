#include "engine/mesh/value_noise.h"

#include <cmath>
#include <limits>

#include "engine/math/scalar.h"

namespace hv::engine {
namespace {

// floor() as a 32-bit integer that saturates instead of overflowing.
int32_t floor_i32(float v) {
  if (std::isnan(v)) return 0;
  const float f = std::floor(v);
  if (f <= static_cast<float>(std::numeric_limits<int32_t>::min())) return std::numeric_limits<int32_t>::min();
  if (f >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

float lattice(uint32_t i, uint32_t j, uint32_t k, uint32_t s) {
  const uint32_t h = (i * 0x8DA6B343u) ^ (j * 0xD8163841u) ^ (k * 0xCB1AB31Fu) ^ (s * 0x2C1B3C6Du);
  const uint32_t v = (h ^ (h >> 15)) * 0x297A2D39u;
  return static_cast<float>((v ^ (v >> 15)) & 0xFFFFu) / 32767.5f - 1.0f;
}

// The blend weight of a coordinate's fraction; NaN blends as 0.
float fade_of(float v) {
  const float t = v - std::floor(v);
  if (!(t >= 0.0f && t <= 1.0f)) return 0.0f;
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

float value_noise(Vec3 p, uint32_t seed) {
  const int32_t ix = floor_i32(p.x), iy = floor_i32(p.y), iz = floor_i32(p.z);
  const float tx = fade_of(p.x), ty = fade_of(p.y), tz = fade_of(p.z);
  // Neighbouring lattice points wrap like the hash does.
  const uint32_t x0 = static_cast<uint32_t>(ix), y0 = static_cast<uint32_t>(iy), z0 = static_cast<uint32_t>(iz);
  const uint32_t x1 = x0 + 1, y1 = y0 + 1, z1 = z0 + 1;
  const float c00 = mix(lattice(x0, y0, z0, seed), lattice(x1, y0, z0, seed), tx);
  const float c10 = mix(lattice(x0, y1, z0, seed), lattice(x1, y1, z0, seed), tx);
  const float c01 = mix(lattice(x0, y0, z1, seed), lattice(x1, y0, z1, seed), tx);
  const float c11 = mix(lattice(x0, y1, z1, seed), lattice(x1, y1, z1, seed), tx);
  return mix(mix(c00, c10, ty), mix(c01, c11, ty), tz);
}

}  // namespace hv::engine
