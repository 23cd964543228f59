#pragma once
// Layer 0 of the engine (helpers): maths.
//
// Constants and small functions of single numbers that several systems
// share.

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

namespace hv::engine {

inline constexpr float kPi = std::numbers::pi_v<float>;
inline constexpr float kTau = 2 * std::numbers::pi_v<float>;

// floor(v) held to the 32-bit range; NaN gives 0.
inline int32_t saturating_floor_i32(double v) {
  if (std::isnan(v)) return 0;
  const double f = std::floor(v);
  if (f <= double{std::numeric_limits<int32_t>::min()}) return std::numeric_limits<int32_t>::min();
  if (f >= double{std::numeric_limits<int32_t>::max()}) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(f);
}

// From a at f = 0 to b at f = 1, a straight line between.
inline float mix(float a, float b, float f) { return a + (b - a) * f; }

// "0 or more": neither NaN nor infinite; negative zero passes.
inline bool non_negative(float v) { return std::isfinite(v) && v >= 0; }

}  // namespace hv::engine
