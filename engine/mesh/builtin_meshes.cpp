#include "engine/mesh/builtin_meshes.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "engine/math/scalar.h"

namespace hv::engine {
namespace {

constexpr float h = 0.5f;

float frac(uint32_t i, uint32_t n) { return static_cast<float>(i) / static_cast<float>(n); }

void face(Mesh& m, std::initializer_list<Vec3> points, Vec3 reference) {
  m.add_polygon(std::span<const Vec3>(points.begin(), points.size()), reference);
}

// Joins `rows` rows of `columns` + 1 vertices, starting at `base`, into
// quads of two triangles each.
void grid(Mesh& m, uint32_t base, uint32_t rows, uint32_t columns) {
  const uint32_t stride = columns + 1;
  for (uint32_t r = 0; r + 1 < rows; ++r)
    for (uint32_t c = 0; c < columns; ++c) {
      const uint32_t b = base + r * stride + c;
      m.indices.insert(m.indices.end(), {b, b + 1, b + stride, b + 1, b + stride + 1, b + stride});
    }
}

void vertex(Mesh& m, Vec3 p, Vec3 n, Vec2 uv) { m.vertices.push_back({p, n, {1, 1, 1}, uv}); }

Mesh cube() {
  Mesh m;
  m.add_quad({h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}, {1, 0, 0});
  m.add_quad({-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}, {-1, 0, 0});
  m.add_quad({-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}, {0, 1, 0});
  m.add_quad({-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}, {0, -1, 0});
  m.add_quad({-h, -h, h}, {h, -h, h}, {h, h, h}, {-h, h, h}, {0, 0, 1});
  m.add_quad({h, -h, -h}, {-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {0, 0, -1});
  return m;
}

// Rings 0..`rings` of a sphere of radius 0.5 from the top down to the
// polar angle `span`, 33 columns each, joined into a grid.
void sphere_rings(Mesh& m, uint32_t rings, float span) {
  for (uint32_t r = 0; r <= rings; ++r) {
    const float phi = frac(r, rings) * span;
    for (uint32_t c = 0; c <= 32; ++c) {
      const float th = frac(c, 32) * 2 * kPi;
      const Vec3 n{std::cos(th) * std::sin(phi), std::cos(phi), std::sin(th) * std::sin(phi)};
      vertex(m, n * 0.5f, n, {frac(c, 32), frac(r, rings)});
    }
  }
  grid(m, 0, rings + 1, 32);
}

Mesh sphere() {
  Mesh m;
  sphere_rings(m, 16, kPi);
  return m;
}

Mesh plane() {
  Mesh m;
  m.add_quad({-h, 0, h}, {h, 0, h}, {h, 0, -h}, {-h, 0, -h}, {0, 1, 0});
  return m;
}

// Two rows of 33 vertices, top radius `top` at y 0.5 and bottom radius
// `bottom` at y -0.5, with normals normalise(cos, slope, sin).
void side_rows(Mesh& m, float top, float bottom, float slope) {
  const auto base = static_cast<uint32_t>(m.vertices.size());
  for (int row = 0; row < 2; ++row) {
    const float r = row == 0 ? top : bottom;
    const float y = row == 0 ? h : -h;
    for (uint32_t c = 0; c <= 32; ++c) {
      const float th = frac(c, 32) * 2 * kPi;
      const Vec3 n = normalize({std::cos(th), slope, std::sin(th)});
      vertex(m, {r * std::cos(th), y, r * std::sin(th)}, n, {frac(c, 32), static_cast<float>(row)});
    }
  }
  grid(m, base, 2, 32);
}

Mesh cylinder() {
  Mesh m;
  side_rows(m, 0.5f, 0.5f, 0.0f);
  m.add_disc(h, 0.5f, 32, true);
  m.add_disc(-h, 0.5f, 32, false);
  return m;
}

Mesh cone() {
  Mesh m;
  for (uint32_t c = 0; c <= 32; ++c) {
    const float mid = (static_cast<float>(c) + 0.5f) / 32.0f * 2 * kPi;
    vertex(m, {0, h, 0}, normalize({std::cos(mid), 0.5f, std::sin(mid)}),
           {std::min((static_cast<float>(c) + 0.5f) / 32.0f, 1.0f), 0});
  }
  for (uint32_t c = 0; c <= 32; ++c) {
    const float th = frac(c, 32) * 2 * kPi;
    vertex(m, {0.5f * std::cos(th), -h, 0.5f * std::sin(th)},
           normalize({std::cos(th), 0.5f, std::sin(th)}), {frac(c, 32), 1});
  }
  grid(m, 0, 2, 32);
  m.add_disc(-h, 0.5f, 32, false);
  return m;
}

Mesh torus() {
  Mesh m;
  for (uint32_t r = 0; r <= 16; ++r) {
    const float phi = frac(r, 16) * 2 * kPi;
    for (uint32_t c = 0; c <= 48; ++c) {
      const float th = frac(c, 48) * 2 * kPi;
      const float ring = 0.35f + 0.15f * std::sin(phi);
      vertex(m, {std::cos(th) * ring, 0.15f * std::cos(phi), std::sin(th) * ring},
             {std::sin(phi) * std::cos(th), std::cos(phi), std::sin(phi) * std::sin(th)},
             {frac(c, 48), frac(r, 16)});
    }
  }
  grid(m, 0, 17, 48);
  return m;
}

Mesh capsule() {
  Mesh m;
  for (uint32_t r = 0; r <= 17; ++r) {
    // The equator ring comes twice: once for each half sphere.
    const bool upper = r <= 8;
    const float phi = frac(upper ? r : r - 1, 16) * kPi;
    const float lift = upper ? 0.5f : -0.5f;
    for (uint32_t c = 0; c <= 32; ++c) {
      const float th = frac(c, 32) * 2 * kPi;
      const Vec3 n{std::cos(th) * std::sin(phi), std::cos(phi), std::sin(th) * std::sin(phi)};
      vertex(m, {0.5f * n.x, 0.5f * n.y + lift, 0.5f * n.z}, n, {frac(c, 32), frac(r, 17)});
    }
  }
  grid(m, 0, 18, 32);
  return m;
}

void wedge_bottom(Mesh& m) {
  face(m, {{-h, -h, -h}, {h, -h, -h}, {h, -h, h}, {-h, -h, h}}, {0, -1, 0});
}
void wedge_back(Mesh& m) {
  face(m, {{-h, -h, -h}, {-h, h, -h}, {h, h, -h}, {h, -h, -h}}, {0, 0, -1});
}

Mesh wedge() {
  Mesh m;
  wedge_bottom(m);
  wedge_back(m);
  face(m, {{-h, -h, h}, {h, -h, h}, {h, h, -h}, {-h, h, -h}}, {0, 1, 0});
  face(m, {{h, -h, h}, {h, -h, -h}, {h, h, -h}}, {1, 0, 0});
  face(m, {{-h, -h, -h}, {-h, -h, h}, {-h, h, -h}}, {-1, 0, 0});
  return m;
}

Mesh pyramid() {
  Mesh m;
  const Vec3 apex{0, h, 0};
  wedge_bottom(m);
  face(m, {{-h, -h, -h}, {h, -h, -h}, apex}, {0, 0.25f, -0.5f});
  face(m, {{h, -h, -h}, {h, -h, h}, apex}, {0.5f, 0.25f, 0});
  face(m, {{h, -h, h}, {-h, -h, h}, apex}, {0, 0.25f, 0.5f});
  face(m, {{-h, -h, h}, {-h, -h, -h}, apex}, {-0.5f, 0.25f, 0});
  return m;
}

Mesh frustum() {
  Mesh m;
  side_rows(m, 0.25f, 0.5f, 0.25f);
  m.add_disc(h, 0.25f, 32, true);
  m.add_disc(-h, 0.5f, 32, false);
  return m;
}

Mesh dome() {
  Mesh m;
  sphere_rings(m, 8, kPi / 2);
  m.add_disc(0, 0.5f, 32, false);
  return m;
}

Mesh tube() {
  Mesh m;
  side_rows(m, 0.5f, 0.5f, 0.0f);
  const auto inner = static_cast<uint32_t>(m.vertices.size());
  for (int row = 0; row < 2; ++row)
    for (uint32_t c = 0; c <= 32; ++c) {
      const float th = frac(c, 32) * 2 * kPi;
      vertex(m, {0.4f * std::cos(th), row == 0 ? h : -h, 0.4f * std::sin(th)},
             {-std::cos(th), 0, -std::sin(th)}, {frac(c, 32), static_cast<float>(row)});
    }
  // The inner wall faces the axis, so its quads wind the other way.
  for (uint32_t c = 0; c < 32; ++c) {
    const uint32_t l = inner + c;
    m.indices.insert(m.indices.end(), {l, l + 33, l + 1, l + 1, l + 33, l + 34});
  }
  for (uint32_t i = 0; i < 32; ++i) {
    const float a0 = frac(i, 32) * 2 * kPi, a1 = frac(i + 1, 32) * 2 * kPi;
    const float c0 = std::cos(a0), s0 = std::sin(a0), c1 = std::cos(a1), s1 = std::sin(a1);
    for (float y : {h, -h})
      face(m, {{0.5f * c0, y, 0.5f * s0}, {0.5f * c1, y, 0.5f * s1}, {0.4f * c1, y, 0.4f * s1},
               {0.4f * c0, y, 0.4f * s0}},
           {0, y > 0 ? 1.0f : -1.0f, 0});
  }
  return m;
}

Mesh arch() {
  std::vector<Vec2> inner{{-0.3f, -h}}, outer{{-h, -h}};
  for (uint32_t k = 0; k <= 16; ++k) {
    const float a = kPi - static_cast<float>(k) * kPi / 16;
    const float ca = std::cos(a), sa = std::sin(a);
    inner.push_back({0.3f * ca, 0.3f * sa});
    const float reach = std::min(0.5f / std::max(std::abs(ca), 1e-6f), 0.5f / std::max(sa, 1e-6f));
    outer.push_back({ca * reach, sa * reach});
  }
  inner.push_back({0.3f, -h});
  outer.push_back({h, -h});

  Mesh m;
  for (float z : {h, -h})
    for (size_t k = 0; k + 1 < inner.size(); ++k)
      face(m, {{inner[k].x, inner[k].y, z}, {outer[k].x, outer[k].y, z},
               {outer[k + 1].x, outer[k + 1].y, z}, {inner[k + 1].x, inner[k + 1].y, z}},
           {0, 0, z > 0 ? 1.0f : -1.0f});
  for (size_t k = 0; k + 1 < inner.size(); ++k) {
    const Vec2 a = inner[k], b = inner[k + 1];
    const float mx = (a.x + b.x) / 2, my = (a.y + b.y) / 2;
    // Face into the opening: sideways on the straight legs, toward the
    // curve's centre elsewhere.
    Vec3 ref = my <= 1e-4f ? Vec3{mx < 0 ? 1.0f : -1.0f, 0, 0} : Vec3{-mx, -my, 0};
    face(m, {{a.x, a.y, h}, {b.x, b.y, h}, {b.x, b.y, -h}, {a.x, a.y, -h}}, ref);
  }
  face(m, {{h, -h, h}, {h, -h, -h}, {h, h, -h}, {h, h, h}}, {1, 0, 0});
  face(m, {{-h, -h, -h}, {-h, -h, h}, {-h, h, h}, {-h, h, -h}}, {-1, 0, 0});
  face(m, {{-h, h, h}, {h, h, h}, {h, h, -h}, {-h, h, -h}}, {0, 1, 0});
  face(m, {{-h, -h, -h}, {-0.3f, -h, -h}, {-0.3f, -h, h}, {-h, -h, h}}, {0, -1, 0});
  face(m, {{0.3f, -h, -h}, {h, -h, -h}, {h, -h, h}, {0.3f, -h, h}}, {0, -1, 0});
  return m;
}

Mesh stairs() {
  Mesh m;
  for (int k = 0; k < 4; ++k) {
    const float t = static_cast<float>(k + 1) / 4 - h;
    const float f = h - static_cast<float>(k) / 4;
    const float g = h - static_cast<float>(k + 1) / 4;
    const float low = static_cast<float>(k) / 4 - h;
    face(m, {{-h, t, f}, {h, t, f}, {h, t, g}, {-h, t, g}}, {0, 1, 0});
    face(m, {{-h, low, f}, {h, low, f}, {h, t, f}, {-h, t, f}}, {0, 0, 1});
    face(m, {{h, -h, f}, {h, -h, g}, {h, t, g}, {h, t, f}}, {1, 0, 0});
    face(m, {{-h, -h, g}, {-h, -h, f}, {-h, t, f}, {-h, t, g}}, {-1, 0, 0});
  }
  wedge_back(m);
  wedge_bottom(m);
  return m;
}

}  // namespace

std::vector<Mesh> builtin_meshes() {
  std::vector<Mesh> out;
  out.reserve(kBuiltinMeshCount);
  out.push_back(cube());
  out.push_back(sphere());
  out.push_back(plane());
  out.push_back(cylinder());
  out.push_back(cone());
  out.push_back(torus());
  out.push_back(capsule());
  out.push_back(wedge());
  out.push_back(pyramid());
  out.push_back(frustum());
  out.push_back(dome());
  out.push_back(tube());
  out.push_back(arch());
  out.push_back(stairs());
  return out;
}

}  // namespace hv::engine
