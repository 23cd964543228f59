#include "engine/terrain/scatter_place.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <optional>

#include "engine/physics/ground_march.h"
#include "engine/physics/heightfield.h"
#include "engine/physics/pose_math.h"
#include "engine/terrain/terrain_desc.h"
#include "engine/terrain/water_features.h"
#include "platform/threads/pool.h"

namespace hv::engine {
namespace {

// Lakes by distance alone, rivers only inside their bounding boxes.
bool scatter_point_in_water(const WaterFeatures& water, float x, float z) {
  for (const LakeWater& lake : water.lakes) {
    const float dx = x - lake.x, dz = z - lake.z;
    if (std::sqrt(dx * dx + dz * dz) < lake.radius) return true;
  }
  const size_t rivers = std::min(water.rivers.size(), water.river_bounds.size());
  for (size_t j = 0; j < rivers; ++j) {
    const auto& b = water.river_bounds[j];
    if (!(x >= b[0] && z >= b[1] && x <= b[2] && z <= b[3])) continue;
    const RiverWater& river = water.rivers[j];
    const float reach = river.reach * 0.5f;
    for (size_t s = 0; s + 1 < river.points.size(); ++s) {
      const float px = river.points[s][0], pz = river.points[s][2];
      const float dx = river.points[s + 1][0] - px, dz = river.points[s + 1][2] - pz;
      const float len2 = dx * dx + dz * dz;
      const float along = len2 > 1e-12f ? std::clamp(((x - px) * dx + (z - pz) * dz) / len2, 0.0f, 1.0f) : 0.0f;
      const float ox = x - (px + along * dx), oz = z - (pz + along * dz);
      if (std::sqrt(ox * ox + oz * oz) < reach) return true;
    }
  }
  return false;
}

// The shortest turn carrying +y onto the normal.
Quat scatter_tilt(Vec3 n) {
  if (n.y > 0.99999976f) return Quat{};
  if (n.y < -0.99999976f) return Quat{0, 0, -1, -4.371139e-8f};
  return quat_normalize(Quat{n.z, 0, -n.x, 1 + n.y});
}

}  // namespace

uint32_t scatter_hash(uint32_t a) {
  a ^= a >> 15;
  a *= 0x297A2D39u;
  a ^= a >> 15;
  a *= 0x9E3779B9u;
  return a;
}

float scatter_unit(uint32_t a) { return static_cast<float>((a & 0xFFFFFFu) ^ (a >> 16)) * 0x1p-24f; }

uint32_t scatter_tries(float density, uint32_t cell_seed) {
  const float m = density * 1024.0f / 100.0f;
  if (!(m > 0)) return 0;
  if (m >= static_cast<float>(kMostScatterTries)) return kMostScatterTries;
  uint32_t tries = static_cast<uint32_t>(std::floor(m));
  if (scatter_unit(scatter_hash(cell_seed ^ 0x1051C393u)) < m - std::trunc(m)) ++tries;
  return std::min(tries, kMostScatterTries);
}

uint32_t scatter_cell_seed(int32_t cx, int32_t cz, uint64_t rule, uint32_t rule_seed, uint32_t terrain_seed) {
  const uint32_t k = static_cast<uint32_t>(rule);
  return (static_cast<uint32_t>(cx) * 0x8DA6B343u) ^ (static_cast<uint32_t>(cz) * 0xD8163841u) ^
         ((k * 7919u + rule_seed + terrain_seed) * 0xCB1AB31Fu);
}

std::vector<ScatterInstance> scatter_cell(const ScatterEnvironment& env, uint64_t rule, int32_t cx, int32_t cz) {
  std::vector<ScatterInstance> out;
  const TerrainDesc& desc = *env.desc;
  const ScatterDesc& r = desc.scatter[rule];
  const uint32_t t = scatter_cell_seed(cx, cz, rule, r.seed, desc.seed);
  const uint32_t tries = scatter_tries(r.density, t);
  if (tries == 0) return out;
  float low = desc.water ? desc.water->level + 0.3f : std::numeric_limits<float>::lowest();
  float high = std::numeric_limits<float>::max();
  if (r.height) {
    low = (*r.height)[0];
    high = (*r.height)[1];
  }
  const HeightGrid& grid = *env.heights;
  const DetailTiles* detail = env.detail.get();
  const float half = static_cast<float>(grid.samples - 1) * grid.spacing / 2;
  out.reserve(tries);
  for (uint32_t i = 0; i < tries; ++i) {
    const uint32_t I = i * 0x60D9E368u;
    const float x = (static_cast<float>(cx) + scatter_unit(scatter_hash(I ^ t))) * kScatterCell;
    const float z = (static_cast<float>(cz) + scatter_unit(scatter_hash((I + 0x2C1B3C6Du) ^ t))) * kScatterCell;
    if (std::abs(x) > half || std::abs(z) > half) continue;
    if (env.water && scatter_point_in_water(*env.water, x, z)) continue;
    const float g = ground_local_height(grid, detail, x, z);
    const Vec3 n = ground_normal(grid, x, z, detail);
    const float slope = std::acos(std::clamp(n.y, -1.0f, 1.0f)) * 57.29578f;
    if (slope < r.slope[0] || slope > r.slope[1]) continue;
    float y = g + desc.base;
    if (y < low || y > high) continue;
    const float theta = scatter_unit(scatter_hash((I + 0x583678DAu) ^ t)) * 2.0f * std::numbers::pi_v<float>;
    const Quat yaw{0, std::sin(theta / 2), 0, std::cos(theta / 2)};
    const Quat rotation = r.align ? quat_mul(scatter_tilt(n), yaw) : yaw;
    const float step = std::floor(scatter_unit(scatter_hash((I + 0x8451B547u) ^ t)) * 63.0f + 0.5f) / 63.0f;
    const float scale = r.scale[0] + (r.scale[1] - r.scale[0]) * step;
    y -= r.sink * scale;
    const float random = scatter_unit(scatter_hash((I + 0xB06CF1B4u) ^ t));
    out.push_back({rotation, x, y, z, scale, random});
  }
  return out;
}

namespace {

std::vector<ScatterCellResult> scatter_map(const std::vector<ScatterCellRequest>& requests,
                                           const ScatterEnvironment& env, std::optional<uint64_t> fixed_rule,
                                           WorkerPool& pool) {
  std::vector<ScatterCellResult> out(requests.size());
  pool.parallel_for(requests.size(), 1, [&](size_t begin, size_t end) {
    for (size_t i = begin; i < end; ++i) {
      const ScatterCellRequest& q = requests[i];
      const uint64_t rule = fixed_rule ? *fixed_rule : q.rule;
      out[i] = {rule, q.x, q.z, scatter_cell(env, rule, q.x, q.z)};
    }
  });
  return out;
}

}  // namespace

std::vector<ScatterCellResult> build_scatter_cells(const std::vector<ScatterCellRequest>& requests,
                                                   const ScatterEnvironment& env, WorkerPool& pool) {
  return scatter_map(requests, env, std::nullopt, pool);
}

std::vector<ScatterCellResult> build_instanced_cells(const std::vector<ScatterCellRequest>& requests,
                                                     const ScatterEnvironment& env, uint64_t rule, WorkerPool& pool) {
  return scatter_map(requests, env, rule, pool);
}

}  // namespace hv::engine
