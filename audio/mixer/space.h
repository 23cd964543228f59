#pragma once
// Points and rotations as the mixer's listener and positioned tracks take
// them: metres, and a unit quaternion (w the scalar part).

namespace hv::audio {

struct Vec3 {
  float x = 0, y = 0, z = 0;
  bool operator==(const Vec3&) const = default;
};

struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
  bool operator==(const Quat&) const = default;
};

bool is_finite(Vec3 v);
// Finite and not of zero length (a rotation can be made of it).
bool is_finite(Quat q);

}  // namespace hv::audio
