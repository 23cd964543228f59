#pragma once
// Joints between entities' bodies, or from one body to a fixed point in the
// world. The physics world keeps the records; the library joints follow the
// bodies through every rebuild (PhysicsWorld::sync_and_step).

#include <cstdint>
#include <optional>
#include <vector>

#include "engine/physics/joint_record.h"
#include "json/value/value.h"
#include "engine/physics/physics_world.h"
#include "platform/core/result.h"

namespace hv::engine {

class EntityTable;

// The options of a new joint as scripts and the joint command give them:
// an object of kind (default hinge), anchor, axis, limits, motor and
// collide, or a list of them in that order; the reader's own message on a
// refusal.
Result<JointDesc> read_joint_desc(const json::Value& options);

// Checks the description, records the joint and gives its id; the library
// joint is made at the next sync. Nothing changes on a refusal.
Result<uint32_t> add_joint(PhysicsWorld& world, const EntityTable& entities, EntityId first,
                           std::optional<EntityId> second, const JointDesc& desc);
// A force of 0 or less turns the motor off but keeps the speed.
Status set_joint_motor(PhysicsWorld& world, uint32_t id, float speed, float force);
// One line per joint in ascending id order.
std::vector<JointState> joint_state(const PhysicsWorld& world);
// True when the joint existed.
bool remove_joint(PhysicsWorld& world, uint32_t id);

}  // namespace hv::engine
