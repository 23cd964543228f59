#pragma once
// The physics library's world as the engine's physics code reaches it.
// Include only from engine/physics/*.cpp: it pulls in Bullet's headers.
//
// The engine speaks of bodies with colliders attached; Bullet has rigid
// bodies that carry one shape. A body's first collider becomes the rigid
// body's own shape, the rigid body sitting where the collider sits on the
// body; further colliders, which only fixed bodies such as the terrain get,
// are free standing collision objects placed with the body. Bodies,
// colliders and joints live in arenas addressed by index and generation, and
// every collision object carries its collider's index as its user index so
// that contacts and queries lead back to the engine's handles and 128-bit
// user values.

#include <btBulletDynamicsCommon.h>

#include <memory>
#include <optional>
#include <unordered_map>
#include <vector>

#include "engine/physics/collider_shapes.h"
#include "engine/physics/physics_world.h"

namespace hv::engine {

struct HeightGrid;

struct ColliderShape {
  ShapeType type = ShapeType::Cuboid;
  PrimitiveShape primitive;  // the size of a primitive, for drawing and reading
  double volume = 0;
  // What the library shape refers to; declared before it so that it outlives it.
  std::shared_ptr<const MeshShape> mesh;
  std::unique_ptr<btTriangleIndexVertexArray> mesh_interface;
  SharedShape base;                     // a scaled copy keeps its base alive
  std::vector<btVector3> hull_points;   // unscaled hull of a convex shape
  std::shared_ptr<const HeightGrid> grid;
  std::unique_ptr<btCollisionShape> shape;

  btCollisionShape* library_shape() const { return shape.get(); }
};

inline btVector3 to_bt(Vec3 v) { return btVector3(v.x, v.y, v.z); }
inline btQuaternion to_bt(Quat q) { return btQuaternion(q.x, q.y, q.z, q.w); }
inline Vec3 from_bt(const btVector3& v) {
  return {static_cast<float>(v.x()), static_cast<float>(v.y()), static_cast<float>(v.z())};
}
inline Quat from_bt(const btQuaternion& q) {
  return {static_cast<float>(q.x()), static_cast<float>(q.y()), static_cast<float>(q.z()),
          static_cast<float>(q.w())};
}
inline btTransform bt_pose(Vec3 position, Quat rotation) {
  return btTransform(to_bt(rotation), to_bt(position));
}

// A kinematic body's next pose: the library reads it at the start of a step
// and moves the body there during the step, pushing what it meets.
struct KinematicTarget : btMotionState {
  btTransform pose = btTransform::getIdentity();
  void getWorldTransform(btTransform& out) const override { out = pose; }
  void setWorldTransform(const btTransform&) override {}
};

struct BodySlot {
  uint32_t generation = 0;
  bool live = false;
  BodyType type = BodyType::Fixed;
  UserValue user;
  bool lock_rotation = false;
  bool ccd = false;
  bool in_world = false;
  bool resting = false;  // asleep when its pose was last written back
  // Where the body's own collider sits on it. The library's rigid body is
  // placed there (its centre of mass); the body's pose is the rigid body's
  // transform times the inverse of this.
  btTransform offset = btTransform::getIdentity();
  std::unique_ptr<KinematicTarget> target;
  std::unique_ptr<btRigidBody> body;
  std::vector<uint32_t> colliders;  // collider slot indices; the first is the body's own

  btTransform pose() const { return body->getWorldTransform() * offset.inverse(); }
};

struct ColliderSlot {
  uint32_t generation = 0;
  bool live = false;
  std::optional<uint32_t> parent;  // body slot index
  SharedShape shape;
  std::unique_ptr<btCollisionObject> own;   // a free standing collision object
  btCollisionObject* object = nullptr;      // the body's own, or `own`
  Vec3 translation;
  UserValue user;
  float friction = 0.5f;
  float restitution = 0;
  bool sensor = false;
  bool events = false;
  bool all_pairs = false;
};

struct JointSlot {
  uint32_t generation = 0;
  bool live = false;
  BodyHandle body_a, body_b;
  std::unique_ptr<btTypedConstraint> constraint;
};

struct ColliderEvent {
  ColliderHandle a, b;
  bool started = false;
};

struct PhysicsWorld::Library {
  Library();
  ~Library();

  std::unique_ptr<btDefaultCollisionConfiguration> config;
  std::unique_ptr<btCollisionDispatcher> dispatcher;
  std::unique_ptr<btBroadphaseInterface> broadphase;
  std::unique_ptr<btSequentialImpulseConstraintSolver> solver;
  btEmptyShape empty_shape;  // bodies without a collider yet

  std::vector<BodySlot> bodies;
  std::vector<uint32_t> free_bodies;
  std::vector<ColliderSlot> colliders;
  std::vector<uint32_t> free_colliders;
  std::vector<JointSlot> joints;
  std::vector<uint32_t> free_joints;

  // Collider pairs (lower index in the high half) touching now, with the
  // number of the library's contact manifolds that hold points for them.
  std::unordered_map<uint64_t, uint32_t> touching;
  // Pairs that began or stopped touching since the step last took the list.
  std::vector<ColliderEvent> events;

  std::unique_ptr<btDiscreteDynamicsWorld> world;  // declared last: destroyed first

  BodySlot* body(BodyHandle h);
  const BodySlot* body(BodyHandle h) const;
  ColliderSlot* collider(ColliderHandle h);
  const ColliderSlot* collider(ColliderHandle h) const;
  JointSlot* joint(JointHandle h);
  ColliderHandle collider_handle(uint32_t index) const {
    return {index, colliders[index].generation};
  }
  // The collider behind a collision object, if it is one of ours.
  const ColliderSlot* collider_of(const btCollisionObject* object) const;

  JointHandle add_joint(std::unique_ptr<btTypedConstraint> constraint, BodyHandle body_a,
                        BodyHandle body_b, bool collide);
  void remove_joint(JointHandle h);
  void remove_joints_of(uint32_t body_index);

  // A contact manifold gained its first point or lost its last one.
  void on_contact(const btPersistentManifold& manifold, bool started);
};

}  // namespace hv::engine
