#include "engine/mesh/globe.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>
#include <unordered_set>

#include "engine/mesh/icosphere.h"
#include "engine/mesh/value_noise.h"

namespace hv::engine {
namespace {

using icosphere::Weight;

constexpr float kRidge207[] = {1.0f, 2.07f, 4.2848997f, 8.869742f, 18.360367f};

uint32_t mix_bits(uint32_t x) {
  x ^= x >> 16;
  x *= 0x7FEB352Du;
  x ^= x >> 15;
  return x;
}

// A small signed jitter in [-1, 1] from the low 16 bits of a hash.
float jitter(uint32_t h) { return static_cast<float>(h & 0xFFFFu) / 32767.5f - 1.0f; }

// The inverse of the matrix with columns a, b, c, as three columns.
std::array<Vec3, 3> face_frame(Vec3 a, Vec3 b, Vec3 c) {
  // Rows of the inverse are the cross products over the determinant.
  const Vec3 r0 = cross(b, c), r1 = cross(c, a), r2 = cross(a, b);
  const float inv = 1.0f / dot(a, r0);
  return {Vec3{r0.x, r1.x, r2.x} * inv, Vec3{r0.y, r1.y, r2.y} * inv, Vec3{r0.z, r1.z, r2.z} * inv};
}

void grid_and_triangles(Globe& g) {
  const uint32_t R = g.resolution;
  icosphere::PointTable table(R);
  for (std::size_t f = 0; f < icosphere::kFaces.size(); ++f) {
    const auto& face = icosphere::kFaces[f];
    const uint32_t A = face[0], B = face[1], C = face[2];
    g.face_frames[f] = face_frame(icosphere::kCorners[A], icosphere::kCorners[B], icosphere::kCorners[C]);
    std::vector<uint32_t>& grid = g.face_grids[f];
    for (uint32_t K = 0; K <= R; ++K)
      for (uint32_t N = 0; N + K <= R; ++N)
        grid.push_back(table.request({Weight{A, R - K - N}, Weight{B, K}, Weight{C, N}}));
    auto V = [&](uint32_t K, uint32_t N) { return grid[K * (R + 1) - K * (K - 1) / 2 + N]; };
    for (uint32_t K = 0; K < R; ++K)
      for (uint32_t N = 0; N + K < R; ++N) {
        g.triangles.push_back({V(K, N), V(K + 1, N), V(K, N + 1)});
        if (K + N + 1 < R) g.triangles.push_back({V(K + 1, N), V(K + 1, N + 1), V(K, N + 1)});
      }
  }
  g.positions = std::move(table.positions);
  for (auto& t : g.triangles) {
    const Vec3 p0 = g.positions[t[0]], p1 = g.positions[t[1]], p2 = g.positions[t[2]];
    if (dot(cross(p1 - p0, p2 - p0), p0 + p1 + p2) < 0) std::swap(t[1], t[2]);
  }
}

void trace_rivers(Globe& g, const std::vector<float>& moisture, uint32_t want, uint32_t seed) {
  const size_t count = g.positions.size();
  std::vector<std::vector<uint32_t>> neighbours(count);
  std::unordered_set<uint64_t> edges;
  edges.reserve(g.triangles.size() * 2);
  for (const auto& t : g.triangles)
    for (int e = 0; e < 3; ++e) {
      const uint32_t a = t[e], b = t[(e + 1) % 3];
      const uint64_t key = (uint64_t{std::min(a, b)} << 32) | std::max(a, b);
      if (!edges.insert(key).second) continue;
      neighbours[a].push_back(b);
      neighbours[b].push_back(a);
    }

  std::vector<uint32_t> candidates;
  for (uint32_t v = 0; v < count; ++v) {
    const float e = g.altitudes[v] / g.amplitude;
    if (e >= 0.3f && e < 0.8f && moisture[v] > -0.05f) candidates.push_back(v);
  }
  auto key = [&](uint32_t v) {
    return moisture[v] + 0.3f * jitter(mix_bits((seed * 0x85EBCA6Bu) ^ (v * 0x9E3779B9u)));
  };
  std::vector<float> keys(count);
  for (uint32_t v : candidates) keys[v] = key(v);
  std::stable_sort(candidates.begin(), candidates.end(), [&](uint32_t x, uint32_t y) { return keys[x] > keys[y]; });

  std::vector<uint32_t> sources;
  for (uint32_t v : candidates) {
    if (sources.size() >= want) break;
    const bool apart = std::ranges::all_of(
        sources, [&](uint32_t s) { return dot(g.positions[v], g.positions[s]) < 0.9393727f; });
    if (apart) sources.push_back(v);
  }

  const size_t max_moves = size_t{6} * g.resolution;
  std::vector<uint8_t> on_path(count, 0);
  std::vector<uint32_t> path;
  for (uint32_t source : sources) {
    path.assign(1, source);
    on_path[source] = 1;
    bool finished = false;
    for (size_t moves = 0;; ++moves) {
      const uint32_t v = path.back();
      if (g.altitudes[v] < 0 || (v != source && g.rivers[v])) {
        finished = true;
        break;
      }
      if (moves >= max_moves) break;
      uint32_t best = UINT32_MAX;
      for (uint32_t nb : neighbours[v])
        if (!on_path[nb] && (best == UINT32_MAX || g.altitudes[nb] < g.altitudes[best])) best = nb;
      if (best == UINT32_MAX) break;
      path.push_back(best);
      on_path[best] = 1;
    }
    for (uint32_t v : path) on_path[v] = 0;
    if (!finished) continue;
    float running = FLT_MAX;
    for (uint32_t v : path) {
      if (g.altitudes[v] < 0) break;
      running = std::min(running, 0.9f * g.altitudes[v]);
      g.altitudes[v] = running;
      g.rivers[v] = 1;
    }
  }
}

}  // namespace

std::optional<GlobeSurface> globe_surface_at(const Globe& globe, Vec3 direction) {
  const float len = length(direction);
  if (!(len > 0) || !std::isfinite(len)) return std::nullopt;
  const Vec3 d = direction * (1.0f / len);
  if (!(std::isfinite(d.x) && std::isfinite(d.y) && std::isfinite(d.z))) return std::nullopt;
  const uint32_t R = globe.resolution;
  if (R == 0) return std::nullopt;
  std::size_t best = 0;
  float best_min = -FLT_MAX;
  Vec3 w{};
  for (std::size_t f = 0; f < globe.face_frames.size(); ++f) {
    const auto& m = globe.face_frames[f];
    const Vec3 weights = m[0] * d.x + m[1] * d.y + m[2] * d.z;
    const float low = std::min({weights.x, weights.y, weights.z});
    if (low >= best_min) {
      best_min = low;
      best = f;
      w = weights;
    }
  }
  const float sum = w.x + w.y + w.z;
  if (!(sum > 0)) return std::nullopt;
  const float b = std::clamp(w.y / sum, 0.0f, 1.0f) * static_cast<float>(R);
  const float c = std::clamp(w.z / sum, 0.0f, 1.0f) * static_cast<float>(R);
  uint32_t K = std::min(static_cast<uint32_t>(std::floor(b)), R - 1);
  uint32_t N = std::min(static_cast<uint32_t>(std::floor(c)), R - 1);
  const float fb = b - std::floor(b), fc = c - std::floor(c);
  if (K + N > R - 1) {
    if (static_cast<uint32_t>(std::floor(b)) < N) N = R - 1 - K;
    else K = R - 1 - N;
  }
  const auto& grid = globe.face_grids[best];
  auto V = [&](uint32_t k, uint32_t n) { return grid[k * (R + 1) - k * (k - 1) / 2 + n]; };
  std::array<uint32_t, 3> tri;
  if (fb + fc <= 1 || K + N + 1 >= R) tri = {V(K, N), V(K + 1, N), V(K, N + 1)};
  else tri = {V(K + 1, N), V(K + 1, N + 1), V(K, N + 1)};

  std::array<Vec3, 3> p;
  for (int i = 0; i < 3; ++i)
    p[i] = globe.positions[tri[i]] * (0.5f * (1.0f + std::max(globe.altitudes[tri[i]], 0.0f)));
  // The ray t·d meets the plane of the triangle; its barycentric weights.
  const Vec3 e1 = p[1] - p[0], e2 = p[2] - p[0];
  const Vec3 h = cross(d, e2);
  const float det = dot(e1, h);
  std::array<float, 3> bary{1, 0, 0};
  if (std::abs(det) >= 1e-20f) {
    const float inv = 1.0f / det;
    const Vec3 s = -p[0];
    const float u = dot(s, h) * inv;
    const Vec3 q = cross(s, e1);
    const float v = dot(d, q) * inv;
    bary = {1 - u - v, u, v};
  }
  GlobeSurface out;
  out.point = p[0] * bary[0] + p[1] * bary[1] + p[2] * bary[2];
  Vec3 n = cross(e1, e2);
  const float nl = length(n);
  n = nl > 0 && std::isfinite(1.0f / nl) ? n * (1.0f / nl) : Vec3{};
  if (dot(n, out.point) < 0) n = -n;
  out.normal = n;
  out.altitude = globe.altitudes[tri[0]] * bary[0] + globe.altitudes[tri[1]] * bary[1] + globe.altitudes[tri[2]] * bary[2];
  int heaviest = 0;
  for (int i = 1; i < 3; ++i)
    if (bary[i] >= bary[heaviest]) heaviest = i;
  out.biome = globe.biomes[tri[heaviest]];
  out.water = out.altitude < 0 || out.biome == Biome::DeepWater || out.biome == Biome::Water || out.biome == Biome::River;
  return out;
}

Vec3 palette_color(uint32_t rgb) {
  auto channel = [](uint32_t c) { return std::pow(static_cast<float>(c) / 255.0f, 2.2f); };
  return {channel((rgb >> 16) & 0xFF), channel((rgb >> 8) & 0xFF), channel(rgb & 0xFF)};
}

Globe build_globe(const PlanetParams& params) {
  Globe g;
  g.low_poly = params.kind == PlanetKind::LowPoly;
  const uint32_t detail = std::min<uint32_t>(params.detail, 64);
  g.resolution = g.low_poly ? (detail == 0 ? 1 : detail) : (detail == 0 ? 2 : 2 * detail);
  grid_and_triangles(g);
  const size_t count = g.positions.size();

  const float r = std::clamp(params.roughness, 0.0f, 1.0f);
  const float m = std::clamp(params.mountains, 0.0f, 1.0f);
  const uint32_t s = params.seed;
  const Vec3 o{static_cast<float>(s % 97) * 1.37f, static_cast<float>(s % 89) * 2.11f,
               static_cast<float>(s % 83) * 0.73f};
  const float P = 0.42f + 0.2f * r;
  float p_sum = 0;
  for (float k = 0, pk = 1; k < 6; ++k, pk *= P) p_sum += pk;
  const uint32_t t_seed = s ^ 0x3C6Eu, u_seed = s ^ 0x1F2Du, w_seed = s ^ 0x5BD1u, v_seed = s ^ 0x77u;
  const float moisture_bias = std::clamp(params.moisture, -1.0f, 1.0f);

  std::vector<float> height(count), moisture(count);
  for (size_t i = 0; i < count; ++i) {
    const Vec3 p = g.positions[i];
    float C = 0, pk = 1;
    const Vec3 qc = p * 1.5f + o;
    for (uint32_t k = 0; k < 6; ++k, pk *= P) C += value_noise(qc * kOctave203[k], s + 101 * k) * pk;
    C /= p_sum;
    float G = 0, wk = 1;
    const Vec3 qg = p * 3.1f - o;
    static constexpr uint32_t ridge_seeds[] = {7, 138, 269, 400, 531};
    for (uint32_t k = 0; k < 5; ++k, wk *= 0.5f) {
      const float nz = 1.0f - std::abs(value_noise(qg * kRidge207[k], t_seed + ridge_seeds[k]));
      G += nz * nz * wk;
    }
    G /= 1.9375f;
    float D = 0;
    wk = 1;
    const Vec3 qd = p * 11.0f + o * 0.5f;
    for (uint32_t k = 0; k < 3; ++k, wk *= 0.5f) D += value_noise(qd * kOctave203[k], u_seed + 101 * k) * wk;
    D /= 1.75f;
    const float q = std::clamp((C + 0.05f) / 0.3f, 0.0f, 1.0f);
    height[i] = C + q * q * (3.0f - 2.0f * q) * 0.55f * m * G * G + 0.12f * r * D;

    float M = 0;
    wk = 1;
    const Vec3 qm = p * 2.3f - o;
    for (uint32_t k = 0; k < 4; ++k, wk *= 0.5f) M += value_noise(qm * kOctave203[k], w_seed + 101 * k) * wk;
    moisture[i] = M / 1.875f + moisture_bias * 0.35f;
  }

  std::vector<float> sorted = height;
  std::sort(sorted.begin(), sorted.end());
  const float sea = std::clamp(params.sea, 0.0f, 1.0f);
  const size_t sea_index =
      std::min(static_cast<size_t>(std::round(sea * static_cast<float>(count - 1))), count - 1);
  const float sea_level = sorted[sea_index];
  g.amplitude = (0.012f + 0.07f * std::clamp(params.relief, 0.0f, 1.0f)) * (g.low_poly ? 1.6f : 1.0f);
  const float below = std::max(sea_level - sorted.front(), 1e-6f);
  const float above = std::max(sorted.back() - sea_level, 1e-6f);
  g.altitudes.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const float h = height[i];
    g.altitudes[i] = h >= sea_level ? g.amplitude * std::pow((h - sea_level) / above, 1.35f)
                                    : g.amplitude * (h - sea_level) / below;
  }

  g.rivers.assign(count, 0);
  if (params.rivers > 0) trace_rivers(g, moisture, std::min<uint32_t>(params.rivers, 64), s);

  const float Q = 0.86f + 0.28f * (0.5f - std::clamp(params.ice, 0.0f, 1.0f));
  g.biomes.resize(count);
  for (size_t i = 0; i < count; ++i) {
    const Vec3 p = g.positions[i];
    const float lat =
        std::abs(p.y) + 0.05f * (value_noise(p * 7.0f, v_seed) + 0.5f * value_noise(p * (7.0f * 2.03f), v_seed + 101)) / 1.5f;
    const float alt = g.altitudes[i];
    Biome b;
    if (g.rivers[i]) {
      b = Biome::River;
    } else if (alt < 0) {
      b = lat > Q + 0.04f ? Biome::Ice : -alt > 0.35f * g.amplitude ? Biome::DeepWater : Biome::Water;
    } else {
      const float e = alt / g.amplitude;
      if (e > 0.82f || 0.45f * e + lat > Q + 0.1f) b = Biome::Snow;
      else if (lat > Q) b = Biome::Ice;
      else if (e > 0.55f) b = Biome::Mountain;
      else if (e < 0.02f) b = Biome::Sand;
      else if (lat < 0.5f && moisture[i] < -0.12f) b = Biome::Desert;
      else if (moisture[i] > 0.08f) b = Biome::Forest;
      else b = Biome::Grass;
    }
    g.biomes[i] = b;
  }
  return g;
}

Vec3 globe_tile_color(const Globe& g, uint32_t vertex) {
  static constexpr uint32_t smooth[] = {0x0B2A4A, 0x1F6F8B, 0xDFE9EE, 0xC9B48A, 0x5D7F3A,
                                        0x2F5228, 0xC19A5B, 0x6E6358, 0xF2F4F5, 0x1F6F8B};
  static constexpr uint32_t low_poly[] = {0x1D5A8A, 0x2F8FC4, 0xE8EEEC, 0xE3CC8A, 0x8CCF6C,
                                          0x4E9A48, 0xD6B06A, 0xA59A86, 0xF4F4F1, 0x3A9BD0};
  const auto biome = static_cast<size_t>(g.biomes[vertex]);
  if (g.low_poly) return palette_color(low_poly[biome]);
  const float alt = g.altitudes[vertex];
  if (alt < 0 && g.biomes[vertex] != Biome::Ice) {
    const float t = std::sqrt(std::clamp(-alt / g.amplitude, 0.0f, 1.0f));
    return palette_color(0x1F6F8B) * (1.0f - t) + palette_color(0x0B2A4A) * t;
  }
  const float shade = (0.9f + 0.2f * std::clamp(alt / g.amplitude, 0.0f, 1.0f)) *
                      (1.0f + 0.08f * jitter(mix_bits((vertex * 0x9E3779B9u) ^ 0xC121B299u)));
  return palette_color(smooth[biome]) * shade;
}

}  // namespace hv::engine
