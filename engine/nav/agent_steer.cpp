#include "engine/nav/agent_steer.h"

#include <algorithm>
#include <cmath>

#include "engine/nav/nav_grid.h"

namespace hv::engine {
namespace {

float ground_distance(float ax, float az, float bx, float bz) {
  return std::sqrt((ax - bx) * (ax - bx) + (az - bz) * (az - bz));
}

}  // namespace

int32_t AgentBuckets::bucket_of(float v) { return saturating_floor_i32(double{v * 0.5f}); }

void AgentBuckets::add(const AgentSample& sample) {
  buckets_[key(bucket_of(sample.x), bucket_of(sample.z))].push_back(sample);
}

const std::vector<AgentSample>* AgentBuckets::find(int32_t bx, int32_t bz) const {
  const auto it = buckets_.find(key(bx, bz));
  return it == buckets_.end() ? nullptr : &it->second;
}

Vec3 separation_push(const AgentBuckets& buckets, EntityId entity, float x, float z, float r) {
  const int32_t bx = AgentBuckets::bucket_of(x), bz = AgentBuckets::bucket_of(z);
  float sum_x = 0, sum_z = 0;
  for (int64_t ox = -1; ox <= 1; ++ox) {
    for (int64_t oz = -1; oz <= 1; ++oz) {
      const auto* list = buckets.find(static_cast<int32_t>(bx + ox), static_cast<int32_t>(bz + oz));
      if (!list) continue;
      for (const AgentSample& s : *list) {
        if (s.entity == entity) continue;
        const float reach = s.radius + r;
        const float d = ground_distance(x, z, s.x, s.z);
        if (!(reach > d)) continue;
        float dir_x = 1, dir_z = 0;
        if (d > 0.0001f) {
          dir_x = (x - s.x) / d;
          dir_z = (z - s.z) / d;
        }
        const float amount = (reach - d) / std::max(reach, 0.001f);
        sum_x += dir_x * amount;
        sum_z += dir_z * amount;
      }
    }
  }
  return {sum_x * 2, 0, sum_z * 2};
}

void compute_remaining(NavAgent& agent) {
  const size_t n = agent.path.size();
  agent.remaining.assign(n, 0.0f);
  if (n < 2) return;
  for (size_t i = n - 1; i-- > 0;) {
    const Vec3& a = agent.path[i];
    const Vec3& b = agent.path[i + 1];
    agent.remaining[i] = ground_distance(a.x, a.z, b.x, b.z) + agent.remaining[i + 1];
  }
}

Steering steer_to_waypoint(NavAgent& agent, float x, float z, float stop, float dt) {
  const float reach = std::max(agent.speed * dt * 0.5f, 0.05f);
  while (agent.waypoint < agent.path.size()) {
    const Vec3& w = agent.path[agent.waypoint];
    if (!(ground_distance(w.x, w.z, x, z) < reach)) break;
    ++agent.waypoint;
  }
  if (agent.waypoint >= agent.path.size()) return {{}, 0, !agent.path.empty()};
  if (agent.remaining.size() != agent.path.size()) compute_remaining(agent);

  const Vec3& w = agent.path[agent.waypoint];
  const float dx = w.x - x, dz = w.z - z;
  const float d = std::sqrt(dx * dx + dz * dz);
  const float left = std::max(agent.remaining[agent.waypoint] + d - std::max(stop - 0.2f, 0.0f), 0.0f);
  const float stopping = std::sqrt(2 * agent.accel * left);
  const float target = std::isnan(stopping) ? agent.speed : std::min(agent.speed, stopping);
  const float change = 2 * agent.accel * dt;
  if (std::fabs(target - agent.current_speed) <= change) {
    agent.current_speed = target;
  } else {
    agent.current_speed += target > agent.current_speed ? change : -change;
  }
  Steering out;
  const float inv = 1 / d;
  if (inv > 0 && std::isfinite(inv)) out.direction = {dx * inv, 0, dz * inv};
  out.step = std::min(agent.current_speed * dt, d);
  return out;
}

}  // namespace hv::engine
