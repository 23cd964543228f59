#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "engine/physics/bullet_library.h"
#include "engine/physics/pose_math.h"

namespace hv::engine {

namespace {

// Contacts take the mean of the two colliders' friction and restitution, so
// a bouncy ball still bounces on a floor that has no bounce of its own.
bool average_materials(btManifoldPoint& point, const btCollisionObjectWrapper* first, int, int,
                       const btCollisionObjectWrapper* second, int, int) {
  const btCollisionObject* a = first->getCollisionObject();
  const btCollisionObject* b = second->getCollisionObject();
  point.m_combinedFriction = (a->getFriction() + b->getFriction()) * 0.5;
  point.m_combinedRestitution = (a->getRestitution() + b->getRestitution()) * 0.5;
  return true;
}

// Contacts begin and end inside the library; each collision object leads
// back to the world that owns it.
PhysicsWorld::Library* owner_of(const btPersistentManifold& m) {
  auto* a = static_cast<PhysicsWorld::Library*>(m.getBody0()->getUserPointer());
  auto* b = static_cast<PhysicsWorld::Library*>(m.getBody1()->getUserPointer());
  return a == b ? a : nullptr;
}
void contact_started(btPersistentManifold* const& m) {
  if (PhysicsWorld::Library* lib = owner_of(*m)) lib->on_contact(*m, true);
}
void contact_ended(btPersistentManifold* const& m) {
  if (PhysicsWorld::Library* lib = owner_of(*m)) lib->on_contact(*m, false);
}

void install_callbacks() {
  static std::once_flag once;
  std::call_once(once, [] {
    gContactAddedCallback = average_materials;
    gContactStartedCallback = contact_started;
    gContactEndedCallback = contact_ended;
  });
}

constexpr int kSensorGroup = btBroadphaseProxy::SensorTrigger;

void filter_for(BodyType type, bool all_pairs, int& group, int& mask) {
  if (all_pairs) {
    group = kSensorGroup;
    mask = btBroadphaseProxy::AllFilter;
  } else if (type == BodyType::Dynamic) {
    group = btBroadphaseProxy::DefaultFilter;
    mask = btBroadphaseProxy::AllFilter;
  } else {
    group = btBroadphaseProxy::StaticFilter;
    mask = btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter;
  }
}

void apply_contact_material(btCollisionObject& object, const ColliderSlot& slot) {
  object.setFriction(slot.friction);
  object.setRestitution(slot.restitution);
  int flags = object.getCollisionFlags() | btCollisionObject::CF_CUSTOM_MATERIAL_CALLBACK;
  if (slot.sensor) flags |= btCollisionObject::CF_NO_CONTACT_RESPONSE;
  object.setCollisionFlags(flags);
}

}  // namespace

// ---- the library's arenas ----

PhysicsWorld::Library::Library() {
  install_callbacks();
  config = std::make_unique<btDefaultCollisionConfiguration>();
  dispatcher = std::make_unique<btCollisionDispatcher>(config.get());
  broadphase = std::make_unique<btDbvtBroadphase>();
  solver = std::make_unique<btSequentialImpulseConstraintSolver>();
  world = std::make_unique<btDiscreteDynamicsWorld>(dispatcher.get(), broadphase.get(),
                                                    solver.get(), config.get());
  // Set in double precision so the library holds exactly -9.81.
  world->setGravity(btVector3(0, -9.81, 0));
  // Resting and fixed objects keep their boxes; moves update them one by one.
  world->setForceUpdateAllAabbs(false);
}

PhysicsWorld::Library::~Library() {
  for (JointSlot& j : joints)
    if (j.live) world->removeConstraint(j.constraint.get());
  for (ColliderSlot& c : colliders)
    if (c.live && c.own) world->removeCollisionObject(c.own.get());
  for (BodySlot& b : bodies)
    if (b.live && b.in_world) world->removeRigidBody(b.body.get());
}

BodySlot* PhysicsWorld::Library::body(BodyHandle h) {
  if (h.index >= bodies.size()) return nullptr;
  BodySlot& s = bodies[h.index];
  return s.live && s.generation == h.generation ? &s : nullptr;
}
const BodySlot* PhysicsWorld::Library::body(BodyHandle h) const {
  return const_cast<Library*>(this)->body(h);
}
ColliderSlot* PhysicsWorld::Library::collider(ColliderHandle h) {
  if (h.index >= colliders.size()) return nullptr;
  ColliderSlot& s = colliders[h.index];
  return s.live && s.generation == h.generation ? &s : nullptr;
}
const ColliderSlot* PhysicsWorld::Library::collider(ColliderHandle h) const {
  return const_cast<Library*>(this)->collider(h);
}
JointSlot* PhysicsWorld::Library::joint(JointHandle h) {
  if (h.index >= joints.size()) return nullptr;
  JointSlot& s = joints[h.index];
  return s.live && s.generation == h.generation ? &s : nullptr;
}

const ColliderSlot* PhysicsWorld::Library::collider_of(const btCollisionObject* object) const {
  const int index = object->getUserIndex();
  if (index < 0 || static_cast<size_t>(index) >= colliders.size()) return nullptr;
  const ColliderSlot& slot = colliders[static_cast<size_t>(index)];
  return slot.live && slot.object == object ? &slot : nullptr;
}

JointHandle PhysicsWorld::Library::add_joint(std::unique_ptr<btTypedConstraint> constraint,
                                             BodyHandle body_a, BodyHandle body_b, bool collide) {
  uint32_t index;
  if (!free_joints.empty()) {
    index = free_joints.back();
    free_joints.pop_back();
  } else {
    index = static_cast<uint32_t>(joints.size());
    joints.emplace_back();
  }
  JointSlot& slot = joints[index];
  slot.live = true;
  slot.body_a = body_a;
  slot.body_b = body_b;
  slot.constraint = std::move(constraint);
  world->addConstraint(slot.constraint.get(), !collide);
  return {index, slot.generation};
}

void PhysicsWorld::Library::remove_joint(JointHandle h) {
  JointSlot* slot = joint(h);
  if (!slot) return;
  world->removeConstraint(slot->constraint.get());
  slot->constraint.reset();
  slot->live = false;
  ++slot->generation;
  free_joints.push_back(h.index);
}

void PhysicsWorld::Library::remove_joints_of(uint32_t body_index) {
  for (uint32_t i = 0; i < joints.size(); ++i) {
    const JointSlot& j = joints[i];
    if (j.live && (j.body_a.index == body_index || j.body_b.index == body_index))
      remove_joint({i, j.generation});
  }
}

void PhysicsWorld::Library::on_contact(const btPersistentManifold& manifold, bool started) {
  const ColliderSlot* a = collider_of(manifold.getBody0());
  const ColliderSlot* b = collider_of(manifold.getBody1());
  if (!a || !b || !(a->events || b->events)) return;
  ColliderHandle ha = collider_handle(static_cast<uint32_t>(manifold.getBody0()->getUserIndex()));
  ColliderHandle hb = collider_handle(static_cast<uint32_t>(manifold.getBody1()->getUserIndex()));
  if (hb.index < ha.index) std::swap(ha, hb);
  const uint64_t key = uint64_t{ha.index} << 32 | hb.index;
  if (started) {
    if (++touching[key] == 1) events.push_back({ha, hb, true});
    return;
  }
  const auto it = touching.find(key);
  if (it == touching.end()) return;
  if (--it->second == 0) {
    touching.erase(it);
    events.push_back({ha, hb, false});
  }
}

// ---- the world ----

PhysicsWorld::PhysicsWorld() : library_(std::make_unique<Library>()) {}
PhysicsWorld::~PhysicsWorld() = default;
PhysicsWorld::PhysicsWorld(PhysicsWorld&&) noexcept = default;
PhysicsWorld& PhysicsWorld::operator=(PhysicsWorld&&) noexcept = default;

void PhysicsWorld::set_gravity(Vec3 gravity) {
  gravity_ = gravity;
  Library& lib = *library_;
  // The library hands the new gravity only to awake bodies.
  for (BodySlot& b : lib.bodies)
    if (b.live && b.type == BodyType::Dynamic) b.body->activate(true);
  lib.world->setGravity(to_bt(gravity));
}

BodyHandle PhysicsWorld::create_body(const BodyDesc& desc) {
  Library& lib = *library_;
  uint32_t index;
  if (!lib.free_bodies.empty()) {
    index = lib.free_bodies.back();
    lib.free_bodies.pop_back();
  } else {
    index = static_cast<uint32_t>(lib.bodies.size());
    lib.bodies.emplace_back();
  }
  BodySlot& slot = lib.bodies[index];
  slot.live = true;
  slot.type = desc.type;
  slot.user = desc.user;
  slot.lock_rotation = desc.lock_rotation;
  slot.ccd = desc.ccd;
  slot.in_world = false;
  slot.resting = false;
  slot.offset = btTransform::getIdentity();
  slot.colliders.clear();
  const btTransform pose = bt_pose(desc.position, quat_normalize(desc.rotation));
  btRigidBody::btRigidBodyConstructionInfo info(0, nullptr, &lib.empty_shape);
  info.m_startWorldTransform = pose;
  if (desc.type == BodyType::Kinematic) {
    slot.target = std::make_unique<KinematicTarget>();
    slot.target->pose = pose;
    info.m_motionState = slot.target.get();
  } else {
    slot.target.reset();
  }
  slot.body = std::make_unique<btRigidBody>(info);
  btRigidBody& rb = *slot.body;
  if (desc.type == BodyType::Kinematic) {
    rb.setCollisionFlags((rb.getCollisionFlags() & ~btCollisionObject::CF_STATIC_OBJECT) |
                         btCollisionObject::CF_KINEMATIC_OBJECT);
    rb.setActivationState(DISABLE_DEACTIVATION);
  }
  if (desc.lock_rotation) rb.setAngularFactor(0);
  rb.setUserIndex(-1);
  rb.setUserIndex2(static_cast<int>(index));
  return {index, slot.generation};
}

std::optional<ColliderHandle> PhysicsWorld::insert_collider(const ColliderDesc& desc,
                                                            std::optional<BodyHandle> parent) {
  Library& lib = *library_;
  BodySlot* body = nullptr;
  if (parent) {
    body = lib.body(*parent);
    if (!body) return std::nullopt;
  }
  if (!desc.shape || !desc.shape->library_shape()) return std::nullopt;

  uint32_t index;
  if (!lib.free_colliders.empty()) {
    index = lib.free_colliders.back();
    lib.free_colliders.pop_back();
  } else {
    index = static_cast<uint32_t>(lib.colliders.size());
    lib.colliders.emplace_back();
  }
  ColliderSlot& slot = lib.colliders[index];
  slot.live = true;
  slot.parent = parent ? std::optional<uint32_t>(parent->index) : std::nullopt;
  slot.shape = desc.shape;
  slot.translation = desc.translation;
  slot.user = desc.user;
  slot.friction = desc.friction;
  slot.restitution = desc.restitution;
  slot.sensor = desc.sensor;
  slot.events = desc.collision_events;
  slot.all_pairs = desc.all_pairs || desc.sensor;
  slot.own.reset();
  btCollisionShape* shape = desc.shape->library_shape();

  int group, mask;
  if (body && body->colliders.empty()) {
    // The body's first collider becomes the rigid body's own shape, and the
    // rigid body moves to where the collider sits on the body.
    btRigidBody& rb = *body->body;
    const btTransform origin = body->pose();
    body->offset = btTransform(btQuaternion::getIdentity(), to_bt(desc.translation));
    const btTransform placed = origin * body->offset;
    rb.setWorldTransform(placed);
    rb.setInterpolationWorldTransform(placed);
    if (body->target) body->target->pose = placed;
    btCollisionShape* used = shape;
    rb.setCollisionShape(used);
    if (body->type == BodyType::Dynamic) {
      double mass = desc.mass && *desc.mass > 0 ? double{*desc.mass}
                                                : double{desc.density} * desc.shape->volume;
      if (!(mass > 0) || !std::isfinite(mass)) mass = 1e-3;
      btVector3 inertia(0, 0, 0);
      if (!body->lock_rotation) used->calculateLocalInertia(mass, inertia);
      rb.setMassProps(mass, inertia);
      rb.updateInertiaTensor();
      if (body->ccd) {
        btVector3 lo, hi;
        used->getAabb(btTransform::getIdentity(), lo, hi);
        const btVector3 half = (hi - lo) * 0.5;
        const btScalar r = std::max<btScalar>(half[half.minAxis()], 0.005);
        rb.setCcdMotionThreshold(r);
        rb.setCcdSweptSphereRadius(r * 0.5);
      }
    }
    apply_contact_material(rb, slot);
    slot.object = &rb;
    filter_for(body->type, slot.all_pairs, group, mask);
    rb.setUserIndex(static_cast<int>(index));
    rb.setUserPointer(&lib);
    lib.world->addRigidBody(&rb, group, mask);
    body->in_world = true;
  } else {
    // A free standing object placed with its body; only fixed bodies carry
    // more than one collider.
    slot.own = std::make_unique<btCollisionObject>();
    btCollisionObject& obj = *slot.own;
    obj.setCollisionShape(shape);
    const btTransform local(btQuaternion::getIdentity(), to_bt(desc.translation));
    obj.setWorldTransform(body ? body->pose() * local : local);
    obj.setCollisionFlags(obj.getCollisionFlags() | btCollisionObject::CF_STATIC_OBJECT);
    apply_contact_material(obj, slot);
    slot.object = &obj;
    obj.setUserIndex(static_cast<int>(index));
    obj.setUserIndex2(parent ? static_cast<int>(parent->index) : -1);
    obj.setUserPointer(&lib);
    filter_for(BodyType::Fixed, slot.all_pairs, group, mask);
    lib.world->addCollisionObject(&obj, group, mask);
  }
  if (body) body->colliders.push_back(index);
  return ColliderHandle{index, slot.generation};
}

void PhysicsWorld::remove_collider(ColliderHandle h) {
  Library& lib = *library_;
  ColliderSlot* slot = lib.collider(h);
  if (!slot) return;
  if (slot->own) {
    lib.world->removeCollisionObject(slot->own.get());
  } else if (slot->parent) {
    BodySlot& body = lib.bodies[*slot->parent];
    if (body.in_world) {
      lib.world->removeRigidBody(body.body.get());
      body.in_world = false;
    }
    const btTransform origin = body.pose();
    body.offset = btTransform::getIdentity();
    body.body->setWorldTransform(origin);
    body.body->setInterpolationWorldTransform(origin);
    if (body.target) body.target->pose = origin;
    body.body->setCollisionShape(&lib.empty_shape);
    body.body->setUserIndex(-1);
  }
  if (slot->parent) {
    auto& list = lib.bodies[*slot->parent].colliders;
    list.erase(std::remove(list.begin(), list.end(), h.index), list.end());
  }
  slot->own.reset();
  slot->shape.reset();
  slot->object = nullptr;
  slot->parent.reset();
  slot->live = false;
  ++slot->generation;
  lib.free_colliders.push_back(h.index);
}

void PhysicsWorld::remove_body(BodyHandle h) {
  Library& lib = *library_;
  BodySlot* slot = lib.body(h);
  if (!slot) return;
  lib.remove_joints_of(h.index);
  // Free standing colliders first, the body's own shape last.
  const std::vector<uint32_t> list = slot->colliders;
  for (auto it = list.rbegin(); it != list.rend(); ++it)
    remove_collider(lib.collider_handle(*it));
  slot = &lib.bodies[h.index];
  if (slot->in_world) lib.world->removeRigidBody(slot->body.get());
  slot->in_world = false;
  slot->body.reset();
  slot->target.reset();
  slot->colliders.clear();
  slot->live = false;
  ++slot->generation;
  lib.free_bodies.push_back(h.index);
}

void PhysicsWorld::forget_entities() {
  for (const auto& [id, joint] : joints)
    if (joint.library_joint) library_->remove_joint(*joint.library_joint);
  joints.clear();
  for (const auto& [id, entry] : entries) {
    mark_changed_region(entry.body);
    remove_body(entry.body);
  }
  entries.clear();
  character_contacts.clear();
  collision_records.clear();
  character_contact_records.clear();
  impulse_requests.clear();
  velocity_requests.clear();
  added_bodies.clear();
}

void PhysicsWorld::mark_changed_region(BodyHandle h) {
  const Library& lib = *library_;
  const BodySlot* slot = lib.body(h);
  if (!slot || slot->type != BodyType::Fixed) return;
  for (uint32_t c : slot->colliders) {
    const ColliderSlot& col = lib.colliders[c];
    if (col.sensor || !col.object) continue;
    btVector3 lo, hi;
    col.object->getCollisionShape()->getAabb(col.object->getWorldTransform(), lo, hi);
    changed_regions.push_back({from_bt(lo), from_bt(hi)});
  }
}

Vec3 PhysicsWorld::linear_velocity(EntityId id) const {
  const auto it = entries.find(id);
  if (it == entries.end()) return {};
  if (it->second.character) return it->second.character->velocity;
  return body_velocity(it->second.body);
}

bool PhysicsWorld::is_grounded(EntityId id) const {
  const auto it = entries.find(id);
  return it != entries.end() && it->second.character_state() == kCharacterGrounded;
}

void PhysicsWorld::remove_player_body() {
  if (player.state == kCharacterNone) return;
  if (player.body) remove_body(*player.body);
  player.body.reset();
  player.collider.reset();
  player.state = kCharacterNone;
}

bool PhysicsWorld::body_live(BodyHandle h) const { return library_->body(h) != nullptr; }

std::optional<std::pair<Vec3, Quat>> PhysicsWorld::body_pose(BodyHandle h) const {
  const BodySlot* slot = library_->body(h);
  if (!slot) return std::nullopt;
  const btTransform t = slot->pose();
  return std::pair{from_bt(t.getOrigin()), from_bt(t.getRotation())};
}

Vec3 PhysicsWorld::body_velocity(BodyHandle h) const {
  const BodySlot* slot = library_->body(h);
  return slot ? from_bt(slot->body->getLinearVelocity()) : Vec3{};
}

std::optional<float> PhysicsWorld::body_mass(BodyHandle h) const {
  const BodySlot* slot = library_->body(h);
  if (!slot) return std::nullopt;
  const btScalar inv = slot->body->getInvMass();
  return inv > 0 ? static_cast<float>(1 / inv) : 0.0f;
}

bool PhysicsWorld::body_sleeping(BodyHandle h) const {
  const BodySlot* slot = library_->body(h);
  return slot && slot->body->getActivationState() == ISLAND_SLEEPING;
}

std::optional<UserValue> PhysicsWorld::collider_user(ColliderHandle h) const {
  const ColliderSlot* slot = library_->collider(h);
  return slot ? std::optional(slot->user) : std::nullopt;
}

std::optional<Aabb> PhysicsWorld::collider_aabb(ColliderHandle h) const {
  const ColliderSlot* slot = library_->collider(h);
  if (!slot || !slot->object) return std::nullopt;
  btVector3 lo, hi;
  slot->object->getCollisionShape()->getAabb(slot->object->getWorldTransform(), lo, hi);
  return Aabb{from_bt(lo), from_bt(hi)};
}

SharedShape PhysicsWorld::collider_shape(ColliderHandle h) const {
  const ColliderSlot* slot = library_->collider(h);
  return slot ? slot->shape : nullptr;
}

size_t PhysicsWorld::body_count() const {
  return static_cast<size_t>(std::count_if(library_->bodies.begin(), library_->bodies.end(),
                                           [](const BodySlot& b) { return b.live; }));
}

size_t PhysicsWorld::library_joint_count() const {
  return static_cast<size_t>(std::count_if(library_->joints.begin(), library_->joints.end(),
                                           [](const JointSlot& j) { return j.live; }));
}

Vec3 PhysicsWorld::library_gravity() const { return from_bt(library_->world->getGravity()); }

void PhysicsWorld::set_body_velocity(BodyHandle h, Vec3 velocity) {
  BodySlot* slot = library_->body(h);
  if (!slot || slot->type != BodyType::Dynamic) return;
  slot->body->setLinearVelocity(to_bt(velocity));
  slot->body->activate(true);
}

void PhysicsWorld::set_next_kinematic_pose(BodyHandle h, Vec3 position, Quat rotation) {
  BodySlot* slot = library_->body(h);
  if (!slot || !slot->target) return;
  slot->target->pose = bt_pose(position, quat_normalize(rotation)) * slot->offset;
}

void PhysicsWorld::place_body(BodyHandle h, Vec3 position, Quat rotation, bool wake) {
  Library& lib = *library_;
  BodySlot* slot = lib.body(h);
  if (!slot) return;
  const btTransform pose = bt_pose(position, quat_normalize(rotation));
  const btTransform placed = pose * slot->offset;
  btRigidBody& rb = *slot->body;
  rb.setWorldTransform(placed);
  rb.setInterpolationWorldTransform(placed);
  if (slot->target) slot->target->pose = placed;
  if (slot->in_world) lib.world->updateSingleAabb(&rb);
  for (uint32_t c : slot->colliders) {
    ColliderSlot& col = lib.colliders[c];
    if (!col.own) continue;
    col.own->setWorldTransform(pose * btTransform(btQuaternion::getIdentity(), to_bt(col.translation)));
    lib.world->updateSingleAabb(col.own.get());
  }
  if (wake && slot->type != BodyType::Fixed) rb.activate(true);
}

void PhysicsWorld::wake_body(BodyHandle h) {
  BodySlot* slot = library_->body(h);
  if (slot && slot->type != BodyType::Fixed) slot->body->activate(true);
}

void PhysicsWorld::step_library(float dt) {
  Library& lib = *library_;
  if (dt > 0 && std::isfinite(dt)) lib.world->stepSimulation(dt, 0);
}

}  // namespace hv::engine
