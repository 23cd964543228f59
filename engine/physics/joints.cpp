#include "engine/physics/joints.h"

#include <BulletDynamics/ConstraintSolver/btGeneric6DofSpring2Constraint.h>

#include <array>
#include <cmath>
#include <optional>
#include <string>

#include "engine/math/rotation.h"
#include "engine/physics/bullet_library.h"
#include "engine/physics/pose_math.h"
#include "engine/world/entity_table.h"
#include "json/read/read.h"
#include "json/text/numbers.h"
#include "platform/text/quote.h"

namespace hv::engine {

namespace {

// The options as read, before they become a JointDesc.
struct JointOptions {
  JointKind kind = JointKind::Hinge;
  std::optional<std::array<float, 3>> anchor;
  std::optional<std::array<float, 3>> axis;
  std::optional<std::array<float, 2>> limits;
  std::optional<std::array<float, 2>> motor;
  bool collide = false;
};

json::Form<JointOptions> joint_options_form() {
  static const json::Form<JointOptions> form = json::record<JointOptions>(
      "JointDesc", {
                       {"kind", &JointOptions::kind,
                        json::unit_enum<JointKind>("JointKind", {{"fixed", JointKind::Fixed},
                                                                 {"hinge", JointKind::Hinge},
                                                                 {"ball", JointKind::Ball},
                                                                 {"slider", JointKind::Slider}})},
                       {"anchor", &JointOptions::anchor},
                       {"axis", &JointOptions::axis},
                       {"limits", &JointOptions::limits},
                       {"motor", &JointOptions::motor},
                       {"collide", &JointOptions::collide},
                   });
  return form;
}

std::optional<Vec3> joint_vec3(const std::optional<std::array<float, 3>>& v) {
  if (!v) return std::nullopt;
  return Vec3{(*v)[0], (*v)[1], (*v)[2]};
}

}  // namespace

Result<JointDesc> read_joint_desc(const json::Value& options) {
  Result<JointOptions> read = json::read<JointOptions>(options, joint_options_form());
  if (!read) return std::unexpected(read.error());
  JointDesc desc;
  desc.kind = read->kind;
  desc.anchor = joint_vec3(read->anchor);
  desc.axis = joint_vec3(read->axis);
  desc.limits = read->limits;
  desc.motor = read->motor;
  desc.collide = read->collide;
  return desc;
}


namespace {

// Free axes have a lower limit above the upper one.
const btVector3 kFree(1, 1, 1), kFreeUpper(-1, -1, -1);

Status check_end(const EntityTable& entities, EntityId id, const char* which) {
  const EntityRecord* r = entities.get(id);
  if (!r) return fail("joint: no entity with id " + std::to_string(id) + " for " + which);
  const std::string name = hv::quote(entities.name(id));
  if (r->body == BodyKind::None)
    return fail(std::string("joint: ") + which + " (" + name +
                ") has no body; give it \"body\": \"dynamic\"");
  if (r->body == BodyKind::Character)
    return fail(std::string("joint: ") + which + " (" + name +
                ") is a character; join dynamic, static or kinematic bodies");
  return {};
}

Pose entity_pose(const EntityRecord& r) { return {r.position, quat_normalize(r.rotation)}; }

btTransform to_transform(const JointFrame& f) { return bt_pose(f.translation, f.rotation); }

// The frames are the bodies'; the library's rigid bodies sit at their
// colliders' places on them.
std::unique_ptr<btTypedConstraint> make_constraint(const JointRecord& j, BodySlot& a, BodySlot& b) {
  auto c = std::make_unique<btGeneric6DofSpring2Constraint>(
      *a.body, *b.body, a.offset.inverse() * to_transform(j.frame_a),
      b.offset.inverse() * to_transform(j.frame_b), RO_XYZ);
  btVector3 lin_lo(0, 0, 0), lin_hi(0, 0, 0), ang_lo(0, 0, 0), ang_hi(0, 0, 0);
  const btScalar k = 0.017453292f;
  switch (j.kind) {
    case JointKind::Fixed:
      break;
    case JointKind::Hinge:
      if (j.limits) {
        ang_lo.setX((*j.limits)[0] * k);
        ang_hi.setX((*j.limits)[1] * k);
      } else {
        ang_lo.setX(1);
        ang_hi.setX(-1);
      }
      break;
    case JointKind::Ball:
      ang_lo = kFree;
      ang_hi = kFreeUpper;
      if (j.limits) {
        ang_lo.setY((*j.limits)[0] * k);
        ang_hi.setY((*j.limits)[1] * k);
        ang_lo.setZ((*j.limits)[0] * k);
        ang_hi.setZ((*j.limits)[1] * k);
      }
      break;
    case JointKind::Slider:
      if (j.limits) {
        lin_lo.setX((*j.limits)[0]);
        lin_hi.setX((*j.limits)[1]);
      } else {
        lin_lo.setX(1);
        lin_hi.setX(-1);
      }
      break;
  }
  c->setLinearLowerLimit(lin_lo);
  c->setLinearUpperLimit(lin_hi);
  c->setAngularLowerLimit(ang_lo);
  c->setAngularUpperLimit(ang_hi);
  if (j.motor_on() && (j.kind == JointKind::Hinge || j.kind == JointKind::Slider)) {
    // Rotation about X is the fourth degree of freedom, translation along X the first.
    const int axis = j.kind == JointKind::Hinge ? 3 : 0;
    // The library drives the first body against the second; the joint's
    // speed is the second body's against the first.
    const btScalar speed = -(j.kind == JointKind::Hinge ? j.motor[0] * k : j.motor[0]);
    c->enableMotor(axis, true);
    c->setTargetVelocity(axis, speed);
    c->setMaxMotorForce(axis, std::max(j.motor[1], 0.0f));
  }
  return c;
}

}  // namespace

const char* joint_kind_name(JointKind kind) {
  switch (kind) {
    case JointKind::Fixed: return "fixed";
    case JointKind::Hinge: return "hinge";
    case JointKind::Ball: return "ball";
    case JointKind::Slider: return "slider";
  }
  return "fixed";
}

Result<uint32_t> add_joint(PhysicsWorld& world, const EntityTable& entities, EntityId first,
                           std::optional<EntityId> second, const JointDesc& desc) {
  if (second && *second == first) return fail("joint: an entity cannot be joined to itself");
  if (Status s = check_end(entities, first, "the first entity"); !s) return std::unexpected(s.error());
  if (second)
    if (Status s = check_end(entities, *second, "the second entity"); !s)
      return std::unexpected(s.error());
  const EntityRecord& a = *entities.get(first);
  const EntityRecord* b = second ? entities.get(*second) : nullptr;
  if (a.body != BodyKind::Dynamic && (!b || b->body != BodyKind::Dynamic))
    return fail("joint: one end must be a dynamic body");
  if (desc.limits) {
    const float lo = (*desc.limits)[0], hi = (*desc.limits)[1];
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo <= hi))
      return fail("joint: limits [" + json::format_plain(lo) + ", " + json::format_plain(hi) +
                  "] need min <= max");
    if (desc.kind == JointKind::Fixed) return fail("joint: a fixed joint has no limits");
  }
  if (desc.motor && (desc.kind == JointKind::Fixed || desc.kind == JointKind::Ball))
    return fail("joint: only hinge and slider joints have a motor");
  const Vec3 axis = desc.axis.value_or(Vec3{0, 1, 0});
  if (!finite(axis) || !(dot(axis, axis) >= 0.00000001f))
    return fail("joint: axis must be a direction, like [0, 1, 0]");

  Vec3 anchor;
  if (desc.anchor)
    anchor = *desc.anchor;
  else if (b)
    anchor = (a.position + b->position) * 0.5f;
  else
    anchor = a.position;
  const Pose joint{anchor, quat_from_rotation_arc({1, 0, 0}, normalize(axis))};

  JointRecord record;
  record.first = first;
  record.second = second;
  const Pose fa = compose(inverse(entity_pose(a)), joint);
  record.frame_a = {fa.rotation, fa.position};
  const Pose fb = b ? compose(inverse(entity_pose(*b)), joint) : joint;
  record.frame_b = {fb.rotation, fb.position};
  record.limits = desc.limits;
  if (desc.motor) record.motor = *desc.motor;
  record.collide = desc.collide;
  record.kind = desc.kind;
  const uint32_t id = ++world.last_joint_id;
  world.joints.emplace(id, std::move(record));
  return id;
}

Status set_joint_motor(PhysicsWorld& world, uint32_t id, float speed, float force) {
  const auto it = world.joints.find(id);
  if (it == world.joints.end()) return fail("no joint " + std::to_string(id));
  JointRecord& j = it->second;
  if (j.kind != JointKind::Hinge && j.kind != JointKind::Slider)
    return fail("joint " + std::to_string(id) + " is a " + joint_kind_name(j.kind) +
                " joint; only hinge and slider joints have a motor");
  j.motor = {speed, force};
  PhysicsWorld::Library& lib = world.library();
  if (j.library_joint) {
    if (JointSlot* slot = lib.joint(*j.library_joint)) {
      const BodyHandle a = slot->body_a, b = slot->body_b;
      lib.remove_joint(*j.library_joint);
      BodySlot* ba = lib.body(a);
      BodySlot* bb = lib.body(b);
      j.library_joint = lib.add_joint(make_constraint(j, *ba, *bb), a, b, j.collide);
      world.wake_body(a);
      world.wake_body(b);
    } else {
      j.library_joint.reset();
    }
  }
  return {};
}

bool remove_joint(PhysicsWorld& world, uint32_t id) {
  const auto it = world.joints.find(id);
  if (it == world.joints.end()) return false;
  if (it->second.library_joint) world.library().remove_joint(*it->second.library_joint);
  world.joints.erase(it);
  return true;
}

std::vector<JointState> joint_state(const PhysicsWorld& world) {
  std::vector<JointState> out;
  PhysicsWorld::Library& lib = const_cast<PhysicsWorld::Library&>(world.library());
  for (const auto& [id, j] : world.joints) {
    JointState s;
    s.id = id;
    s.first = j.first;
    s.second = j.second;
    s.kind = j.kind;
    const JointSlot* slot = j.library_joint ? lib.joint(*j.library_joint) : nullptr;
    s.active = slot != nullptr;
    if (slot) {
      const auto pa = world.body_pose(slot->body_a);
      const auto pb = world.body_pose(slot->body_b);
      if (pa && pb) {
        const Quat ra = quat_mul(pa->second, j.frame_a.rotation);
        const Quat rb = quat_mul(pb->second, j.frame_b.rotation);
        if (j.kind == JointKind::Hinge) {
          Quat q = quat_mul(quat_conj(ra), rb);
          if (q.w < 0) q = {-q.x, -q.y, -q.z, -q.w};
          s.value = 2 * std::atan2(q.x, q.w) * 57.29578f;
        } else if (j.kind == JointKind::Slider) {
          const Vec3 point_a = pa->first + rotate(pa->second, j.frame_a.translation);
          const Vec3 point_b = pb->first + rotate(pb->second, j.frame_b.translation);
          s.value = dot(point_b - point_a, rotate(ra, {1, 0, 0}));
        }
      }
    }
    out.push_back(s);
  }
  return out;
}

void PhysicsWorld::sync_joints(const EntityTable& entities) {
  // Joints whose entities are gone.
  for (auto it = joints.begin(); it != joints.end();) {
    const JointRecord& j = it->second;
    if (!entities.get(j.first) || (j.second && !entities.get(*j.second))) {
      if (j.library_joint) library_->remove_joint(*j.library_joint);
      it = joints.erase(it);
    } else {
      ++it;
    }
  }
  // The anchor body stands for the world once any joint needs it.
  if (!anchor_body) {
    for (const auto& [id, j] : joints) {
      if (j.second) continue;
      BodyDesc desc;
      desc.type = BodyType::Fixed;
      desc.user = kAnchorUserValue;
      anchor_body = create_body(desc);
      break;
    }
  }
  // Resolve the ends and keep, drop or make the library joints.
  for (auto& [id, j] : joints) {
    std::optional<BodyHandle> a, b;
    if (const auto e = entries.find(j.first); e != entries.end() && body_live(e->second.body))
      a = e->second.body;
    if (j.second) {
      if (const auto e = entries.find(*j.second); e != entries.end() && body_live(e->second.body))
        b = e->second.body;
    } else if (anchor_body && body_live(*anchor_body)) {
      b = anchor_body;
    }
    const bool resolved = a && b;
    if (j.library_joint) {
      const JointSlot* slot = library_->joint(*j.library_joint);
      if (slot && resolved && slot->body_a == *a && slot->body_b == *b) continue;
      if (slot) library_->remove_joint(*j.library_joint);
      j.library_joint.reset();
    }
    if (!resolved) continue;
    BodySlot* ba = library_->body(*a);
    BodySlot* bb = library_->body(*b);
    j.library_joint = library_->add_joint(make_constraint(j, *ba, *bb), *a, *b, j.collide);
  }
}

}  // namespace hv::engine
