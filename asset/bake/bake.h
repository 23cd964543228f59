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

#include <algorithm>
#include <cstddef>
#include <cstdint>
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

// What a bake computes once per pose and every vertex reads.
struct BakeMatrices {
  std::vector<Mat4> nodes;
  std::vector<std::vector<SkinMatrix>> skins;
};
BakeMatrices bake_matrices(const ImportedModel& model, const Pose& pose);

// Vertices [begin, end) of mesh `m` in the pose: out(i, position, normal)
// for each. Every bake goes through here, so a caller that writes the
// results into its own layout gets the same numbers bit for bit.
template <class Out>
void bake_vertices(const ImportedModel& model, const BakeMatrices& s, std::size_t m, std::size_t begin,
                   std::size_t end, Out&& out) {
  const ImportedMesh& mesh = model.meshes[m];
  const std::size_t normals = mesh.normals.size();
  const bool skinned = mesh.skin && *mesh.skin < s.skins.size() && !mesh.joints.empty();
  if (skinned) {
    const std::vector<SkinMatrix>& joints = s.skins[*mesh.skin];
    const std::size_t weighted = std::min(mesh.joints.size(), mesh.weights.size());
    for (std::size_t i = begin; i < end; ++i) {
      const Vec3 p = mesh.positions[i];
      const Vec3 n = i < normals ? mesh.normals[i] : Vec3{0, 0, 0};
      Vec3 P{0, 0, 0}, N{0, 0, 0};
      float total = 0;
      if (i < weighted) {
        for (std::size_t k = 0; k < 4; ++k) {
          const float w = mesh.weights[i][k];
          const std::uint16_t j = mesh.joints[i][k];
          if (w <= 0 || j >= joints.size()) continue;
          const Vec3 tp = transform_point(joints[j].matrix, p);
          const Vec3 tn = transform_vector(joints[j].normal_matrix, n);
          for (std::size_t c = 0; c < 3; ++c) {
            P[c] += w * tp[c];
            N[c] += w * tn[c];
          }
          total += w;
        }
      }
      if (total > 0) {
        out(i, Vec3{P[0] / total, P[1] / total, P[2] / total}, unit_or_up(N));
      } else {
        out(i, p, unit_or_up(n));
      }
    }
    return;
  }
  const Mat4& g = mesh.node < s.nodes.size() ? s.nodes[mesh.node] : kIdentity4;
  const Mat3 nm = normal_matrix(g);
  for (std::size_t i = begin; i < end; ++i) {
    out(i, transform_point(g, mesh.positions[i]), unit_or_up(transform_vector(nm, i < normals ? mesh.normals[i] : Vec3{0, 0, 0})));
  }
}

// One BakedMesh per mesh of the model, in mesh order, on the worker pool.
std::vector<BakedMesh> bake_model(const ImportedModel& model, const Pose& pose);
// The same bake on the calling thread alone.
std::vector<BakedMesh> bake_model_serial(const ImportedModel& model, const Pose& pose);

// [begin, end) vertex ranges a mesh of `vertex_count` vertices is cut into.
std::vector<std::pair<std::size_t, std::size_t>> bake_chunks(std::size_t vertex_count);

}  // namespace hv::asset
