#include "engine/mesh/hexsphere.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <span>

#include "engine/mesh/icosphere.h"
#include "engine/mesh/value_noise.h"

namespace hv::engine {
namespace {

using icosphere::Weight;

struct Sphere {
  std::vector<Vec3> positions;
  std::vector<std::array<uint32_t, 3>> triangles;
};

Sphere subdivide(uint32_t n) {
  icosphere::PointTable table(n);
  for (uint32_t i = 0; i < 12; ++i) table.request_corner(i, n);
  Sphere s;
  s.triangles.reserve(size_t{20} * n * n);
  for (const auto& face : icosphere::kFaces) {
    uint32_t A = face[0], B = face[1], C = face[2];
    const Vec3 pa = icosphere::kCorners[A], pb = icosphere::kCorners[B], pc = icosphere::kCorners[C];
    if (dot(cross(pb - pa, pc - pa), pa) < 0) std::swap(B, C);
    for (uint32_t F = 0; F < n; ++F) {
      for (uint32_t H = 0; H + F < n; ++H) {
        const uint32_t G = n - F - H;
        const uint32_t p0 = table.request({Weight{A, G}, Weight{B, F}, Weight{C, H}});
        const uint32_t p1 = table.request({Weight{A, G - 1}, Weight{B, F + 1}, Weight{C, H}});
        const uint32_t p2 = table.request({Weight{A, G - 1}, Weight{B, F}, Weight{C, H + 1}});
        s.triangles.push_back({p0, p1, p2});
        if (G >= 2) {
          const uint32_t p3 = table.request({Weight{A, G - 2}, Weight{B, F + 1}, Weight{C, H + 1}});
          s.triangles.push_back({p1, p3, p2});
        }
      }
    }
  }
  s.positions = std::move(table.positions);
  return s;
}

struct Entry {
  uint32_t first;
  uint32_t second;
  uint32_t triangle;
};

std::vector<HexTile> make_tiles(const Sphere& s) {
  const size_t count = s.positions.size();
  // Each vertex's triangles, in triangle order, as runs of one flat list.
  std::vector<uint32_t> start(count + 1, 0);
  for (const auto& tri : s.triangles)
    for (uint32_t v : tri) ++start[v + 1];
  for (size_t v = 0; v < count; ++v) start[v + 1] += start[v];
  std::vector<Entry> entries(start[count]);
  std::vector<uint32_t> filled(start.begin(), start.end() - 1);
  for (uint32_t t = 0; t < s.triangles.size(); ++t) {
    const auto [a, b, c] = s.triangles[t];
    entries[filled[a]++] = {b, c, t};
    entries[filled[b]++] = {c, a, t};
    entries[filled[c]++] = {a, b, t};
  }
  std::vector<HexTile> tiles(count);
  for (size_t v = 0; v < count; ++v) {
    HexTile& tile = tiles[v];
    tile.centre = s.positions[v];
    const std::span<const Entry> list(entries.data() + start[v], start[v + 1] - start[v]);
    if (list.empty()) continue;
    tile.corners.reserve(list.size());
    tile.neighbours.reserve(list.size());
    const Entry* e = &list.front();
    for (size_t step = 0; step < list.size() && e; ++step) {
      const auto& tri = s.triangles[e->triangle];
      tile.corners.push_back(normalize(s.positions[tri[0]] + s.positions[tri[1]] + s.positions[tri[2]]));
      tile.neighbours.push_back(e->second);
      const uint32_t want = e->second;
      auto next = std::find_if(list.begin(), list.end(), [&](const Entry& x) { return x.first == want; });
      e = next == list.end() ? nullptr : &*next;
    }
  }
  return tiles;
}

Vec3 seed_offset(uint32_t seed) {
  return {static_cast<float>(seed % 97) * 1.37f, static_cast<float>(seed % 89) * 2.11f,
          static_cast<float>(seed % 83) * 0.73f};
}

}  // namespace

HexPlanet build_hexsphere(const PlanetParams& params) {
  const uint32_t n = std::clamp<uint32_t>(params.detail, 1, 100);
  const float roughness = std::clamp(params.roughness, 0.0f, 1.0f);
  const float ice = std::clamp(params.ice, 0.0f, 1.0f);
  const float sea = std::min(std::clamp(params.sea, 0.0f, 1.0f), 1.0f);
  const float moisture_bias = std::clamp(params.moisture, -1.0f, 1.0f);
  const uint32_t seed = params.seed;

  const Sphere sphere = subdivide(n);
  HexPlanet planet;
  planet.tiles = make_tiles(sphere);
  planet.step = roughness * 0.012f + 0.004f;
  const size_t count = planet.tiles.size();

  const Vec3 o = seed_offset(seed);
  const float P = 0.4f + 0.25f * roughness;
  float weight_sum = 0;
  for (float k = 0, pk = 1; k < 6; ++k, pk *= P) weight_sum += pk;
  const uint32_t s_moist = seed ^ 0x5BD1u;
  const uint32_t s_lat = seed ^ 0x77u;

  std::vector<float> elevation(count), moisture(count), latitude(count);
  for (size_t t = 0; t < count; ++t) {
    const Vec3 c = planet.tiles[t].centre;
    const Vec3 q = c * 1.7f + o;
    float e = 0, pk = 1;
    for (uint32_t k = 0; k < 6; ++k, pk *= P) e += value_noise(q * kOctave203[k], seed + 101 * k) * pk;
    elevation[t] = e / weight_sum;
    const Vec3 qm = c * 2.4f - o;
    float m = 0, wk = 1;
    for (uint32_t k = 0; k < 4; ++k, wk *= 0.5f) m += value_noise(qm * kOctave203[k], s_moist + 101 * k) * wk;
    moisture[t] = m / 1.875f + moisture_bias * 0.35f;
    latitude[t] = std::abs(c.y) +
                  0.06f * (value_noise(c * 7.0f, s_lat) + 0.5f * value_noise(c * (7.0f * 2.03f), s_lat + 101)) / 1.5f;
  }

  std::vector<uint32_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](uint32_t x, uint32_t y) { return elevation[x] < elevation[y]; });
  std::vector<float> rank(count);
  for (size_t r = 0; r < count; ++r) rank[order[r]] = static_cast<float>(r) / static_cast<float>(count - 1);

  const float Q = 0.86f + 0.28f * (0.5f - ice);
  planet.terrain.resize(count);
  for (size_t t = 0; t < count; ++t) {
    const float h = rank[t], lat = latitude[t];
    HexTerrain& out = planet.terrain[t];
    if (h < sea) {
      out.level = 0;
      out.biome = lat > Q + 0.04f ? Biome::Ice : h < 0.55f * sea ? Biome::DeepWater : Biome::Water;
      continue;
    }
    const float hp = (h - sea) / std::max(1.0f - sea, 1e-6f);
    out.level = hp < 0.45f ? 1 : hp < 0.75f ? 2 : hp < 0.92f ? 3 : 4;
    const bool by_water = std::ranges::any_of(planet.tiles[t].neighbours, [&](uint32_t nb) { return rank[nb] < sea; });
    if (hp > 0.975f || (hp >= 0.45f && lat > Q - 0.04f)) out.biome = Biome::Snow;
    else if (lat > Q) out.biome = Biome::Ice;
    else if (hp > 0.9f) out.biome = Biome::Mountain;
    else if (hp < 0.06f && by_water) out.biome = Biome::Sand;
    else if (lat < 0.55f && moisture[t] < -0.12f) out.biome = Biome::Desert;
    else if (moisture[t] > 0.1f) out.biome = Biome::Forest;
    else out.biome = Biome::Grass;
  }
  return planet;
}

std::optional<uint32_t> hexsphere_tile_at(std::span<const HexTile> tiles, Vec3 direction) {
  const float len = length(direction);
  if (tiles.empty() || !(len > 0) || !std::isfinite(len)) return std::nullopt;
  const Vec3 d = direction * (1.0f / len);
  uint32_t current = 0;
  float best = -FLT_MAX;
  const auto starts = static_cast<uint32_t>(std::min<std::size_t>(12, tiles.size()));
  for (uint32_t t = 0; t < starts; ++t) {
    const float score = dot(tiles[t].centre, d);
    if (score >= best) {
      best = score;
      current = t;
    }
  }
  // Each move is to a strictly better tile, so the walk ends.
  for (;;) {
    std::optional<uint32_t> next;
    float next_score = -FLT_MAX;
    for (uint32_t nb : tiles[current].neighbours) {
      if (nb >= tiles.size()) continue;
      const float score = dot(tiles[nb].centre, d);
      if (score >= next_score) {
        next_score = score;
        next = nb;
      }
    }
    if (!next || !(next_score > best)) return current;
    current = *next;
    best = next_score;
  }
}

void hexsphere_add_face(Mesh& mesh, std::span<const Vec3> points, Vec3 outward, Vec3 color) {
  if (points.size() < 3) return;
  Vec3 normal = cross(points[1] - points[0], points[2] - points[0]);
  if (dot(normal, normal) < 1e-20f) normal = outward;
  const bool flipped = dot(outward, normal) < 0;
  if (flipped) normal = -normal;
  const float inv = 1.0f / length(normal);
  normal = std::isfinite(inv) ? normal * inv : Vec3{};
  const auto first = static_cast<uint32_t>(mesh.vertices.size());
  for (const Vec3& p : points) mesh.vertices.push_back({p, normal, color, {0, 0}});
  const auto count = static_cast<uint32_t>(points.size());
  for (uint32_t i = 1; i + 1 < count; ++i) {
    if (flipped) mesh.indices.insert(mesh.indices.end(), {first, first + i + 1, first + i});
    else mesh.indices.insert(mesh.indices.end(), {first, first + i, first + i + 1});
  }
}

}  // namespace hv::engine
