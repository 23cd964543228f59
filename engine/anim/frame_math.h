#pragma once
// The few rotation and matrix steps that motion and attachments share:
// entity transforms as 4 x 4 matrices (column-major, as asset import keeps
// them), products of rotations and a rotation read back from a matrix.

#include <array>
#include <cmath>

#include "asset/math/transform.h"
#include "engine/math/vec.h"

namespace hv::engine {

inline Quat quat_product(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}

// T(position) x R(rotation) x S(scale).
inline asset::Mat4 transform_matrix(Vec3 position, Quat rotation, Vec3 scale) {
  return asset::trs_matrix({position.x, position.y, position.z}, {rotation.x, rotation.y, rotation.z, rotation.w},
                           {scale.x, scale.y, scale.z});
}

inline Vec3 matrix_translation(const asset::Mat4& m) { return {m[12], m[13], m[14]}; }

// The rotation of the upper 3 x 3 with each column made unit length (the
// first also turned by the sign of the determinant, so a mirrored scale
// still gives a rotation), by the trace branches.
Quat matrix_rotation(const asset::Mat4& m);

// The general inverse by cofactors; a singular matrix gives non-finite values.
asset::Mat4 matrix_inverse(const asset::Mat4& m);

}  // namespace hv::engine
