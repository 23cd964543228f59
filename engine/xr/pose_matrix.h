#pragma once
// Poses between the headset's spaces and the game world: a rotation and a
// position, and the column-major 4x4 matrices they become.

#include "engine/math/vec.h"
#include "engine/physics/pose_math.h"

namespace hv::engine {

// The rotation of the quaternion divided by its length, then the position.
Mat4 pose_to_matrix(const Pose& pose);
// The rotation and translation of a matrix, its scale removed; a mirrored
// matrix gives a proper rotation with its first axis flipped.
Pose matrix_to_pose(const Mat4& m);

}  // namespace hv::engine
