/*
 * Puts each mesh of a model into one pose and gives its positions and normals in model space. The
 * pose becomes node matrices, these become joint matrices per skin, and both are finished before
 * the first vertex is worked, so the vertex work only reads them. Result lists get their final
 * length up front and are then filled by vertex index. The pooled and the serial bake share all of
 * this and differ only in the vertex ranges they hand to the same inner routine.
 */
#include "asset/bake/bake.h"

#include <cmath>

#include "platform/threads/pool.h"

namespace hv::asset {

namespace {

// Vertices [begin, end) of mesh `m` into `out`, which has the final length.
void bake_range(const ImportedModel& model, const BakeMatrices& s, std::size_t m, std::size_t begin, std::size_t end,
                BakedMesh& out) {
  // The index i counts from the start of the mesh, not from `begin`, so ranges that do not overlap
  // write separate slots and need no lock.
  bake_vertices(model, s, m, begin, end, [&](std::size_t i, const Vec3& position, const Vec3& normal) {
    out.positions[i] = position;
    out.normals[i] = normal;
  });
}

std::vector<BakedMesh> empty_results(const ImportedModel& model) {
  std::vector<BakedMesh> out(model.meshes.size());
  for (std::size_t m = 0; m < out.size(); ++m) {
    const std::size_t n = model.meshes[m].positions.size();
    out[m].positions.assign(n, Vec3{0, 0, 0});
    // Sized by the positions, since a normal is written for each vertex even where the mesh has
    // fewer normals.
    out[m].normals.assign(n, Vec3{0, 0, 0});
  }
  return out;
}

}  // namespace

Mat3 normal_matrix(const Mat4& a) {
  const Vec3 c0 = {a[0], a[1], a[2]};
  const Vec3 c1 = {a[4], a[5], a[6]};
  const Vec3 c2 = {a[8], a[9], a[10]};
  const float det = dot(c0, cross(c1, c2));
  if (std::fabs(det) > 1e-12f) {
    // Cross products of the columns over the determinant are the columns of the inverse transpose.
    // A scale of (2, 1, 1) has det 2 and r0 = (1, 0, 0), so the first column becomes (0.5, 0, 0).
    const Vec3 r0 = cross(c1, c2), r1 = cross(c2, c0), r2 = cross(c0, c1);
    return {r0[0] / det, r0[1] / det, r0[2] / det, r1[0] / det, r1[1] / det,
            r1[2] / det, r2[0] / det, r2[1] / det, r2[2] / det};
  }
  return {c0[0], c0[1], c0[2], c1[0], c1[1], c1[2], c2[0], c2[1], c2[2]};
}

std::array<float, 12> padded_columns(const Mat3& m) {
  return {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0};
}

BakeMatrices bake_matrices(const ImportedModel& model, const Pose& pose) {
  BakeMatrices s;
  s.nodes = node_matrices(model.nodes, pose);
  // Reads s.nodes, so the node matrices must be filled first.
  s.skins = skin_matrices(model, s.nodes);
  return s;
}

std::vector<std::vector<SkinMatrix>> skin_matrices(const ImportedModel& model, const std::vector<Mat4>& nodes) {
  std::vector<std::vector<SkinMatrix>> out(model.skins.size());
  for (std::size_t s = 0; s < model.skins.size(); ++s) {
    const ImportedSkin& skin = model.skins[s];
    // Joints past the shorter list get no entry; bake_vertices skips influences whose index lies
    // past the end.
    const std::size_t n = std::min(skin.joints.size(), skin.inverse_bind_matrices.size());
    out[s].reserve(n);
    for (std::size_t j = 0; j < n; ++j) {
      const Mat4& g = skin.joints[j] < nodes.size() ? nodes[skin.joints[j]] : kIdentity4;
      // The inverse bind matrix applies to the vertex first, then the joint's own matrix; swapping
      // the factors would break the skinning.
      const Mat4 m = multiply(g, skin.inverse_bind_matrices[j]);
      out[s].push_back({m, padded_columns(normal_matrix(m))});
    }
  }
  return out;
}

std::vector<std::pair<std::size_t, std::size_t>> bake_chunks(std::size_t vertex_count) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  // 2500 vertices give [0, 1024), [1024, 2048) and [2048, 2500); an empty mesh gives no range.
  for (std::size_t b = 0; b < vertex_count; b += kBakeChunkVertices) {
    out.emplace_back(b, std::min(b + kBakeChunkVertices, vertex_count));
  }
  return out;
}

std::vector<BakedMesh> bake_model(const ImportedModel& model, const Pose& pose) {
  const BakeMatrices s = bake_matrices(model, pose);
  std::vector<BakedMesh> out = empty_results(model);
  // Every chunk of every mesh is one item of work: meshes and chunks run in
  // parallel alike, and each item writes only its own slice.
  struct Item {
    std::size_t mesh, begin, end;
  };
  std::vector<Item> items;
  for (std::size_t m = 0; m < model.meshes.size(); ++m) {
    for (const auto& [begin, end] : bake_chunks(model.meshes[m].positions.size())) items.push_back({m, begin, end});
  }
  // The lambda refers to locals of this function, so the call must have finished all items before
  // `out` is returned.
  global_pool().parallel_for(items.size(), 1, [&](std::size_t first, std::size_t last) {
    for (std::size_t k = first; k < last; ++k) bake_range(model, s, items[k].mesh, items[k].begin, items[k].end, out[items[k].mesh]);
  });
  return out;
}

std::vector<BakedMesh> bake_model_serial(const ImportedModel& model, const Pose& pose) {
  const BakeMatrices s = bake_matrices(model, pose);
  std::vector<BakedMesh> out = empty_results(model);
  for (std::size_t m = 0; m < model.meshes.size(); ++m) bake_range(model, s, m, 0, model.meshes[m].positions.size(), out[m]);
  return out;
}

}  // namespace hv::asset
