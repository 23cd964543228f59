#pragma once
// The navigation grid's probes over the physics world: a downward ray that
// sees only fixed colliders and the terrain, and a vertical capsule tested
// against fixed, non-sensor colliders.

#include "engine/nav/nav_grid.h"

namespace hv::engine {

class PhysicsWorld;

class PhysicsNavProbe final : public NavProbe {
 public:
  explicit PhysicsNavProbe(const PhysicsWorld& world) : world_(world) {}
  std::optional<DownHit> ray_down(float x, float y, float z, float max_distance) const override;
  bool clearance_free(Vec3 centre, float radius, float half_length) const override;

 private:
  const PhysicsWorld& world_;
};

}  // namespace hv::engine
