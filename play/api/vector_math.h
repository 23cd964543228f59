#pragma once
// The vector arithmetic of V3 and the math globals, in 32-bit floats in the
// order written: length, normalize-or-zero, dot, cross, distance, blend;
// and the number text of `fixed`.

#include <cstdint>
#include <string>

#include "engine/math/vec.h"

namespace hv::play::api {

float vec_length(engine::Vec3 v);
// (0, 0, 0) for a vector that has no direction (zero, infinite, NaN).
engine::Vec3 vec_normalize_or_zero(engine::Vec3 v);
float vec_dot(engine::Vec3 a, engine::Vec3 b);
engine::Vec3 vec_cross(engine::Vec3 a, engine::Vec3 b);
float vec_distance(engine::Vec3 a, engine::Vec3 b);
// t unclamped: 0 gives a, 1 gives b.
engine::Vec3 vec_lerp(engine::Vec3 a, engine::Vec3 b, float t);

// x with `digits` (limited to 0 to 6) decimals, rounded half to even from
// the exact value; never "-0.00"; "NaN", "inf", "-inf".
std::string fixed_text(double x, int64_t digits);

}  // namespace hv::play::api
