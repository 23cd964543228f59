#pragma once
// Rotation conventions shared by every reader and writer of rotations:
// angles are [x, y, z] = [pitch, yaw, roll] composed as Ry * Rx * Rz, in
// degrees outside the engine and written back rounded to three decimals.

#include <array>
#include <string>

#include "engine/math/vec.h"

namespace hv::engine {

inline constexpr float kDegToRad = 0.017453292f;
inline constexpr float kRadToDeg = 57.29578f;

// roundf(value * 1000) / 1000 in 32-bit arithmetic, halves away from zero.
float round3(float value);

// [pitch, yaw, roll] in degrees, each rounded to three decimals. Straight up
// or down (the pole) reports the turn as yaw with roll 0.
std::array<float, 3> quat_to_euler_degrees(Quat q);
// Not normalised again: the product of three unit rotations.
Quat quat_from_euler_degrees(std::array<float, 3> degrees);
Quat quat_from_euler_radians(float yaw, float pitch, float roll);

// The shortest rotation turning unit vector `from` into unit vector `to`.
Quat quat_from_rotation_arc(Vec3 from, Vec3 to);

// The rotation whose matrix has the columns `x`, `y` and `z` (orthonormal,
// right-handed).
Quat quat_from_basis(Vec3 x, Vec3 y, Vec3 z);

// The rotation `s` of the way from `a` to `b` (0 gives a, 1 gives b), along
// the shorter arc: q and -q are the same rotation. Nearly equal rotations
// are blended straight and normalised. The blend of imported clips
// (asset::slerp), so an entity turns as its animation does.
Quat quat_slerp(Quat a, Quat b, float s);

// a x b: column j of the result is a applied to column j of b.
Mat4 mat4_mul(const Mat4& a, const Mat4& b);

// Inverse by cofactors; a singular matrix gives non-finite values.
Mat4 mat4_inverse(const Mat4& m);

// "[x, y, z]" with the shortest text of each component, or with exactly
// `decimals` digits after the point when decimals >= 0.
std::string vec3_text(Vec3 v, int decimals = -1);

}  // namespace hv::engine
