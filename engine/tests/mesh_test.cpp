#include <gtest/gtest.h>

#include "engine/mesh/mesh.h"

#include <cmath>
#include <numbers>

namespace hv::engine {
namespace {

Mesh quad_mesh() {
  Mesh m;
  m.add_quad({0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 1});
  return m;
}

TEST(Mesh, QuadHasUprightUvsAndTwoTriangles) {
  Mesh m = quad_mesh();
  ASSERT_EQ(m.vertices.size(), 4u);
  EXPECT_EQ(m.indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(m.vertices[0].uv, (Vec2{0, 1}));
  EXPECT_EQ(m.vertices[2].uv, (Vec2{1, 0}));
  EXPECT_EQ(m.vertices[3].tint, (Vec3{1, 1, 1}));
}

// A face's winding and normal follow the reference side, whichever order
// its points come in.
TEST(Mesh, PolygonFacesItsReferenceSide) {
  const Vec3 ccw[] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
  const Vec3 cw[] = {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}};
  for (const Vec3* points : {ccw, cw}) {
    Mesh m;
    m.add_polygon(std::span<const Vec3>(points, 4), {0, 0, 1});
    ASSERT_EQ(m.indices.size(), 6u);
    EXPECT_EQ(m.vertices[0].normal, (Vec3{0, 0, 1}));
    const Vec3 a = m.vertices[m.indices[0]].position, b = m.vertices[m.indices[1]].position,
               c = m.vertices[m.indices[2]].position;
    EXPECT_GT(cross(b - a, c - a).z, 0) << "front must face +z";
  }
  Mesh degenerate;
  const Vec3 line[] = {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  degenerate.add_polygon(line, {0, 1, 0});
  EXPECT_EQ(degenerate.vertices[0].normal, Vec3{});
}

TEST(Mesh, AppendMergesPartsAndOffsetsIndices) {
  // Parts onto an empty mesh are kept.
  Mesh a;
  Mesh b = quad_mesh();
  b.parts = {{0, 6, 2}};
  a.append(b);
  EXPECT_EQ(a.parts, (std::vector<MeshPart>{{0, 6, 2}}));

  // Two meshes without parts stay without parts.
  Mesh c = quad_mesh();
  c.append(quad_mesh());
  EXPECT_TRUE(c.parts.empty());
  EXPECT_EQ(c.indices.size(), 12u);
  EXPECT_EQ(c.indices[6], 4u);

  // The same material continuing the last part extends it.
  Mesh d = quad_mesh();
  d.set_material(3);
  Mesh e = quad_mesh();
  e.set_material(3);
  d.append(e);
  EXPECT_EQ(d.parts, (std::vector<MeshPart>{{0, 12, 3}}));
  // Of two incoming parts, the first continues the last one there.
  Mesh two = quad_mesh();
  two.append(quad_mesh().set_material(7));
  two.parts[0].material = 3;
  d.append(two);
  EXPECT_EQ(d.parts, (std::vector<MeshPart>{{0, 18, 3}, {18, 6, 7}}));
  EXPECT_EQ(d.indices[18], 12u);
  // A mesh appended to itself doubles.
  d.append(d);
  EXPECT_EQ(d.parts, (std::vector<MeshPart>{{0, 18, 3}, {18, 6, 7}, {24, 18, 3}, {42, 6, 7}}));
  EXPECT_EQ(d.vertices.size(), 32u);
  EXPECT_EQ(d.indices[24], 16u);

  Mesh f = quad_mesh();
  Mesh g = quad_mesh();
  g.set_material(5);
  f.append(g);
  EXPECT_EQ(f.parts, (std::vector<MeshPart>{{0, 6, 0}, {6, 6, 5}}));

  // A mesh without indices adds nothing, not even its vertices.
  Mesh h = quad_mesh();
  Mesh loose;
  loose.vertices.resize(3);
  h.append(loose);
  EXPECT_EQ(h.vertices.size(), 4u);
}

// Taking a mesh over gives what copying it in gives.
TEST(Mesh, AppendingATemporaryEqualsAppendingACopy) {
  Mesh unmerged = quad_mesh();
  unmerged.append(quad_mesh().set_material(4));
  unmerged.set_material(6);  // two ranges of material 6 that continue each other
  Mesh zero = quad_mesh();
  zero.parts = {{0, 6, 0}};
  Mesh loose;
  loose.vertices.resize(3);
  Mesh two = quad_mesh();
  two.append(quad_mesh().set_material(2));
  const Mesh* const bases[] = {nullptr, &two};
  for (const Mesh* onto : bases) {
    for (const Mesh& in : {quad_mesh(), unmerged, zero, loose, two}) {
      Mesh copied = onto ? *onto : Mesh{};
      copied.append(in);
      Mesh taken = onto ? *onto : Mesh{};
      taken.append(Mesh(in));
      EXPECT_EQ(taken.vertices, copied.vertices);
      EXPECT_EQ(taken.indices, copied.indices);
      EXPECT_EQ(taken.parts, copied.parts);
    }
  }
  Mesh merged;
  merged.append(Mesh(unmerged));
  EXPECT_EQ(merged.parts, (std::vector<MeshPart>{{0, 12, 6}}));
}

// A model of many parts is one append per part: the lists must grow by
// doubling, not by the size of each part, or building it takes quadratic
// time.
TEST(Mesh, AppendingManyMeshesMovesTheListsOnlyAFewTimes) {
  const Mesh part = quad_mesh();
  Mesh whole;
  int index_moves = 0, vertex_moves = 0;
  for (int i = 0; i < 1000; ++i) {
    const uint32_t* indices = whole.indices.data();
    const Vertex* vertices = whole.vertices.data();
    whole.append(part);
    index_moves += whole.indices.data() != indices;
    vertex_moves += whole.vertices.data() != vertices;
  }
  ASSERT_EQ(whole.indices.size(), 6000u);
  EXPECT_LE(index_moves, 30);
  EXPECT_LE(vertex_moves, 30);
}

TEST(Mesh, SetMaterialCoversAllIndices) {
  Mesh m;
  m.indices.resize(36);
  m.set_material(4);
  EXPECT_EQ(m.parts, (std::vector<MeshPart>{{0, 36, 4}}));
}

TEST(Mesh, ValidateReportsTheFirstProblem) {
  Mesh m = quad_mesh();
  EXPECT_TRUE(m.validate());

  Mesh bad_index = quad_mesh();
  bad_index.indices[4] = 9;
  EXPECT_EQ(bad_index.validate().error().message, "index 9 but only 4 vertices");

  Mesh ragged = quad_mesh();
  ragged.indices.push_back(0);
  EXPECT_EQ(ragged.validate().error().message, "index count is not a multiple of 3");

  Mesh split = quad_mesh();
  split.parts = {{1, 3, 0}};
  EXPECT_EQ(split.validate().error().message,
            "part Part { first: 1, count: 3, material: 0 } does not cover whole triangles");

  Mesh past = quad_mesh();
  past.parts = {{3, 6, 0}};
  EXPECT_EQ(past.validate().error().message,
            "part Part { first: 3, count: 6, material: 0 } runs past the 6 indices");

  EXPECT_TRUE(Mesh{}.validate());
}

TEST(Mesh, FacetedShapesHaveAtLeastThreeSides) {
  const std::pair<uint32_t, size_t> sides[] = {{0, 3}, {3, 3}, {4, 4}, {6, 6}};
  for (auto [segments, n] : sides) {
    // n side quads and two discs of n triangles.
    EXPECT_EQ(cylinder_mesh(segments).indices.size(), n * 6 + n * 6) << segments;
    // n side triangles and one disc.
    EXPECT_EQ(cone_mesh(segments).indices.size(), n * 3 + n * 3) << segments;
  }
  EXPECT_TRUE(cylinder_mesh(6).validate());
  EXPECT_TRUE(cone_mesh(4).validate());
}

// A disc is a centre and n + 1 rim vertices (the seam repeated), wound to
// face the side it was asked for.
TEST(Mesh, DiscsFaceUpOrDown) {
  for (bool up : {true, false}) {
    Mesh m;
    m.add_disc(0.25f, 2, 4, up);
    ASSERT_EQ(m.vertices.size(), 6u);
    ASSERT_EQ(m.indices.size(), 12u);
    const float s = up ? 1.0f : -1.0f;
    EXPECT_EQ(m.vertices[0].position, (Vec3{0, 0.25f, 0}));
    EXPECT_EQ(m.vertices[0].uv, (Vec2{0.5f, 0.5f}));
    EXPECT_EQ(m.vertices[1].position, (Vec3{2, 0.25f, 0}));
    EXPECT_EQ(m.vertices[1].uv, (Vec2{1, 0.5f}));
    EXPECT_NEAR(m.vertices[2].position.z, 2, 1e-6f);  // a quarter turn on, toward +z
    EXPECT_NEAR(m.vertices[2].uv.y, 1, 1e-6f);
    EXPECT_NEAR(m.vertices[5].position.x, 2, 1e-6f);  // the seam again
    for (const Vertex& v : m.vertices) EXPECT_EQ(v.normal, (Vec3{0, s, 0}));
    for (size_t t = 0; t < m.indices.size(); t += 3) {
      const Vec3 a = m.vertices[m.indices[t]].position, b = m.vertices[m.indices[t + 1]].position,
                 c = m.vertices[m.indices[t + 2]].position;
      EXPECT_GT(cross(b - a, c - a).y * s, 0) << "triangle " << t / 3 << (up ? " up" : " down");
    }
  }
}

// Faceted shapes are flat-shaded: each side carries the normal of its
// middle direction, and four cone sides put the base corners on the axes.
TEST(Mesh, FacetedSidesAreFlat) {
  const Mesh hex = cylinder_mesh(6);
  for (uint32_t i = 0; i < 6; ++i) {
    const float m = (static_cast<float>(i) + 0.5f) / 6 * 2 * std::numbers::pi_v<float>;
    for (uint32_t k = 0; k < 4; ++k) {
      const Vertex& v = hex.vertices[i * 4 + k];
      EXPECT_NEAR(v.normal.x, std::cos(m), 1e-6f) << i;
      EXPECT_NEAR(v.normal.z, std::sin(m), 1e-6f) << i;
      EXPECT_EQ(v.normal.y, 0.0f);
    }
  }
  const Mesh pyramid = cone_mesh(4);
  const Vec3 corners[] = {{0.5f, -0.5f, 0}, {0, -0.5f, 0.5f}, {-0.5f, -0.5f, 0}, {0, -0.5f, -0.5f}};
  for (uint32_t i = 0; i < 4; ++i) {
    // Side i runs from corner i + 1 to corner i, up to the apex.
    const Vertex* side = &pyramid.vertices[i * 3];
    const Vec3 p = corners[(i + 1) % 4], q = corners[i];
    EXPECT_NEAR(side[0].position.x, p.x, 1e-6f);
    EXPECT_NEAR(side[0].position.z, p.z, 1e-6f);
    EXPECT_NEAR(side[1].position.x, q.x, 1e-6f);
    EXPECT_NEAR(side[1].position.z, q.z, 1e-6f);
    EXPECT_EQ(side[2].position, (Vec3{0, 0.5f, 0}));
    // The face normal leans outward, toward the side's middle, and up.
    const Vec3 out = (p + q) * 0.5f;
    EXPECT_GT(dot(side[0].normal, Vec3{out.x, 0, out.z}), 0);
    EXPECT_GT(side[0].normal.y, 0);
    EXPECT_EQ(side[0].normal, side[2].normal);
    EXPECT_EQ(side[0].uv, (Vec2{1, 1}));
    EXPECT_EQ(side[2].uv, (Vec2{0.5f, 0}));
  }
}

// Flat faces get a uv projected along the axis their normal leans on most.
TEST(Mesh, PolygonUvFollowsTheFacePlane) {
  struct UvCase {
    Vec3 reference;
    Vec3 point;  // the first of three
    Vec2 uv;
  };
  const UvCase cases[] = {
      {{0, 1, 0}, {0.25f, 0, -0.25f}, {0.75f, 0.25f}},  // floor: (x, z)
      {{1, 0, 0}, {0, 0.25f, -0.25f}, {0.25f, 0.25f}},  // side: (z, -y)
      {{0, 0, 1}, {0.25f, 0.25f, 0}, {0.75f, 0.25f}},   // front: (x, -y)
  };
  for (const UvCase& c : cases) {
    // A small triangle through the point, lying across the reference axis.
    const Vec3 r = c.reference;
    const Vec3 u = r.y != 0 ? Vec3{0.1f, 0, 0} : Vec3{0, 0.1f, 0};
    const Vec3 v = cross(r, u);
    const Vec3 points[] = {c.point, c.point + u, c.point + v};
    Mesh m;
    m.add_polygon(points, r);
    EXPECT_NEAR(dot(m.vertices[0].normal, r), 1, 1e-6f);
    EXPECT_NEAR(m.vertices[0].uv.x, c.uv.x, 1e-6f);
    EXPECT_NEAR(m.vertices[0].uv.y, c.uv.y, 1e-6f);
  }
}

}  // namespace
}  // namespace hv::engine
