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
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "asset/anim/pose.h"
#include "asset/load/imported_model.h"
#include "asset/math/float4.h"
#include "asset/math/transform.h"

namespace hv::asset {

inline constexpr std::size_t kBakeChunkVertices = 1024;

// A joint as the bake reads it: column c of its matrix is matrix[4c .. 4c+3]
// and column c of its normal matrix normal[4c .. 4c+2] (the fourth float of
// each is padding), so one vertex loads a whole column at a time.
struct alignas(16) SkinMatrix {
  Mat4 matrix;                      // the joint's model-space matrix times its inverse bind matrix
  std::array<float, 12> normal{};  // normal_matrix(matrix), columns padded to four floats
};

// normal_matrix(m)'s columns padded to four floats, as SkinMatrix holds them.
std::array<float, 12> padded_columns(const Mat3& m);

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
  // Each lane of a Float4 below is worked exactly as its scalar form
  //   P[c] += w * (M[c] * p[0] + M[4 + c] * p[1] + M[8 + c] * p[2] + M[12 + c])
  // would be, in that order, so the results are the same bit for bit; the
  // fourth lane is never read.
  const ImportedMesh& mesh = model.meshes[m];
  const std::size_t normals = mesh.normals.size();
  const Vec3* positions = mesh.positions.data();
  const Vec3* normal_in = mesh.normals.data();
  const Vec3 zero{0, 0, 0};
  const bool skinned = mesh.skin && *mesh.skin < s.skins.size() && !mesh.joints.empty();
  if (skinned) {
    const SkinMatrix* joints = s.skins[*mesh.skin].data();
    const std::size_t joint_count = s.skins[*mesh.skin].size();
    const std::size_t weighted = std::min({mesh.joints.size(), mesh.weights.size(), end});
    std::size_t i = begin;
    for (; i < weighted; ++i) {
      const Vec3& p = positions[i];
      const Vec3& n = i < normals ? normal_in[i] : zero;
      const Float4 p0 = splat4(p[0]), p1 = splat4(p[1]), p2 = splat4(p[2]);
      const Float4 n0 = splat4(n[0]), n1 = splat4(n[1]), n2 = splat4(n[2]);
      Float4 P = splat4(0), N = splat4(0);
      float total = 0;
      const Vec4& weights = mesh.weights[i];
      const auto& index = mesh.joints[i];
      for (std::size_t k = 0; k < 4; ++k) {
        const float w = weights[k];
        const std::uint16_t j = index[k];
        if (w <= 0 || j >= joint_count) continue;
        const float* a = joints[j].matrix.data();
        const float* b = joints[j].normal.data();
        const Float4 tp = load4(a) * p0 + load4(a + 4) * p1 + load4(a + 8) * p2 + load4(a + 12);
        const Float4 tn = load4(b) * n0 + load4(b + 4) * n1 + load4(b + 8) * n2;
        const Float4 wk = splat4(w);
        P += wk * tp;
        N += wk * tn;
        total += w;
      }
      if (total > 0) {
        const Float4 q = P / splat4(total);
        out(i, Vec3{q[0], q[1], q[2]}, unit_or_up(Vec3{N[0], N[1], N[2]}));
      } else {
        out(i, p, unit_or_up(n));
      }
    }
    for (; i < end; ++i) out(i, positions[i], unit_or_up(i < normals ? normal_in[i] : zero));
    return;
  }
  const Mat4& g = mesh.node < s.nodes.size() ? s.nodes[mesh.node] : kIdentity4;
  const std::array<float, 12> nm = padded_columns(normal_matrix(g));
  const Float4 g0 = load4(g.data()), g1 = load4(g.data() + 4), g2 = load4(g.data() + 8), g3 = load4(g.data() + 12);
  const Float4 m0 = load4(nm.data()), m1 = load4(nm.data() + 4), m2 = load4(nm.data() + 8);
  for (std::size_t i = begin; i < end; ++i) {
    const Vec3& p = positions[i];
    const Vec3& n = i < normals ? normal_in[i] : zero;
    const Float4 tp = g0 * splat4(p[0]) + g1 * splat4(p[1]) + g2 * splat4(p[2]) + g3;
    const Float4 tn = m0 * splat4(n[0]) + m1 * splat4(n[1]) + m2 * splat4(n[2]);
    out(i, Vec3{tp[0], tp[1], tp[2]}, unit_or_up(Vec3{tn[0], tn[1], tn[2]}));
  }
}

// One BakedMesh per mesh of the model, in mesh order, on the worker pool.
std::vector<BakedMesh> bake_model(const ImportedModel& model, const Pose& pose);
// The same bake on the calling thread alone.
std::vector<BakedMesh> bake_model_serial(const ImportedModel& model, const Pose& pose);

// [begin, end) vertex ranges a mesh of `vertex_count` vertices is cut into.
std::vector<std::pair<std::size_t, std::size_t>> bake_chunks(std::size_t vertex_count);

}  // namespace hv::asset
