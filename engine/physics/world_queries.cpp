#include "engine/physics/world_queries.h"

#include <cmath>

#include "engine/physics/bullet_library.h"
#include "engine/physics/ground_march.h"
#include "engine/physics/physics_step.h"

namespace hv::engine {
namespace {

using Library = PhysicsWorld::Library;

// A collider belongs to a fixed body when its parent is fixed or when it
// stands free (the terrain's tiles, the anchor's shapes).
bool fixed_collider(const Library& lib, const ColliderSlot& slot) {
  if (!slot.parent) return true;
  return lib.bodies[*slot.parent].type == BodyType::Fixed;
}

struct RayFilter : btCollisionWorld::ClosestRayResultCallback {
  RayFilter(const Library& lib, const btVector3& from, const btVector3& to, std::optional<uint32_t> excluded,
            bool static_only)
      : ClosestRayResultCallback(from, to), lib_(lib), excluded_(excluded), static_only_(static_only) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ColliderSlot* slot = lib_.collider_of(object);
    if (!slot || slot->sensor) return false;
    // The ground is marched exactly below, not met as its coarse shapes.
    if (slot->user == kTerrainUserValue) return false;
    if (excluded_ && slot->parent == excluded_) return false;
    if (static_only_ && !fixed_collider(lib_, *slot)) return false;
    return true;
  }

 private:
  const Library& lib_;
  std::optional<uint32_t> excluded_;
  bool static_only_;
};

struct FixedOverlap : btCollisionWorld::ContactResultCallback {
  explicit FixedOverlap(const Library& lib) : lib_(lib) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (found) return false;  // one intersection answers the question
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ColliderSlot* slot = lib_.collider_of(object);
    return slot && !slot->sensor && fixed_collider(lib_, *slot);
  }
  btScalar addSingleResult(btManifoldPoint&, const btCollisionObjectWrapper*, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    found = true;
    return 0;
  }

  bool found = false;

 private:
  const Library& lib_;
};

}  // namespace

std::optional<RayHit> cast_ray(const PhysicsWorld& world, Vec3 origin, Vec3 direction, float max_distance,
                               std::optional<EntityId> exclude, bool static_only) {
  const float len = length(direction);
  const float inv = 1.0f / len;
  if (!(len > 0) || !std::isfinite(inv) || !std::isnormal(inv)) return std::nullopt;
  if (!(max_distance > 0) || !std::isfinite(origin.x + origin.y + origin.z)) return std::nullopt;
  const Vec3 dir = direction * inv;
  const Library& lib = world.library();

  std::optional<uint32_t> excluded;
  if (exclude) {
    const auto it = world.entries.find(*exclude);
    if (it != world.entries.end() && world.body_live(it->second.body)) excluded = it->second.body.index;
  }
  // An infinite reach is cut to a long finite one, so the library's
  // segment stays a number.
  const double reach = std::isfinite(max_distance) ? double{max_distance} : 1e7;
  const btVector3 from = to_bt(origin);
  const btVector3 to = from + to_bt(dir) * reach;
  RayFilter cb(lib, from, to, excluded, static_only);
  lib.world->rayTest(from, to, cb);
  std::optional<RayHit> hit;
  if (cb.hasHit()) {
    if (const ColliderSlot* slot = lib.collider_of(cb.m_collisionObject)) {
      hit.emplace();
      hit->distance = static_cast<float>(cb.m_closestHitFraction * reach);
      hit->point = origin + dir * hit->distance;
      btVector3 n = cb.m_hitNormalWorld;
      if (n.length2() > 1e-24) n.normalize();
      hit->normal = from_bt(n);
      hit->entity = user_entity(slot->user);
    }
  }
  // The ground, when physics holds the terrain's heights; on equal
  // distances the collider wins.
  if (world.terrain_heightfield) {
    const GroundView ground{world.terrain_heightfield.get(), world.terrain_detail.get(), world.terrain_base,
                            world.terrain_height_range[0], world.terrain_height_range[1]};
    const std::optional<float> at = march_ground(ground, origin, dir, static_cast<float>(reach));
    if (at && (!hit || *at < hit->distance)) {
      RayHit g;
      g.distance = *at;
      g.point = origin + dir * *at;
      g.normal = ground_normal(*ground.grid, g.point.x, g.point.z, ground.detail);
      g.terrain = true;
      return g;
    }
  }
  return hit;
}

bool capsule_clear_of_fixed(const PhysicsWorld& world, Vec3 centre, float radius, float half_length) {
  const Library& lib = world.library();
  // Bullet's capsule stands along y with the given cylinder height between
  // the two half spheres.
  btCapsuleShape shape(std::max(radius, 0.001f), 2.0 * std::max(half_length, 0.0f));
  btCollisionObject probe;
  probe.setCollisionShape(&shape);
  probe.setWorldTransform(btTransform(btQuaternion::getIdentity(), to_bt(centre)));
  FixedOverlap cb(lib);
  lib.world->contactTest(&probe, cb);
  return !cb.found;
}

}  // namespace hv::engine
