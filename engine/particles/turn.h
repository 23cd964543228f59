#pragma once
// Quaternion turns of the particle code: emitter frames to world space and
// back, the cone's axis.

#include "engine/math/vec.h"

namespace hv::engine::particle_math {

// q v q* for a unit quaternion.
inline Vec3 turn(Quat q, Vec3 v) {
  const Vec3 u{q.x, q.y, q.z};
  const Vec3 t = cross(u, v) * 2.0f;
  return v + t * q.w + cross(u, t);
}

inline Quat inverse(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

}  // namespace hv::engine::particle_math
