#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "engine/math/scalar.h"
#include "engine/mesh/builtin_meshes.h"

namespace hv::engine {
namespace {

const char* const kNames[] = {"cube", "sphere", "plane", "cylinder", "cone", "torus", "capsule",
                              "wedge", "pyramid", "frustum", "dome", "tube", "arch", "stairs"};

TEST(BuiltinMeshes, CountsMatchTheShapeTable) {
  const std::pair<size_t, size_t> counts[] = {
      {24, 36},   {561, 3072}, {4, 6},    {134, 384}, {100, 288}, {833, 4608}, {594, 3264},
      {18, 24},   {16, 18},    {134, 384}, {331, 1632}, {388, 768}, {236, 354}, {72, 108}};
  const auto meshes = builtin_meshes();
  ASSERT_EQ(meshes.size(), 14u);
  for (size_t i = 0; i < 14; ++i) {
    SCOPED_TRACE(kNames[i]);
    EXPECT_EQ(meshes[i].vertices.size(), counts[i].first);
    EXPECT_EQ(meshes[i].indices.size(), counts[i].second);
    EXPECT_TRUE(meshes[i].parts.empty());
    EXPECT_TRUE(meshes[i].validate());
  }
}

struct Box {
  Vec3 lo{1e9f, 1e9f, 1e9f}, hi{-1e9f, -1e9f, -1e9f};
};

Box bounds(const Mesh& m) {
  Box b;
  for (const Vertex& v : m.vertices) {
    b.lo = {std::min(b.lo.x, v.position.x), std::min(b.lo.y, v.position.y), std::min(b.lo.z, v.position.z)};
    b.hi = {std::max(b.hi.x, v.position.x), std::max(b.hi.y, v.position.y), std::max(b.hi.z, v.position.z)};
  }
  return b;
}

TEST(BuiltinMeshes, ShapesFitTheUnitBoxExceptTheTallCapsule) {
  // Highest and lowest y of each shape.
  const std::pair<float, float> heights[] = {
      {0.5f, -0.5f}, {0.5f, -0.5f}, {0, 0}, {0.5f, -0.5f}, {0.5f, -0.5f}, {0.15f, -0.15f}, {1, -1},
      {0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0}, {0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.5f}};
  const auto meshes = builtin_meshes();
  for (size_t i = 0; i < 14; ++i) {
    SCOPED_TRACE(kNames[i]);
    const Box b = bounds(meshes[i]);
    EXPECT_NEAR(b.hi.y, heights[i].first, 1e-6f);
    EXPECT_NEAR(b.lo.y, heights[i].second, 1e-6f);
    EXPECT_LE(b.hi.x, 0.5f + 1e-6f);
    EXPECT_GE(b.lo.x, -0.5f - 1e-6f);
    EXPECT_LE(b.hi.z, 0.5f + 1e-6f);
    EXPECT_GE(b.lo.z, -0.5f - 1e-6f);
    for (const Vertex& v : meshes[i].vertices) {
      EXPECT_EQ(v.tint, (Vec3{1, 1, 1}));
      const float n = length(v.normal);
      EXPECT_NEAR(n, 1.0f, 1e-5f);
    }
  }
}

// Every triangle of a closed shape faces out of the solid: its normal
// points away from a point inside it (for the torus and the capsule, away
// from the ring or the axis segment). Zero-area triangles (the cone's apex)
// draw nothing.
TEST(BuiltinMeshes, ClosedShapesFaceOutward) {
  const auto meshes = builtin_meshes();
  for (size_t i : {0u, 1u, 3u, 4u, 5u, 6u, 7u, 8u, 9u}) {
    SCOPED_TRACE(kNames[i]);
    const Mesh& m = meshes[i];
    int checked = 0;
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 c = m.vertices[m.indices[t + 2]].position;
      const Vec3 n = cross(b - a, c - a);
      // Slivers at a pole (copies of one point a rounding error apart)
      // cover nothing.
      if (length(n) < 1e-6f) continue;
      const Vec3 mid = (a + b + c) * (1.0f / 3.0f);
      Vec3 inside{};
      if (i == 7) inside = {0, -1.0f / 6, -1.0f / 6};
      if (i == 4 || i == 8) inside = {0, -0.25f, 0};
      Vec3 out = mid - inside;
      if (i == 5) {  // torus: away from the tube's centre ring
        const float ring = std::sqrt(mid.x * mid.x + mid.z * mid.z);
        out = mid - Vec3{mid.x / ring * 0.35f, 0, mid.z / ring * 0.35f};
      } else if (i == 6) {  // capsule: away from its axis segment
        out = mid - Vec3{0, std::clamp(mid.y, -0.5f, 0.5f), 0};
      }
      ASSERT_GT(dot(n, out), 0) << "triangle " << t / 3;
      ++checked;
    }
    EXPECT_GT(checked, 0);
  }
}

TEST(BuiltinMeshes, TrianglesAgreeWithTheirNormals) {
  // Flat faces made from points carry the normal their winding gives.
  const auto meshes = builtin_meshes();
  for (size_t i : {7u, 8u, 11u, 12u, 13u}) {
    SCOPED_TRACE(kNames[i]);
    const Mesh& m = meshes[i];
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vertex& a = m.vertices[m.indices[t]];
      const Vec3 n = cross(m.vertices[m.indices[t + 1]].position - a.position,
                           m.vertices[m.indices[t + 2]].position - a.position);
      if (length(n) < 1e-9f) continue;
      ASSERT_GT(dot(n, a.normal), 0) << "triangle " << t / 3;
    }
  }
}

TEST(BuiltinMeshes, StairsStepFromFrontToBack) {
  const Mesh stairs = builtin_meshes()[13];
  // Treads are the first face of each step: four vertices with normal +y.
  auto tread = [&](int k) {
    const Vertex* v = &stairs.vertices[static_cast<size_t>(k) * 16];
    Box b;
    for (int j = 0; j < 4; ++j) {
      b.lo = {std::min(b.lo.x, v[j].position.x), std::min(b.lo.y, v[j].position.y), std::min(b.lo.z, v[j].position.z)};
      b.hi = {std::max(b.hi.x, v[j].position.x), std::max(b.hi.y, v[j].position.y), std::max(b.hi.z, v[j].position.z)};
      EXPECT_EQ(v[j].normal, (Vec3{0, 1, 0}));
    }
    return b;
  };
  const Box top = tread(3), low = tread(0);
  EXPECT_FLOAT_EQ(top.hi.y, 0.5f);
  EXPECT_FLOAT_EQ(top.lo.z, -0.5f);
  EXPECT_FLOAT_EQ(top.hi.z, -0.25f);
  EXPECT_FLOAT_EQ(low.hi.y, -0.25f);
  EXPECT_FLOAT_EQ(low.lo.z, 0.25f);
  EXPECT_FLOAT_EQ(low.hi.z, 0.5f);
}

// Single vertices of each shape against the shape's formulas: ring and
// column layout, uv, normals and the placement of caps and faces.
TEST(BuiltinMeshes, SampledVerticesFollowTheirShapeFormulas) {
  struct Sample {
    size_t mesh, vertex;
    Vertex want;
  };
  const float r2 = std::sqrt(0.5f);
  const Vec3 cone_side = normalize({1, 0.5f, 0});
  const Vec3 frustum_side = normalize({1, 0.25f, 0});
  const Sample samples[] = {
      {0, 0, {{0.5f, -0.5f, 0.5f}, {1, 0, 0}, {1, 1, 1}, {0, 1}}},           // cube +X, first corner
      {0, 23, {{0.5f, 0.5f, -0.5f}, {0, 0, -1}, {1, 1, 1}, {0, 0}}},          // cube -Z, last corner
      {1, 8 * 33, {{0.5f, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0.5f}}},           // sphere equator, column 0
      {1, 8 * 33 + 8, {{0, 0, 0.5f}, {0, 0, 1}, {1, 1, 1}, {0.25f, 0.5f}}},  // a quarter turn on
      {1, 16 * 33 + 32, {{0, -0.5f, 0}, {0, -1, 0}, {1, 1, 1}, {1, 1}}},      // last copy of the lower pole
      {2, 0, {{-0.5f, 0, 0.5f}, {0, 1, 0}, {1, 1, 1}, {0, 1}}},
      {3, 0, {{0.5f, 0.5f, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0}}},     // cylinder top row
      {3, 33, {{0.5f, -0.5f, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1}}},   // bottom row
      {3, 66, {{0, 0.5f, 0}, {0, 1, 0}, {1, 1, 1}, {0.5f, 0.5f}}},  // top cap centre
      {3, 100, {{0, -0.5f, 0}, {0, -1, 0}, {1, 1, 1}, {0.5f, 0.5f}}},  // bottom cap centre
      {4, 0, {{0, 0.5f, 0}, normalize({std::cos(kPi / 32), 0.5f, std::sin(kPi / 32)}), {1, 1, 1}, {0.5f / 32, 0}}},
      {4, 32, {{0, 0.5f, 0}, normalize({std::cos(kPi / 32), 0.5f, std::sin(kPi / 32)}), {1, 1, 1}, {1, 0}}},
      {4, 33, {{0.5f, -0.5f, 0}, cone_side, {1, 1, 1}, {0, 1}}},
      {5, 0, {{0.35f, 0.15f, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0}}},            // torus: top of the tube
      {5, 4 * 49, {{0.5f, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 0.25f}}},         // its outer equator
      {5, 4 * 49 + 12, {{0, 0, 0.5f}, {0, 0, 1}, {1, 1, 1}, {0.25f, 0.25f}}},
      {6, 0, {{0, 1, 0}, {0, 1, 0}, {1, 1, 1}, {0, 0}}},                 // capsule top
      {6, 8 * 33, {{0.5f, 0.5f, 0}, {1, 0, 0}, {1, 1, 1}, {0, 8.0f / 17}}},   // equator, upper half
      {6, 9 * 33, {{0.5f, -0.5f, 0}, {1, 0, 0}, {1, 1, 1}, {0, 9.0f / 17}}},  // the same ring, lower half
      {6, 17 * 33, {{0, -1, 0}, {0, -1, 0}, {1, 1, 1}, {0, 1}}},
      {7, 8, {{-0.5f, -0.5f, 0.5f}, {0, r2, r2}, {1, 1, 1}, {0, 1}}},    // wedge slope: planar uv from above
      {7, 12, {{0.5f, -0.5f, 0.5f}, {1, 0, 0}, {1, 1, 1}, {1, 1}}},      // right triangle: uv from the side
      {8, 4, {{-0.5f, -0.5f, -0.5f}, normalize({0, 1, -2}), {1, 1, 1}, {0, 1}}},  // pyramid back
      {9, 0, {{0.25f, 0.5f, 0}, frustum_side, {1, 1, 1}, {0, 0}}},
      {9, 33, {{0.5f, -0.5f, 0}, frustum_side, {1, 1, 1}, {0, 1}}},
      {10, 8 * 33, {{0.5f, 0, 0}, {1, 0, 0}, {1, 1, 1}, {0, 1}}},            // dome rim
      {10, 9 * 33, {{0, 0, 0}, {0, -1, 0}, {1, 1, 1}, {0.5f, 0.5f}}},        // its floor's centre
      {11, 66, {{0.4f, 0.5f, 0}, {-1, 0, 0}, {1, 1, 1}, {0, 0}}},            // tube inner wall
      {11, 99, {{0.4f, -0.5f, 0}, {-1, 0, 0}, {1, 1, 1}, {0, 1}}},
      {12, 0, {{-0.3f, -0.5f, 0.5f}, {0, 0, 1}, {1, 1, 1}, {0.2f, 1}}},      // arch front, inner foot
      {12, 1, {{-0.5f, -0.5f, 0.5f}, {0, 0, 1}, {1, 1, 1}, {0, 1}}},
      {13, 0, {{-0.5f, -0.25f, 0.5f}, {0, 1, 0}, {1, 1, 1}, {0, 1}}},        // first tread
      {13, 4, {{-0.5f, -0.5f, 0.5f}, {0, 0, 1}, {1, 1, 1}, {0, 1}}},         // first riser
  };
  const auto meshes = builtin_meshes();
  for (const Sample& s : samples) {
    SCOPED_TRACE(::testing::Message() << kNames[s.mesh] << " vertex " << s.vertex);
    ASSERT_LT(s.vertex, meshes[s.mesh].vertices.size());
    const Vertex& v = meshes[s.mesh].vertices[s.vertex];
    const std::pair<Vec3, Vec3> vectors[] = {{v.position, s.want.position}, {v.normal, s.want.normal}};
    for (const auto& [got, want] : vectors) {
      EXPECT_NEAR(got.x, want.x, 1e-5f);
      EXPECT_NEAR(got.y, want.y, 1e-5f);
      EXPECT_NEAR(got.z, want.z, 1e-5f);
    }
    EXPECT_NEAR(v.uv.x, s.want.uv.x, 1e-5f);
    EXPECT_NEAR(v.uv.y, s.want.uv.y, 1e-5f);
  }
}

}  // namespace
}  // namespace hv::engine
