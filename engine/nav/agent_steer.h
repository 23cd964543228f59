#pragma once
// What the agents' step needs to follow a path, reading shared state only:
// the bucket map that keeps overlapping agents apart, the steering towards
// the current waypoint with a speed that lets the agent stop in time, and
// the table of path length left that the steering reads.

#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/math/vec.h"
#include "engine/nav/nav_agent.h"
#include "engine/world/entity_record.h"

namespace hv::engine {

struct AgentSample {
  EntityId entity = 0;
  float x = 0, y = 0, z = 0, radius = 0;
};

// Agents by 2 m bucket of the ground plane.
class AgentBuckets {
 public:
  void add(const AgentSample& sample);
  const std::vector<AgentSample>* find(int32_t bx, int32_t bz) const;
  static int32_t bucket_of(float v);

 private:
  static uint64_t key(int32_t bx, int32_t bz) {
    return (uint64_t{static_cast<uint32_t>(bx)} << 32) | static_cast<uint32_t>(bz);
  }
  std::unordered_map<uint64_t, std::vector<AgentSample>> buckets_;
};

// Twice the sum of the overlaps with the agents in the 3 x 3 buckets around
// (x, z); agents on the very same spot are all pushed along +x.
Vec3 separation_push(const AgentBuckets& buckets, EntityId entity, float x, float z, float radius);

struct Steering {
  Vec3 direction;  // unit length on the ground plane, or zero
  float step = 0;  // metres this tick; never past the waypoint
  bool arrived = false;
};

// Advances the waypoint past points within reach, then heads for the next
// one at a speed from which the agent can still stop at the path's end
// (less `stop` metres); updates the cursor and the current speed.
Steering steer_to_waypoint(NavAgent& agent, float x, float z, float stop, float dt);
void compute_remaining(NavAgent& agent);

}  // namespace hv::engine
