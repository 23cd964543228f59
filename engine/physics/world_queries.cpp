#include "engine/physics/world_queries.h"

#include <algorithm>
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

struct CapsuleHit {
  double distance = 0;
  btVector3 normal;
};

// Where a ray from `from` along the unit `dir` first enters the capsule of
// `radius` around the segment from -half_height to +half_height on the y
// axis of `pose` (the library's capsule), within `reach`. A ray that starts
// inside meets nothing, as with the library's other convex shapes. The
// capsule is two balls joined by a cylinder: its surface is first met where
// the ray first enters one of them (the cylinder through its side; its flat
// ends lie inside the balls).
std::optional<CapsuleHit> ray_capsule(const btVector3& from, const btVector3& dir, double reach,
                                      const btTransform& pose, double radius, double half_height) {
  const btVector3 o = pose.invXform(from);
  const btVector3 d = pose.getBasis().transpose() * dir;
  const double r2 = radius * radius;
  const double along = std::clamp<double>(o.y(), -half_height, half_height);
  if ((o - btVector3(0, along, 0)).length2() <= r2) return std::nullopt;
  std::optional<double> first;
  const auto take = [&](double t) {
    if (t >= 0 && t <= reach && (!first || t < *first)) first = t;
  };
  // The side: (ox + t dx)^2 + (oz + t dz)^2 = r^2, met between the ends.
  const double a = d.x() * d.x() + d.z() * d.z();
  if (a > 1e-12) {
    const double b = o.x() * d.x() + o.z() * d.z();
    const double c = o.x() * o.x() + o.z() * o.z() - r2;
    const double disc = b * b - a * c;
    if (disc >= 0) {
      const double t = (-b - std::sqrt(disc)) / a;
      if (std::abs(o.y() + t * d.y()) <= half_height) take(t);
    }
  }
  for (const double end : {-half_height, half_height}) {
    const btVector3 rel = o - btVector3(0, end, 0);
    const double b = rel.dot(d);
    const double disc = b * b - (rel.length2() - r2);
    if (disc >= 0) take(-b - std::sqrt(disc));
  }
  if (!first) return std::nullopt;
  const btVector3 p = o + d * *first;
  const double at = std::clamp<double>(p.y(), -half_height, half_height);
  btVector3 n = p - btVector3(0, at, 0);
  if (n.length2() > 1e-24) n.normalize();
  return CapsuleHit{*first, pose.getBasis() * n};
}

// Bullet's convex cast meets a capsule (a segment grown by a margin as wide
// as its radius) up to a third of the radius deep inside it, at a graze
// even near its far side; capsules, the characters' shape, are met exactly
// here instead, and the nearer of the two answers counts.
struct RayFilter : btCollisionWorld::ClosestRayResultCallback {
  RayFilter(const Library& lib, const btVector3& from, const btVector3& to, double reach,
            std::optional<uint32_t> excluded, bool static_only)
      : ClosestRayResultCallback(from, to), lib_(lib), reach_(reach), excluded_(excluded),
        static_only_(static_only) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    const auto* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
    const ColliderSlot* slot = lib_.collider_of(object);
    if (!slot || slot->sensor) return false;
    // The ground is marched exactly below, not met as its coarse shapes.
    if (slot->user == kTerrainUserValue) return false;
    if (excluded_ && slot->parent == excluded_) return false;
    if (static_only_ && !fixed_collider(lib_, *slot)) return false;
    if (slot->shape && slot->shape->type == ShapeType::Capsule) {
      const btVector3 dir = (m_rayToWorld - m_rayFromWorld) / reach_;
      const PrimitiveShape& p = slot->shape->primitive;
      const std::optional<CapsuleHit> hit =
          ray_capsule(m_rayFromWorld, dir, reach_, object->getWorldTransform(), p.radius, p.half_height);
      if (hit && (!capsule || hit->distance < capsule->distance)) {
        capsule = *hit;
        capsule_object = object;
      }
      return false;
    }
    return true;
  }

  // The nearest capsule met, found while the library walked the others.
  mutable std::optional<CapsuleHit> capsule;
  mutable const btCollisionObject* capsule_object = nullptr;

 private:
  const Library& lib_;
  double reach_;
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
  RayFilter cb(lib, from, to, reach, excluded, static_only);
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
  if (cb.capsule && (!hit || cb.capsule->distance < hit->distance)) {
    if (const ColliderSlot* slot = lib.collider_of(cb.capsule_object)) {
      hit.emplace();
      hit->distance = static_cast<float>(cb.capsule->distance);
      hit->point = origin + dir * hit->distance;
      hit->normal = from_bt(cb.capsule->normal);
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
