/*
 * Reshapes a height grid for building sites, lakes and rivers and records the water it makes. The
 * steps run in a fixed order on one grid, so each measures ground the earlier ones have changed:
 * lakes read flattened land, and generated rivers are traced after lakes and listed channels are
 * cut. Flats may raise or lower ground, while lakes and rivers only lower it.
 */
#include "engine/terrain/water_features.h"

#include <algorithm>
#include <cmath>

#include "engine/math/scalar.h"
#include "engine/physics/heightfield.h"
#include "engine/terrain/land_math.h"
#include "engine/terrain/land_noise.h"
#include "engine/terrain/relief_features.h"

namespace hv::engine {
namespace {

// The grid is centred on 0 on both axes: 5 samples at spacing 2 run from -4 to 4.
float water_grid_origin(const HeightGrid& g) { return -static_cast<float>(g.samples - 1) * g.spacing / 2; }

void level_flat(HeightGrid& g, const feature::Flat& f) {
  const float r = f.radius;
  const float origin = water_grid_origin(g);
  auto visit = [&](float reach, auto&& fn) {
    const SampleBox box = sample_box(g.samples, g.spacing, f.at[0] - reach, f.at[1] - reach, f.at[0] + reach,
                                     f.at[1] + reach);
    if (box.empty()) return;
    for (int64_t row = box.r0; row <= box.r1; ++row) {
      const float dz = origin + static_cast<float>(row) * g.spacing - f.at[1];
      for (int64_t c = box.c0; c <= box.c1; ++c) {
        const float dx = origin + static_cast<float>(c) * g.spacing - f.at[0];
        fn(static_cast<size_t>(row) * g.samples + static_cast<size_t>(c), std::sqrt(dx * dx + dz * dz));
      }
    }
  };
  float target = 0;
  if (f.height) {
    target = *f.height;
  } else {
    double sum = 0;
    uint64_t count = 0;
    visit(r, [&](size_t i, float d) {
      if (d <= r) {
        sum += g.heights[i];
        ++count;
      }
    });
    // A small radius can fall between samples and count none; the height at the centre then serves
    // as the target.
    target = count ? static_cast<float>(sum / static_cast<double>(count)) : sample_height(g, f.at[0], f.at[1]);
  }
  visit(1.4f * r, [&](size_t i, float d) {
    // t is 1 up to 0.8 r and 0 from 1.4 r on. With r = 10, a sample at 8 takes the target in full,
    // one at 11 has t = 0.5 and one at 14 stays as it was.
    const float t = clamp_nan_low((d - 1.4f * r) / (0.8f * r - 1.4f * r), 0, 1);
    g.heights[i] += smoothstep01(t) * (target - g.heights[i]);
  });
}

LakeWater dig_lake(HeightGrid& g, const feature::Lake& f) {
  const float r = f.radius;
  float level = std::numeric_limits<float>::infinity();
  // The lowest of 48 rim points, less 0.3, becomes the water level, so the surface lies under each
  // rim point sampled. It is read before digging, which would lower the rim.
  for (int i = 0; i < 48; ++i) {
    const float a = static_cast<float>(i) / 48.0f * kTau;
    level = std::min(level, sample_height(g, f.at[0] + r * std::cos(a), f.at[1] + r * std::sin(a)));
  }
  level -= 0.3f;
  const float origin = water_grid_origin(g);
  const float reach = 1.3f * r;
  const SampleBox box =
      sample_box(g.samples, g.spacing, f.at[0] - reach, f.at[1] - reach, f.at[0] + reach, f.at[1] + reach);
  for (int64_t row = box.r0; !box.empty() && row <= box.r1; ++row) {
    const float dz = origin + static_cast<float>(row) * g.spacing - f.at[1];
    for (int64_t c = box.c0; c <= box.c1; ++c) {
      const float dx = origin + static_cast<float>(c) * g.spacing - f.at[0];
      const float q = std::sqrt(dx * dx + dz * dz) / r;
      float& h = g.heights[static_cast<size_t>(row) * g.samples + static_cast<size_t>(c)];
      const float q2 = q * q;
      // With depth 4 the floor is level - 4 at the centre and level + 0.5 at q = 1; the sixth
      // power keeps that lip close to the shore. From q = 1 to 1.3 it blends back into the old
      // ground.
      float basin = level - f.depth * std::max(1 - q2, 0.0f) + 0.5f * std::min(q2 * q2 * q2, 1.0f);
      if (q > 1) basin += smoothstep01(clamp_nan_low((q - 1) / 0.29999995f, 0, 1)) * (h - basin);
      h = std::min(h, basin);
    }
  }
  return {f.at[0], f.at[1], r, level};
}

// A path downhill from `source`; ends at the sea, a lake, the land's edge,
// a flat or a hollow.
std::vector<Pair> trace_river(const HeightGrid& g, Pair source, std::optional<float> water_level,
                              const std::vector<LakeWater>& lakes) {
  const float s = g.spacing;
  const float half = static_cast<float>(g.samples - 1) * s / 2;
  std::vector<Pair> path{source};
  float x = source[0], z = source[1];
  float dir_x = 0, dir_z = 0;
  float reference = sample_height(g, x, z);
  int stalled = 0;
  const uint64_t steps = 4 * uint64_t{g.samples};
  for (uint64_t step = 0; step < steps; ++step) {
    const float gx = sample_height(g, x + s, z) - sample_height(g, x - s, z);
    const float gz = sample_height(g, x, z + s) - sample_height(g, x, z - s);
    const float glen = std::sqrt(gx * gx + gz * gz);
    // The last heading carries on at 0.6 strength against a downhill pull of length 1, which
    // smooths bends and takes the river across level ground, where glen is 0.
    float cx = dir_x * 0.6f, cz = dir_z * 0.6f;
    if (glen > 0 && std::isfinite(glen)) {
      cx -= gx / glen;
      cz -= gz / glen;
    }
    const float clen = std::sqrt(cx * cx + cz * cz);
    if (std::isfinite(clen) && clen > 0) {
      dir_x = cx / clen;
      dir_z = cz / clen;
    }
    // Level ground at the source gives no heading; the path then stays one point long, and the
    // caller drops it as too short.
    if (dir_x == 0 && dir_z == 0) break;
    x += 2 * s * dir_x;
    z += 2 * s * dir_z;
    if (std::abs(x) >= half || std::abs(z) >= half) {
      path.push_back({std::clamp(x, -half, half), std::clamp(z, -half, half)});
      break;
    }
    // Added before the sea and lake tests, so that the river's last point lies in the water it
    // reaches.
    path.push_back({x, z});
    const float h = sample_height(g, x, z);
    if (water_level && h < *water_level) break;
    bool in_lake = false;
    for (const LakeWater& lake : lakes) {
      const float dx = x - lake.x, dz = z - lake.z;
      if (std::sqrt(dx * dx + dz * dz) < 0.9f * lake.radius) in_lake = true;
    }
    if (in_lake) break;
    // The reference is the last counted low, not the last height, so a slow descent adds up: from
    // 10, a step to 9.995 stalls but the next to 9.985 counts. The 41st stalled step in a row ends
    // the path.
    if (h < reference - 0.01f) {
      stalled = 0;
      reference = h;
    } else if (++stalled > 40) {
      break;
    }
  }
  return path;
}

void generate_rivers(HeightGrid& g, const RiversDesc& rivers, std::optional<float> water_level, uint32_t seed,
                     WorkerPool& pool, WaterFeatures& water) {
  const auto [lowest, highest] = height_range(g.heights, pool);
  const float extent = static_cast<float>(g.samples - 1) * g.spacing;
  const float half = extent / 2;
  // Sources lie in the upper 40 percent of the height range: for heights from 0 to 100, at 60 or
  // more. With extent 1000 and 4 rivers they keep at least 100 apart.
  const float high_ground = lowest + 0.6f * (highest - lowest);
  const float apart = extent / static_cast<float>(uint64_t{rivers.count} + 1) * 0.5f;
  LandRandom random{(uint64_t{seed} * 0x2545f491ull) ^ 0x9e3779b97f4a7c15ull};
  std::vector<Pair> sources;
  // The tries are capped, so cramped land may yield fewer rivers than asked for.
  const uint64_t attempts = uint64_t{rivers.count} * 200;
  for (uint64_t a = 0; a < attempts && sources.size() < rivers.count; ++a) {
    const float u = random.uniform(), v = random.uniform();
    const Pair p{(2 * u - 1) * half * 0.9f, (2 * v - 1) * half * 0.9f};
    if (!(sample_height(g, p[0], p[1]) >= high_ground)) continue;
    const bool far_enough = std::all_of(sources.begin(), sources.end(), [&](const Pair& q) {
      const float dx = p[0] - q[0], dz = p[1] - q[1];
      return std::sqrt(dx * dx + dz * dz) >= apart;
    });
    if (far_enough) sources.push_back(p);
  }
  for (const Pair& source : sources) {
    // All sources were picked before any generated river was cut, but each path is traced after
    // the earlier ones were carved. A path of 15 points or fewer is dropped without a replacement.
    const std::vector<Pair> path = trace_river(g, source, water_level, water.lakes);
    if (path.size() > 15) water.rivers.push_back(carve_river(g, path, rivers.width, rivers.depth));
  }
}

}  // namespace

RiverWater carve_river(HeightGrid& g, std::span<const Pair> path, float width, float depth) {
  const float half = width / 2;
  const float quarter = width / 4;
  const float step = std::isnan(quarter) ? g.spacing : std::max(g.spacing, quarter);
  const std::vector<Pair> points = resample_path(path, step);
  std::vector<float> bed(points.size());
  float lowest = std::numeric_limits<float>::infinity();
  // The running minimum keeps the bed from rising downstream, so path order matters: ground 10, 8,
  // 9 with depth 2 gives a bed of 8, 6, 6.
  for (size_t i = 0; i < points.size(); ++i) {
    lowest = std::min(lowest, sample_height(g, points[i][0], points[i][1]) - depth);
    bed[i] = lowest;
  }
  const PathDistanceMap map = path_distance_map(g.samples, g.spacing, points, bed, 3 * half);
  for (const auto& [i, s] : map) {
    float& h = g.heights[i];
    float profile = 0;
    // With width 8 and depth 2 the floor rises 0.4 from the middle to the channel edge 4 out, then
    // the bank blends into the old ground until 12 out.
    if (s.distance <= half) {
      const float q = s.distance / half;
      profile = s.value + q * q * 0.2f * depth;
    } else {
      const float bank = s.value + 0.2f * depth;
      profile = bank + smoothstep01(clamp_nan_low((s.distance - half) / (2 * half), 0, 1)) * (h - bank);
    }
    h = std::min(h, profile);
  }
  RiverWater river;
  river.reach = 3 * half;
  river.points.reserve(points.size());
  for (size_t i = 0; i < points.size(); ++i) river.points.push_back({points[i][0], bed[i] + 0.75f * depth, points[i][1]});
  return river;
}

WaterFeatures apply_water_features(HeightGrid& g, std::span<const FeatureDesc> features,
                                   const std::optional<RiversDesc>& rivers, std::optional<float> water_level,
                                   uint32_t seed, WorkerPool& pool) {
  WaterFeatures water;
  // An empty grid has to leave here, because samples - 1 would wrap.
  if (g.samples < 1) return water;
  // Separate passes fix the order whatever the order of the list. Lakes must be recorded before
  // rivers are generated, since tracing stops in them.
  for (const FeatureDesc& f : features)
    if (const auto* flat = std::get_if<feature::Flat>(&f)) level_flat(g, *flat);
  for (const FeatureDesc& f : features)
    if (const auto* lake = std::get_if<feature::Lake>(&f)) water.lakes.push_back(dig_lake(g, *lake));
  for (const FeatureDesc& f : features)
    if (const auto* river = std::get_if<feature::River>(&f))
      water.rivers.push_back(carve_river(g, river->path, river->width, river->depth));
  if (rivers && rivers->count > 0) generate_rivers(g, *rivers, water_level, seed, pool, water);
  for (const RiverWater& river : water.rivers) {
    std::array<float, 4> box{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    for (const auto& p : river.points) {
      box[0] = std::min(box[0], p[0]);
      box[1] = std::min(box[1], p[2]);
      box[2] = std::max(box[2], p[0]);
      box[3] = std::max(box[3], p[2]);
    }
    water.river_bounds.push_back({box[0] - river.reach, box[1] - river.reach, box[2] + river.reach,
                                  box[3] + river.reach});
  }
  return water;
}

}  // namespace hv::engine
