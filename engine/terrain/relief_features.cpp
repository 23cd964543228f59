#include "engine/terrain/relief_features.h"

#include <algorithm>
#include <cmath>

#include "engine/math/scalar.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/land_math.h"
#include "engine/terrain/land_noise.h"

namespace hv::engine {
namespace {

float grid_origin(const HeightGrid& g) { return -static_cast<float>(g.samples - 1) * g.spacing / 2; }

// Calls fn(index, distance to `at`) for every sample in the box of `at` ± reach.
template <class Fn>
void for_samples_around(HeightGrid& g, Pair at, float reach, Fn&& fn) {
  const SampleBox box = sample_box(g.samples, g.spacing, at[0] - reach, at[1] - reach, at[0] + reach, at[1] + reach);
  if (box.empty()) return;
  const float origin = grid_origin(g);
  for (int64_t r = box.r0; r <= box.r1; ++r) {
    const float dz = origin + static_cast<float>(r) * g.spacing - at[1];
    for (int64_t c = box.c0; c <= box.c1; ++c) {
      const float dx = origin + static_cast<float>(c) * g.spacing - at[0];
      fn(static_cast<size_t>(r) * g.samples + static_cast<size_t>(c), std::sqrt(dx * dx + dz * dz));
    }
  }
}

float range_change(const feature::Range& f, float x, float z, float d, uint32_t seed) {
  const float half = f.width / 2;
  const float rough = f.roughness ? *f.roughness * 0.7f : 0.42f;
  const float scale = std::max(half * 0.6f, 1.0f);
  const float px = x / scale, pz = z / scale;
  float acc = 0, sum = 0, amplitude = 1, frequency = 1;
  uint32_t k = ((seed ^ 0x5eedu) * 0x2c1b3c6du + 0x34bea6fbu);
  for (int o = 0; o < 6; ++o) {
    const float n = value_noise2(frequency * px, frequency * pz, k);
    acc += amplitude * (1 - std::abs(n)) * (1 - std::abs(n));
    sum += amplitude;
    amplitude *= 0.5f;
    frequency *= 2.07f;
    k += 0x91efebc7u;
  }
  const float ridge = clamp_nan_low(acc / sum, 0, 1);
  const float q = d / half;
  const float falloff = std::max(1 - q * q, 0.0f);
  return falloff * falloff * f.height * (rough * ridge * ridge * 1.4f + (1 - rough));
}

// The path map of a valley or range: resampled at max(w / 8, spacing),
// reach w / 2, distances only.
PathDistanceMap path_reach_map(const HeightGrid& g, const std::vector<Pair>& path, float width) {
  const float eighth = width / 8;
  const float step = std::isnan(eighth) ? g.spacing : std::max(eighth, g.spacing);
  const std::vector<Pair> points = resample_path(path, step);
  const std::vector<float> zeros(points.size(), 0.0f);
  return path_distance_map(g.samples, g.spacing, points, zeros, width / 2);
}

}  // namespace

std::vector<Pair> resample_path(std::span<const Pair> points, float step) {
  std::vector<Pair> out;
  if (points.empty()) return out;
  out.push_back(points[0]);
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Pair a = points[i], b = points[i + 1];
    const float dx = b[0] - a[0], dz = b[1] - a[1];
    const float pieces = std::ceil(std::sqrt(dx * dx + dz * dz) / step);
    const uint64_t n = std::max<uint64_t>(saturate_u64(pieces), 1);
    for (uint64_t j = 1; j <= n; ++j) {
      const float t = static_cast<float>(j) / static_cast<float>(n);
      out.push_back(j == n ? b : Pair{a[0] + dx * t, a[1] + dz * t});
    }
  }
  return out;
}

PathDistanceMap path_distance_map(uint64_t size, float spacing, std::span<const Pair> points,
                                  std::span<const float> values, float reach) {
  PathDistanceMap map;
  if (points.size() < 2 || size == 0) return map;
  const float origin = -static_cast<float>(size - 1) * spacing / 2;
  for (size_t i = 0; i + 1 < points.size(); ++i) {
    const Pair a = points[i], b = points[i + 1];
    const float abx = b[0] - a[0], abz = b[1] - a[1];
    const float length2 = abx * abx + abz * abz;
    const float half_side = std::sqrt(length2) / 2 + reach;
    const float mx = (a[0] + b[0]) / 2, mz = (a[1] + b[1]) / 2;
    const SampleBox box = sample_box(size, spacing, mx - half_side, mz - half_side, mx + half_side, mz + half_side);
    if (box.empty()) continue;
    for (int64_t r = box.r0; r <= box.r1; ++r) {
      const float pz = origin + static_cast<float>(r) * spacing;
      for (int64_t c = box.c0; c <= box.c1; ++c) {
        const float px = origin + static_cast<float>(c) * spacing;
        float t = 0;
        if (length2 > 1e-12f) t = clamp_nan_low(((px - a[0]) * abx + (pz - a[1]) * abz) / length2, 0, 1);
        const float ex = px - (a[0] + t * abx), ez = pz - (a[1] + t * abz);
        const float d = std::sqrt(ex * ex + ez * ez);
        if (d > reach) continue;
        const float value = values[i] + t * (values[i + 1] - values[i]);
        const uint64_t index = static_cast<uint64_t>(r) * size + static_cast<uint64_t>(c);
        auto [it, inserted] = map.try_emplace(index, PathSample{d, value});
        if (!inserted && it->second.distance > d) it->second = {d, value};
      }
    }
  }
  return map;
}

void apply_relief_features(HeightGrid& g, std::span<const FeatureDesc> features, uint32_t seed) {
  if (g.samples < 1) return;
  std::vector<float>& h = g.heights;
  const float origin = grid_origin(g);
  for (const FeatureDesc& any : features) {
    if (const auto* f = std::get_if<feature::Hill>(&any)) {
      for_samples_around(g, f->at, f->radius, [&](size_t i, float d) {
        if (d < f->radius) h[i] += f->height * 0.5f * (std::cos(kPi * d / f->radius) + 1);
      });
    } else if (const auto* f = std::get_if<feature::Plateau>(&any)) {
      const float r = f->radius;
      for_samples_around(g, f->at, r, [&](size_t i, float d) {
        h[i] += f->height * smoothstep01(clamp_nan_low((d - r) / (0.8f * r - r), 0, 1));
      });
    } else if (const auto* f = std::get_if<feature::Crater>(&any)) {
      const float r = f->radius, depth = f->depth;
      for_samples_around(g, f->at, 1.5f * r, [&](size_t i, float d) {
        const float q = d / r;
        const float rim = (q - 1) / 0.18f;
        float change = depth * 0.35f * std::exp(-(rim * rim));
        if (q < 1) change -= depth * (1 - q * q);
        h[i] += change;
      });
    } else if (const auto* f = std::get_if<feature::Valley>(&any)) {
      const float half = f->width / 2;
      for (const auto& [i, s] : path_reach_map(g, f->path, f->width))
        h[i] += -f->depth * (std::cos(kPi * s.distance / half) + 1) / 2;
    } else if (const auto* f = std::get_if<feature::Range>(&any)) {
      for (const auto& [i, s] : path_reach_map(g, f->path, f->width)) {
        const float x = origin + static_cast<float>(i % g.samples) * g.spacing;
        const float z = origin + static_cast<float>(i / g.samples) * g.spacing;
        h[i] += range_change(*f, x, z, s.distance, seed);
      }
    }
  }
}

}  // namespace hv::engine
