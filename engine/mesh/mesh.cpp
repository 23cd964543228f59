#include "engine/mesh/mesh.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace hv::engine {

std::string part_text(const MeshPart& p) {
  return "Part { first: " + std::to_string(p.first) + ", count: " + std::to_string(p.count) +
         ", material: " + std::to_string(p.material) + " }";
}

void Mesh::add_quad(Vec3 c0, Vec3 c1, Vec3 c2, Vec3 c3, Vec3 normal) {
  const auto b = static_cast<uint32_t>(vertices.size());
  const Vec3 tint{1, 1, 1};
  vertices.push_back({c0, normal, tint, {0, 1}});
  vertices.push_back({c1, normal, tint, {1, 1}});
  vertices.push_back({c2, normal, tint, {1, 0}});
  vertices.push_back({c3, normal, tint, {0, 0}});
  indices.insert(indices.end(), {b, b + 1, b + 2, b, b + 2, b + 3});
}

void Mesh::add_polygon(std::span<const Vec3> p, Vec3 reference) {
  const size_t k = p.size();
  Vec3 n;
  for (size_t i = 0; i < k; ++i) {
    const Vec3 a = p[i], b = p[(i + 1) % k];
    n.x += (a.y - b.y) * (a.z + b.z);
    n.y += (a.z - b.z) * (a.x + b.x);
    n.z += (a.x - b.x) * (a.y + b.y);
  }
  const bool flipped = dot(n, reference) < 0;
  if (flipped) n = -n;
  const float inv = 1.0f / length(n);
  n = std::isfinite(inv) && inv > 0 ? n * inv : Vec3{};
  const auto f = static_cast<uint32_t>(vertices.size());
  const float ax = std::abs(n.x), ay = std::abs(n.y), az = std::abs(n.z);
  for (const Vec3& q : p) {
    Vec2 uv;
    if (ay >= ax && ay >= az) uv = {q.x + 0.5f, q.z + 0.5f};
    else if (ax >= az) uv = {q.z + 0.5f, 0.5f - q.y};
    else uv = {q.x + 0.5f, 0.5f - q.y};
    vertices.push_back({q, n, {1, 1, 1}, uv});
  }
  for (uint32_t i = 1; i + 1 < k; ++i) {
    if (flipped) indices.insert(indices.end(), {f, f + i + 1, f + i});
    else indices.insert(indices.end(), {f, f + i, f + i + 1});
  }
}

void Mesh::add_disc(float y, float radius, uint32_t n, bool facing_up) {
  const float s = facing_up ? 1.0f : -1.0f;
  const auto c = static_cast<uint32_t>(vertices.size());
  vertices.push_back({{0, y, 0}, {0, s, 0}, {1, 1, 1}, {0.5f, 0.5f}});
  for (uint32_t j = 0; j <= n; ++j) {
    const float a = static_cast<float>(j) / static_cast<float>(n) * 2.0f * std::numbers::pi_v<float>;
    const float ca = std::cos(a), sa = std::sin(a);
    vertices.push_back({{radius * ca, y, radius * sa}, {0, s, 0}, {1, 1, 1},
                        {0.5f + 0.5f * ca, 0.5f + 0.5f * sa}});
  }
  for (uint32_t j = 0; j < n; ++j) {
    const uint32_t r0 = c + 1 + j, r1 = c + 2 + j;
    if (facing_up) indices.insert(indices.end(), {c, r1, r0});
    else indices.insert(indices.end(), {c, r0, r1});
  }
}

void Mesh::append(const Mesh& other) {
  if (other.indices.empty()) return;
  if (&other == this) {
    const Mesh copy = other;
    append(copy);
    return;
  }
  const auto v0 = static_cast<uint32_t>(vertices.size());
  const auto i0 = static_cast<uint32_t>(indices.size());
  if (parts.empty() && i0 > 0) parts.push_back({0, i0, 0});
  vertices.insert(vertices.end(), other.vertices.begin(), other.vertices.end());
  // Grow by doubling: a model appends once per part, and reserving just
  // enough each time would copy the whole list on every append.
  const size_t needed = indices.size() + other.indices.size();
  if (needed > indices.capacity()) indices.reserve(std::max(needed, 2 * indices.capacity()));
  indices.resize(needed);
  std::transform(other.indices.begin(), other.indices.end(), indices.begin() + i0,
                 [v0](uint32_t i) { return i + v0; });
  // The ranges are extended in place: copying them on every append would
  // make a model of many differently coloured parts quadratic.
  if (other.parts.empty()) add_part({i0, static_cast<uint32_t>(other.indices.size()), 0});
  for (MeshPart p : other.parts) add_part({p.first + i0, p.count, p.material});
  if (parts.size() == 1 && parts[0].material == 0) parts.clear();
}

void Mesh::append(Mesh&& other) {
  if (other.indices.empty() || &other == this || !vertices.empty() || !indices.empty() || !parts.empty()) {
    append(static_cast<const Mesh&>(other));
    return;
  }
  // What appending to an empty mesh gives: the same lists, with ranges that
  // continue each other in one material merged.
  vertices = std::move(other.vertices);
  indices = std::move(other.indices);
  std::vector<MeshPart> theirs = std::move(other.parts);
  other = Mesh{};
  for (const MeshPart& p : theirs) add_part(p);
  if (parts.size() == 1 && parts[0].material == 0) parts.clear();
}

void Mesh::add_part(MeshPart p) {
  if (!parts.empty() && parts.back().material == p.material && p.first == parts.back().first + parts.back().count)
    parts.back().count += p.count;
  else
    parts.push_back(p);
}

Mesh& Mesh::set_material(uint32_t material) {
  if (parts.empty()) parts.push_back({0, static_cast<uint32_t>(indices.size()), 0});
  for (MeshPart& p : parts) p.material = material;
  return *this;
}

Status Mesh::validate() const {
  const size_t n = vertices.size();
  for (uint32_t i : indices)
    if (i >= n) return fail("index " + std::to_string(i) + " but only " + std::to_string(n) + " vertices");
  if (indices.size() % 3 != 0) return fail("index count is not a multiple of 3");
  for (const MeshPart& p : parts) {
    if (p.first % 3 != 0 || p.count % 3 != 0)
      return fail("part " + part_text(p) + " does not cover whole triangles");
    if (uint64_t{p.first} + p.count > indices.size())
      return fail("part " + part_text(p) + " runs past the " + std::to_string(indices.size()) + " indices");
  }
  return {};
}

namespace {

float angle_of(uint32_t i, uint32_t n) {
  return static_cast<float>(i) / static_cast<float>(n) * 2.0f * std::numbers::pi_v<float>;
}

uint32_t side_count(uint32_t segments) { return segments < 4 ? 3 : segments; }

}  // namespace

Mesh cylinder_mesh(uint32_t segments) {
  const uint32_t n = side_count(segments);
  Mesh m;
  for (uint32_t i = 0; i < n; ++i) {
    const float a0 = angle_of(i, n), a1 = angle_of(i + 1, n);
    const float mid = (static_cast<float>(i) + 0.5f) / static_cast<float>(n) * 2.0f * std::numbers::pi_v<float>;
    m.add_quad({0.5f * std::cos(a1), -0.5f, 0.5f * std::sin(a1)},
               {0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)},
               {0.5f * std::cos(a0), 0.5f, 0.5f * std::sin(a0)},
               {0.5f * std::cos(a1), 0.5f, 0.5f * std::sin(a1)}, {std::cos(mid), 0, std::sin(mid)});
  }
  m.add_disc(0.5f, 0.5f, n, true);
  m.add_disc(-0.5f, 0.5f, n, false);
  return m;
}

Mesh cone_mesh(uint32_t segments) {
  const uint32_t n = side_count(segments);
  Mesh m;
  for (uint32_t i = 0; i < n; ++i) {
    const float a0 = angle_of(i, n), a1 = angle_of(i + 1, n);
    const Vec3 p{0.5f * std::cos(a1), -0.5f, 0.5f * std::sin(a1)};
    const Vec3 q{0.5f * std::cos(a0), -0.5f, 0.5f * std::sin(a0)};
    const Vec3 apex{0, 0.5f, 0};
    const Vec3 normal = normalize(cross(q - p, apex - p));
    const auto b = static_cast<uint32_t>(m.vertices.size());
    m.vertices.push_back({p, normal, {1, 1, 1}, {1, 1}});
    m.vertices.push_back({q, normal, {1, 1, 1}, {0, 1}});
    m.vertices.push_back({apex, normal, {1, 1, 1}, {0.5f, 0}});
    m.indices.insert(m.indices.end(), {b, b + 1, b + 2});
  }
  m.add_disc(-0.5f, 0.5f, n, false);
  return m;
}

}  // namespace hv::engine
