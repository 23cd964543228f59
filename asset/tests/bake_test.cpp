// The vertex bake: rigid and skinned meshes, normal matrices, and the
// parallel bake against the serial one.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "asset/bake/bake.h"

namespace hv::asset {
namespace {

ImportedMesh mesh_of(std::vector<Vec3> positions, std::vector<Vec3> normals, std::uint32_t node = 0) {
  ImportedMesh m;
  m.positions = std::move(positions);
  m.normals = std::move(normals);
  m.node = node;
  return m;
}

// Two joints: node 1 moved by (10, 0, 0), node 2 by (0, 10, 0); identity binds.
ImportedModel two_joint_model() {
  ImportedModel m;
  m.nodes.resize(3);
  m.nodes[0].translation = {0, 0, 100};  // the node that carries the mesh: never applied to skinned vertices
  m.nodes[1].translation = {10, 0, 0};
  m.nodes[2].translation = {0, 10, 0};
  m.skins.push_back({{1, 2}, {kIdentity4, kIdentity4}});
  ImportedMesh mesh = mesh_of({{1, 1, 1}}, {{0, 0, 1}});
  mesh.skin = 0;
  mesh.joints = {{0, 1, 0, 0}};
  mesh.weights = {{0.5f, 0.5f, 0, 0}};
  m.meshes.push_back(mesh);
  return m;
}

Vec3 baked_position(const ImportedModel& m) { return bake_model(m, rest_pose(m))[0].positions[0]; }

TEST(Bake, RigidMeshesFollowTheirNode) {
  ImportedModel m;
  m.nodes.resize(1);
  m.nodes[0].translation = {0, 1, 0};
  m.meshes.push_back(mesh_of({{1, 2, 3}, {0, 0, 0}}, {{0, 0, 1}, {0, 3, 0}}));
  std::vector<BakedMesh> out = bake_model(m, rest_pose(m));
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0].positions, (std::vector<Vec3>{{1, 3, 3}, {0, 1, 0}}));
  EXPECT_EQ(out[0].normals, (std::vector<Vec3>{{0, 0, 1}, {0, 1, 0}}));
  // A node past the node list: the identity, normals made unit.
  m.meshes[0].node = 5;
  out = bake_model(m, rest_pose(m));
  EXPECT_EQ(out[0].positions, (std::vector<Vec3>{{1, 2, 3}, {0, 0, 0}}));
  EXPECT_EQ(out[0].normals[1], (Vec3{0, 1, 0}));
  EXPECT_TRUE(bake_model(ImportedModel{}, {}).empty());
}

TEST(Bake, SkinnedVerticesBlendTheirJoints) {
  ImportedModel m = two_joint_model();
  EXPECT_EQ(baked_position(m), (Vec3{6, 6, 1}));
  // The sum of the counted weights divides.
  m.meshes[0].weights = {{2, 2, 0, 0}};
  EXPECT_EQ(baked_position(m), (Vec3{6, 6, 1}));
  // A negative weight does not count.
  m.meshes[0].weights = {{1, -1, 0, 0}};
  EXPECT_EQ(baked_position(m), (Vec3{11, 1, 1}));
  // The only positive weight names a joint the skin lacks: unmoved.
  m.meshes[0].joints = {{7, 0, 0, 0}};
  m.meshes[0].weights = {{1, 0, 0, 0}};
  EXPECT_EQ(baked_position(m), (Vec3{1, 1, 1}));
  // All weights 0: unmoved, even though the carrying node is far away.
  m.meshes[0].weights = {{0, 0, 0, 0}};
  EXPECT_EQ(baked_position(m), (Vec3{1, 1, 1}));
}

TEST(Bake, MeshesWithoutAUsableSkinAreRigid) {
  ImportedModel m = two_joint_model();
  m.meshes[0].skin = 3;
  EXPECT_EQ(baked_position(m), (Vec3{1, 1, 101}));
  m = two_joint_model();
  m.meshes[0].joints.clear();
  EXPECT_EQ(baked_position(m), (Vec3{1, 1, 101}));
}

TEST(Bake, InverseBindMatricesAndPosesMoveJoints) {
  ImportedModel m = two_joint_model();
  m.meshes[0].weights = {{1, 0, 0, 0}};
  m.skins[0].inverse_bind_matrices[0][12] = -10;  // bound where the joint rests
  EXPECT_EQ(baked_position(m), (Vec3{1, 1, 1}));
  Pose pose = rest_pose(m);
  pose[1].translation = {12, 0, 0};
  EXPECT_EQ(bake_model(m, pose)[0].positions[0], (Vec3{3, 1, 1}));
}

TEST(NormalMatrix, InverseTransposeOrTheRawMatrixWhenSingular) {
  const Mat4 scaled = trs_matrix({0, 0, 0}, {0, 0, 0, 1}, {2, 4, 8});
  EXPECT_EQ(normal_matrix(scaled), (Mat3{0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f}));
  const Mat4 flat = trs_matrix({0, 0, 0}, {0, 0, 0, 1}, {1, 1, 0});
  EXPECT_EQ(normal_matrix(flat), (Mat3{1, 0, 0, 0, 1, 0, 0, 0, 0}));
  // Under a node flattened along z, a normal along z collapses and points up.
  ImportedModel m;
  m.nodes.resize(1);
  m.nodes[0].scale = {1, 1, 0};
  m.meshes.push_back(mesh_of({{1, 1, 1}}, {{0, 0, 1}}));
  const std::vector<BakedMesh> out = bake_model(m, rest_pose(m));
  EXPECT_EQ(out[0].positions[0], (Vec3{1, 1, 0}));
  EXPECT_EQ(out[0].normals[0], (Vec3{0, 1, 0}));
}

bool same_bits(const std::vector<Vec3>& a, const std::vector<Vec3>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(Vec3)) == 0;
}

TEST(Bake, ParallelChunksEqualASerialBakeBitForBit) {
  EXPECT_EQ(bake_chunks(2500), (std::vector<std::pair<std::size_t, std::size_t>>{{0, 1024}, {1024, 2048}, {2048, 2500}}));
  EXPECT_EQ(bake_chunks(1024).size(), 1u);
  EXPECT_TRUE(bake_chunks(0).empty());

  // Several meshes, skinned and rigid, with positions, normals and weights
  // that differ per vertex, under a pose that rotates and scales.
  ImportedModel m;
  m.nodes.resize(4);
  m.nodes[1].parent = 0;
  m.nodes[0].rotation = {0.1f, 0.2f, 0.3f, 0.927f};
  m.nodes[1].translation = {1, -2, 3};
  m.nodes[2].scale = {1.5f, 0.5f, 2};
  m.skins.push_back({{1, 2, 3}, {kIdentity4, trs_matrix({1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1}), kIdentity4}});
  for (std::size_t size : {2500u, 3u, 1024u, 4097u}) {
    ImportedMesh mesh;
    for (std::size_t i = 0; i < size; ++i) {
      const float f = static_cast<float>(i);
      mesh.positions.push_back({std::sin(f), std::cos(f * 0.7f), f * 0.01f});
      mesh.normals.push_back({std::cos(f), 0.3f, std::sin(f * 1.3f)});
      mesh.joints.push_back({static_cast<std::uint16_t>(i % 3), static_cast<std::uint16_t>((i + 1) % 3), 2, 0});
      mesh.weights.push_back({0.2f + 0.001f * static_cast<float>(i % 7), 0.3f, 0.1f * static_cast<float>(i % 3), 0});
    }
    mesh.node = static_cast<std::uint32_t>(size % 4);
    if (size % 2 == 0) {
      mesh.skin = 0;
    } else {
      mesh.joints.clear();
      mesh.weights.clear();
    }
    m.meshes.push_back(std::move(mesh));
  }
  Pose pose = rest_pose(m);
  pose[2].rotation = {0, 0.6f, 0, 0.8f};
  const std::vector<BakedMesh> parallel = bake_model(m, pose);
  const std::vector<BakedMesh> serial = bake_model_serial(m, pose);
  ASSERT_EQ(parallel.size(), serial.size());
  for (std::size_t i = 0; i < serial.size(); ++i) {
    EXPECT_EQ(parallel[i].positions.size(), m.meshes[i].positions.size());
    EXPECT_TRUE(same_bits(parallel[i].positions, serial[i].positions)) << "mesh " << i;
    EXPECT_TRUE(same_bits(parallel[i].normals, serial[i].normals)) << "mesh " << i;
  }
  // The serial bake is a bake: a skinned vertex moved, none left at zero.
  EXPECT_NE(serial[0].positions[2499], m.meshes[0].positions[2499]);
}


// The bake works four lanes at a time; each vertex must still be the plain
// single-float sum in its written order: every counted weight times its
// joint's transform, divided by the counted total, and the normal made unit.
// Awkward inputs included: a weight that is not a number (counted, so the
// vertex falls back to its own position), negative and zero weights, joints
// past the skin, huge and tiny numbers, normals missing for the last
// vertices and weights missing for the ones after, over several chunks.
TEST(Bake, SkinnedVerticesEqualTheScalarSumBitForBit) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const float odd[] = {0, -0.0f, 1e-40f, 1e30f, -1e30f, inf, nan, 0.5f, 3e38f, -2};
  ImportedModel m;
  m.nodes.resize(5);
  for (std::uint32_t k = 1; k < 5; ++k) m.nodes[k].parent = k - 1;
  m.skins.push_back({{1, 2, 3, 4},
                     {kIdentity4, trs_matrix({1, 1, 1}, {0, 0, 0, 1}, {1, 1, 1}), kIdentity4,
                      trs_matrix({0, 0, 0}, {0, 0, 0, 1}, {2, 0.5f, 0})}});
  ImportedMesh mesh;
  mesh.skin = 0;
  std::uint32_t seed = 1;
  const auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  const auto value = [&] {
    const std::uint32_t r = next();
    return r % 9 == 0 ? odd[(r >> 8) % 10] : static_cast<float>(static_cast<int>(r >> 12) % 2001 - 1000) / 300.0f;
  };
  for (std::size_t i = 0; i < 2200; ++i) {
    mesh.positions.push_back({value(), value(), value()});
    if (i < 2150) mesh.normals.push_back({value(), value(), value()});
    if (i < 2100) {
      mesh.joints.push_back({static_cast<std::uint16_t>(next() % 6), static_cast<std::uint16_t>(next() % 6),
                             static_cast<std::uint16_t>(next() % 4), static_cast<std::uint16_t>(next() % 4)});
      mesh.weights.push_back({value(), value(), value(), value()});
    }
  }
  m.meshes.push_back(mesh);
  Pose pose = rest_pose(m);
  pose[1].rotation = {0.1f, 0.2f, 0.3f, 0.927f};
  pose[2].translation = {1, -2, 3};
  pose[3].scale = {1.5f, 0.5f, 2};

  // The joints' matrices as the bake makes them, as plain 4 x 4 and 3 x 3.
  const std::vector<Mat4> nodes = node_matrices(m.nodes, pose);
  std::vector<Mat4> joint;
  std::vector<Mat3> normal;
  for (std::size_t j = 0; j < 4; ++j) {
    joint.push_back(multiply(nodes[m.skins[0].joints[j]], m.skins[0].inverse_bind_matrices[j]));
    normal.push_back(normal_matrix(joint.back()));
  }
  const auto same = [](const Vec3& a, const Vec3& b) {
    for (std::size_t c = 0; c < 3; ++c) {
      if (std::isnan(a[c]) && std::isnan(b[c])) continue;
      if (std::memcmp(&a[c], &b[c], sizeof(float)) != 0) return false;
    }
    return true;
  };
  const std::vector<BakedMesh> baked = bake_model(m, pose);
  std::size_t moved = 0;
  for (std::size_t i = 0; i < mesh.positions.size(); ++i) {
    const Vec3 p = mesh.positions[i];
    const Vec3 n = i < mesh.normals.size() ? mesh.normals[i] : Vec3{0, 0, 0};
    Vec3 P{0, 0, 0}, N{0, 0, 0};
    float total = 0;
    for (std::size_t k = 0; i < mesh.weights.size() && k < 4; ++k) {
      const float w = mesh.weights[i][k];
      const std::uint16_t j = mesh.joints[i][k];
      if (w <= 0 || j >= joint.size()) continue;
      const Vec3 tp = transform_point(joint[j], p), tn = transform_vector(normal[j], n);
      for (std::size_t c = 0; c < 3; ++c) {
        P[c] += w * tp[c];
        N[c] += w * tn[c];
      }
      total += w;
    }
    const Vec3 want_p = total > 0 ? Vec3{P[0] / total, P[1] / total, P[2] / total} : p;
    const Vec3 want_n = unit_or_up(total > 0 ? N : n);
    moved += total > 0;
    ASSERT_TRUE(same(baked[0].positions[i], want_p)) << "vertex " << i;
    ASSERT_TRUE(same(baked[0].normals[i], want_n)) << "vertex " << i;
  }
  EXPECT_GT(moved, 1000u);
}

}  // namespace
}  // namespace hv::asset
