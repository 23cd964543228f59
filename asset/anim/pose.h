#pragma once
// Poses of an imported model: the local transform of every node at one
// moment. Clips are sampled into poses, poses blend, and node_matrices turns
// a pose into model-space matrices. All of it only reads the model and
// returns new values, so entities sharing one model can be posed on several
// threads at once.

#include <cstddef>
#include <vector>

#include "asset/load/imported_model.h"
#include "asset/math/transform.h"

namespace hv::asset {

// A node's transform relative to its parent: T(translation) x R(rotation) x S(scale).
struct NodeTransform {
  Vec3 translation = {0, 0, 0};
  Vec4 rotation = {0, 0, 0, 1};  // quaternion (x, y, z, w)
  Vec3 scale = {1, 1, 1};

  bool operator==(const NodeTransform&) const = default;
};

// Entry j belongs to node j of the model's `nodes`.
using Pose = std::vector<NodeTransform>;

// The nodes' own rest transforms, one entry per node.
Pose rest_pose(const ImportedModel& model);

// The rest pose with clip `clip`'s channels sampled at `time` (seconds).
// Looping wraps the time into [0, duration) when the duration is above 0.
// A clip index past the clips gives the rest pose.
Pose sample_clip(const ImportedModel& model, std::size_t clip, float time, bool looping);

// min(len a, len b) entries, `weight` clamped to [0, 1]: translation and
// scale linearly, rotation along the shorter arc.
Pose lerp_poses(const Pose& a, const Pose& b, float weight);

// Spherical interpolation from a to b along the shorter arc (a normalised
// linear blend when they nearly agree).
Vec4 slerp(const Vec4& a, const Vec4& b, float s);

// One model-space matrix per node: its parent's matrix times its own local
// transform (pose[j], or the node's rest transform past the pose's end).
// Each matrix is computed once; a parent link that leaves the node list or
// runs in a cycle starts from the identity.
std::vector<Mat4> node_matrices(const std::vector<ImportedNode>& nodes, const Pose& pose);

}  // namespace hv::asset
