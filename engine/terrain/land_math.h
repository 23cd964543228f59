#pragma once
// Small pieces of arithmetic that the land's builders share: the clamps and
// integer conversions they rely on, the smoothstep of landform edges, the
// random source of droplets and rivers, and the box of grid samples under a
// world rectangle.

#include <cmath>
#include <cstdint>
#include <limits>

namespace hv::engine {

// clamp that takes NaN as the lower bound.
inline float clamp_nan_low(float v, float lo, float hi) {
  if (!(v >= lo)) return lo;
  return v > hi ? hi : v;
}

// s(t) = (3 - 2t) t² on t clamped to [0, 1].
inline float smoothstep01(float t) {
  t = clamp_nan_low(t, 0, 1);
  return (3 - 2 * t) * t * t;
}

// Float to integer conversions saturate and turn NaN into 0.
inline int32_t saturate_i32(float v) {
  if (std::isnan(v)) return 0;
  if (v <= -2147483648.0f) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}
inline int64_t saturate_i64(double v) {
  if (std::isnan(v)) return 0;
  if (v <= -9.2233720368547758e18) return std::numeric_limits<int64_t>::min();
  if (v >= 9.2233720368547758e18) return std::numeric_limits<int64_t>::max();
  return static_cast<int64_t>(v);
}
inline uint64_t saturate_u64(float v) {
  if (!(v > 0)) return 0;
  if (v >= 18446744073709551616.0f) return std::numeric_limits<uint64_t>::max();
  return static_cast<uint64_t>(v);
}

// 64-bit xorshift with the shifts 13, 7 and 17; uniform numbers in [0, 1)
// from its top 24 bits.
struct LandRandom {
  uint64_t s;
  uint64_t next() {
    s ^= s << 13;
    s ^= s >> 7;
    s ^= s << 17;
    return s;
  }
  float uniform() { return static_cast<float>(next() >> 40) * 0x1p-24f; }
};

// The samples (inclusive) under a world rectangle of a grid of `size`
// samples a side centred on the origin; empty when a bound crosses.
struct SampleBox {
  int64_t c0 = 0, r0 = 0, c1 = -1, r1 = -1;
  bool empty() const { return c1 < c0 || r1 < r0; }
};

inline SampleBox sample_box(uint64_t size, float spacing, float x0, float z0, float x1, float z1) {
  const float origin = -static_cast<float>(size - 1) * spacing / 2;
  const int64_t last = static_cast<int64_t>(size) - 1;
  auto low = [&](float v) {
    const int64_t i = saturate_i64(std::floor(static_cast<double>((v - origin) / spacing)));
    return i < 0 ? 0 : i;
  };
  auto high = [&](float v) {
    const int64_t i = saturate_i64(std::ceil(static_cast<double>((v - origin) / spacing)));
    return i > last ? last : i;
  };
  return {low(x0), low(z0), high(x1), high(z1)};
}

}  // namespace hv::engine
