#include "engine/physics/character_controller.h"

#include <algorithm>
#include <cmath>

#include "engine/physics/bullet_library.h"

namespace hv::engine {

namespace {

const btVector3 kUp(0, 1, 0);

bool is_dynamic(const btCollisionObject* object) {
  return btRigidBody::upcast(object) && !object->isStaticOrKinematicObject();
}

struct Hit {
  btScalar distance = 0;
  btVector3 normal;  // toward the character
  const btCollisionObject* object = nullptr;
};

// Skips sensors and the character's own colliders.
bool passes(const btCollisionObject* object, int own_body) {
  if (object->getCollisionFlags() & btCollisionObject::CF_NO_CONTACT_RESPONSE) return false;
  return own_body < 0 || object->getUserIndex2() != own_body;
}

class SweepCallback : public btCollisionWorld::ClosestConvexResultCallback {
 public:
  SweepCallback(const btVector3& from, const btVector3& to, int own_body)
      : ClosestConvexResultCallback(from, to), own_body_(own_body) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ClosestConvexResultCallback::needsCollision(proxy)) return false;
    return passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), own_body_);
  }

  btScalar addSingleResult(btCollisionWorld::LocalConvexResult& result, bool in_world) override {
    btVector3 n = in_world ? result.m_hitNormalLocal
                           : result.m_hitCollisionObject->getWorldTransform().getBasis() *
                                 result.m_hitNormalLocal;
    // A surface the move grazes or leaves does not stop it.
    if (n.dot(m_convexToWorld - m_convexFromWorld) >= 0) return 1;
    return ClosestConvexResultCallback::addSingleResult(result, in_world);
  }

 private:
  int own_body_;
};

class OverlapCallback : public btCollisionWorld::ContactResultCallback {
 public:
  OverlapCallback(const btCollisionObject* self, int own_body) : self_(self), own_body_(own_body) {}

  bool needsCollision(btBroadphaseProxy* proxy) const override {
    if (!ContactResultCallback::needsCollision(proxy)) return false;
    return passes(static_cast<const btCollisionObject*>(proxy->m_clientObject), own_body_);
  }

  btScalar addSingleResult(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                           const btCollisionObjectWrapper*, int, int) override {
    const btScalar depth = -point.getDistance();
    if (depth <= 1e-4) return 0;
    // The normal points from the second object toward the first.
    btVector3 n = point.m_normalWorldOnB;
    if (first->getCollisionObject() != self_) n = -n;
    const btVector3 push = n * depth;
    for (int i = 0; i < 3; ++i)
      if (std::abs(push[i]) > std::abs(correction[i])) correction[i] = push[i];
    return 0;
  }

  btVector3 correction{0, 0, 0};

 private:
  const btCollisionObject* self_;
  int own_body_;
};

class Sweeper {
 public:
  Sweeper(const PhysicsWorld::Library& lib, const btConvexShape& shape, const btQuaternion& rotation,
          int own_body)
      : lib_(lib), shape_(shape), rotation_(rotation), own_body_(own_body) {}

  std::optional<Hit> cast(const btVector3& from, const btVector3& dir, btScalar distance) const {
    if (!(distance > 0)) return std::nullopt;
    const btVector3 to = from + dir * distance;
    SweepCallback cb(from, to, own_body_);
    lib_.world->convexSweepTest(&shape_, btTransform(rotation_, from), btTransform(rotation_, to), cb);
    if (!cb.hasHit()) return std::nullopt;
    btVector3 n = cb.m_hitNormalWorld;
    if (n.length2() < 1e-12) return std::nullopt;
    n.normalize();
    return Hit{cb.m_closestHitFraction * distance, n, cb.m_hitCollisionObject};
  }

  // How far to move to leave the shapes the character sits inside.
  btVector3 depenetration(const btVector3& at) const {
    btCollisionObject probe;
    probe.setCollisionShape(const_cast<btConvexShape*>(&shape_));
    btVector3 total(0, 0, 0);
    for (int i = 0; i < 4; ++i) {
      probe.setWorldTransform(btTransform(rotation_, at + total));
      OverlapCallback cb(&probe, own_body_);
      lib_.world->contactTest(&probe, cb);
      if (cb.correction.length2() < 1e-10) break;
      total += cb.correction;
    }
    return total;
  }

 private:
  const PhysicsWorld::Library& lib_;
  const btConvexShape& shape_;
  btQuaternion rotation_;
  int own_body_;
};

btVector3 project_on_plane(const btVector3& v, const btVector3& n) { return v - n * v.dot(n); }

// Takes away the part of a horizontal move that goes into the surface, as
// if it were an upright wall.
btVector3 block_horizontal(const btVector3& h, const btVector3& n) {
  btVector3 wall(n.x(), 0, n.z());
  if (wall.length2() < 1e-12) return h;
  wall.normalize();
  const btScalar into = h.dot(wall);
  return into < 0 ? h - wall * into : h;
}

}  // namespace

CharacterMove move_character(const PhysicsWorld& world, const ColliderShape& shape, Vec3 position,
                             Quat rotation, Vec3 desired, const CharacterSettings& settings,
                             std::optional<BodyHandle> own_body) {
  CharacterMove out;
  const btCollisionShape* library_shape = shape.library_shape();
  if (!library_shape || !library_shape->isConvex()) return out;
  const PhysicsWorld::Library& lib = world.library();
  const int own = own_body && lib.body(*own_body) ? static_cast<int>(own_body->index) : -1;
  const Sweeper sweep(lib, *static_cast<const btConvexShape*>(library_shape), to_bt(rotation), own);

  const btScalar offset = settings.offset;
  const btScalar cos_climb = std::cos(btScalar{settings.max_climb_angle}) - 1e-6;
  const btScalar cos_slide = std::cos(btScalar{settings.min_slide_angle});
  // Standing still at the skin distance on the steepest walkable slope
  // leaves a gap of offset / cos(slope) below; the probe reaches past it.
  const btScalar probe = offset * 2 + 0.01;
  auto walkable = [&](const std::optional<Hit>& h) { return h && h->normal.y() >= cos_climb; };
  auto record = [&](const Hit& h) {
    const int index = h.object->getUserIndex();
    if (index >= 0) out.hits.push_back({lib.collider_handle(static_cast<uint32_t>(index)), from_bt(h.normal)});
  };

  const btVector3 start = to_bt(position);
  btVector3 pos = start + sweep.depenetration(start);
  const bool grounded_start = walkable(sweep.cast(pos, -kUp, probe));

  // Up, across and down onto a ledge no higher than the step height with
  // enough free width on top.
  auto try_step = [&](const btVector3& from, const btVector3& h) -> std::optional<btVector3> {
    const btScalar length = h.length();
    const btVector3 dir = h / length;
    const auto up = sweep.cast(from, kUp, settings.autostep_height + offset);
    const btScalar rise = up ? std::max<btScalar>(up->distance - offset, 0) : settings.autostep_height;
    if (rise <= 1e-4) return std::nullopt;
    const btVector3 raised = from + kUp * rise;
    const btScalar width = settings.autostep_width;
    const auto ahead = sweep.cast(raised, dir, std::max(length, width) + offset);
    if (ahead && ahead->distance - offset < width - 1e-4) return std::nullopt;
    const auto land = sweep.cast(raised + dir * width, -kUp, rise + offset + 0.01);
    if (!walkable(land)) return std::nullopt;
    if (!settings.autostep_dynamic && is_dynamic(land->object)) return std::nullopt;
    const btScalar travel = ahead ? std::min(length, ahead->distance - offset) : length;
    btVector3 moved = raised + dir * travel;
    const auto down = sweep.cast(moved, -kUp, rise + offset + 0.01);
    const btScalar drop = down ? std::max<btScalar>(down->distance - offset, 0) : rise;
    moved.setY(moved.y() - std::min(drop, rise));
    if (moved.y() - from.y() <= 1e-4) return std::nullopt;
    return moved;
  };

  btVector3 remaining = to_bt(desired);
  for (int iteration = 0; iteration < 20 && remaining.length2() > 1e-12; ++iteration) {
    const btScalar length = remaining.length();
    const btVector3 dir = remaining / length;
    const auto hit = sweep.cast(pos, dir, length + offset);
    if (!hit) {
      pos += remaining;
      break;
    }
    const btScalar travel = std::max<btScalar>(hit->distance - offset, 0);
    pos += dir * travel;
    remaining = dir * (length - travel);
    record(*hit);
    const btVector3& n = hit->normal;
    const bool walk = n.y() >= cos_climb;
    // Pushes off the surface: straight up from walkable ground, so that
    // standing on a slope never creeps down it, else along the normal.
    auto push_off = [&](btScalar distance) {
      if (walk)
        pos.setY(pos.y() + distance / n.y());
      else
        pos += n * distance;
    };
    // Backing off along a grazing move leaves almost no gap across the
    // surface; the skin is kept across it instead.
    const btScalar gap = (hit->distance - travel) * -dir.dot(n);
    if (gap < offset) push_off(offset - gap);
    const btVector3 h(remaining.x(), 0, remaining.z());
    const btScalar v = remaining.y();

    if (!walk && n.y() > -0.1 && grounded_start && h.length2() > 1e-12 &&
        (settings.autostep_dynamic || !is_dynamic(hit->object))) {
      if (const auto stepped = try_step(pos, h)) {
        pos = *stepped;
        break;
      }
    }
    if (!settings.slide) break;
    const btVector3 rise = v > 0 ? project_on_plane(kUp * v, n) : btVector3(0, 0, 0);
    if (walk) {
      // Walkable ground stops a fall and leads the walk along its slope.
      remaining = project_on_plane(h, n) + rise;
    } else if (n.y() > 0 && n.y() > cos_slide) {
      // Too steep to climb, too gentle to slide down.
      remaining = block_horizontal(h, n) + rise;
    } else if (n.y() > 0) {
      remaining = block_horizontal(h, n) + project_on_plane(kUp * v, n);
    } else {
      remaining = project_on_plane(remaining, n);
    }
    push_off(settings.normal_nudge);
  }

  if (grounded_start && desired.y <= 0) {
    const auto below = sweep.cast(pos, -kUp, settings.snap_to_ground + offset);
    if (walkable(below) && below->distance > offset) pos.setY(pos.y() - (below->distance - offset));
  }
  const auto ground = sweep.cast(pos, -kUp, probe);
  out.grounded = walkable(ground);
  // Keep the skin above the ground the walk has crept toward.
  if (out.grounded && ground->distance < offset) pos.setY(pos.y() + (offset - ground->distance));
  out.translation = from_bt(pos - start);
  return out;
}

}  // namespace hv::engine
