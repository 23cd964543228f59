#pragma once
// The vertex bake: every mesh of an imported model put into one pose, in
// model space. Skinned meshes move with their skin's joints, others with the
// node that carries them. The model loader bakes the rest pose once; the
// animation step bakes an entity's model again whenever its pose changes.
//
// Vertex i of a result depends only on vertex i of the mesh and on matrices
// computed once per bake, so the work is split across the worker pool, per
// mesh and in chunks of kBakeChunkVertices, with results equal bit for bit to
// a bake on one thread.

#include <cstddef>
#include <vector>

#include "asset/anim/pose.h"
#include "asset/load/imported_model.h"
#include "asset/math/transform.h"

namespace hv::asset {

inline constexpr std::size_t kBakeChunkVertices = 1024;

struct SkinMatrix {
  Mat4 matrix;         // the joint's model-space matrix times its inverse bind matrix
  Mat3 normal_matrix;  // see normal_matrix()
};

// Mesh i of the model, baked: one position and one unit normal per vertex.
struct BakedMesh {
  std::vector<Vec3> positions;
  std::vector<Vec3> normals;
};

// The inverse transpose of the upper-left 3 x 3 of `m`; that 3 x 3 itself
// when it is close to singular (|det| <= 1e-12).
Mat3 normal_matrix(const Mat4& m);

// One list per skin, one entry per joint that has an inverse bind matrix.
std::vector<std::vector<SkinMatrix>> skin_matrices(const ImportedModel& model, const std::vector<Mat4>& node_matrices);

// One BakedMesh per mesh of the model, in mesh order, on the worker pool.
std::vector<BakedMesh> bake_model(const ImportedModel& model, const Pose& pose);
// The same bake on the calling thread alone.
std::vector<BakedMesh> bake_model_serial(const ImportedModel& model, const Pose& pose);

// [begin, end) vertex ranges a mesh of `vertex_count` vertices is cut into.
std::vector<std::pair<std::size_t, std::size_t>> bake_chunks(std::size_t vertex_count);

}  // namespace hv::asset
