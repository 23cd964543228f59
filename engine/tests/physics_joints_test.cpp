#include <gtest/gtest.h>

#include <cmath>

#include "engine/physics/joints.h"
#include "engine/tests/physics_fixture.h"

namespace hv::engine {
namespace {

using testing::kCube;
using testing::PhysicsFixture;

JointDesc hinge(Vec3 axis = {0, 1, 0}) {
  JointDesc d;
  d.kind = JointKind::Hinge;
  d.axis = axis;
  return d;
}

TEST(Joints, RefusalsGiveTheirTextsAndChangeNothing) {
  PhysicsFixture f;
  const EntityId dyn = f.add(BodyKind::Dynamic, kCube, {0, 0, 0}, {1, 1, 1}, ShapeKind::Auto, "crate");
  const EntityId stat = f.add(BodyKind::Static, kCube, {2, 0, 0}, {1, 1, 1}, ShapeKind::Auto, "post");
  const EntityId stat2 = f.add(BodyKind::Static, kCube, {4, 0, 0});
  const EntityId none = f.add(BodyKind::None, kCube, {0, 0, 0}, {1, 1, 1}, ShapeKind::Auto, "ghost");
  const EntityId chara = f.add(BodyKind::Character, kCube, {0, 0, 0}, {1, 1, 1}, ShapeKind::Auto, "hero");
  struct Case {
    EntityId first;
    std::optional<EntityId> second;
    JointDesc desc;
    const char* text;
  };
  JointDesc limited = hinge();
  limited.limits = std::array<float, 2>{10, 5};
  JointDesc fixed_limited;
  fixed_limited.limits = std::array<float, 2>{1, 5};
  JointDesc ball_motor;
  ball_motor.kind = JointKind::Ball;
  ball_motor.motor = std::array<float, 2>{1, 1};
  const JointDesc flat_axis = hinge({0, 0, 0});
  const Case cases[] = {
      {dyn, dyn, hinge(), "joint: an entity cannot be joined to itself"},
      {999, dyn, hinge(), "joint: no entity with id 999 for the first entity"},
      {dyn, 998, hinge(), "joint: no entity with id 998 for the second entity"},
      {none, dyn, hinge(), "joint: the first entity (\"ghost\") has no body; give it \"body\": \"dynamic\""},
      {dyn, chara, hinge(),
       "joint: the second entity (\"hero\") is a character; join dynamic, static or kinematic bodies"},
      {stat, stat2, hinge(), "joint: one end must be a dynamic body"},
      {stat, std::nullopt, hinge(), "joint: one end must be a dynamic body"},
      {dyn, stat, limited, "joint: limits [10, 5] need min <= max"},
      {dyn, stat, fixed_limited, "joint: a fixed joint has no limits"},
      {dyn, stat, ball_motor, "joint: only hinge and slider joints have a motor"},
      {dyn, stat, flat_axis, "joint: axis must be a direction, like [0, 1, 0]"},
  };
  for (const Case& c : cases) {
    const Result<uint32_t> r = add_joint(f.world, f.entities, c.first, c.second, c.desc);
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().message, c.text);
  }
  EXPECT_TRUE(f.world.joints.empty());
  EXPECT_EQ(f.world.last_joint_id, 0u);
  // One static and one dynamic end is a joint.
  EXPECT_EQ(add_joint(f.world, f.entities, stat, dyn, hinge()), 1u);
}

TEST(Joints, MotorsOnlyOnHingesAndSlidersAndForceZeroTurnsThemOff) {
  PhysicsFixture f;
  const EntityId a = f.add(BodyKind::Dynamic, kCube, {0, 0, 0});
  JointDesc fixed;
  const uint32_t fixed_id = *add_joint(f.world, f.entities, a, std::nullopt, fixed);
  const uint32_t hinge_id = *add_joint(f.world, f.entities, a, std::nullopt, hinge());
  EXPECT_EQ(set_joint_motor(f.world, 77, 1, 1).error().message, "no joint 77");
  EXPECT_EQ(set_joint_motor(f.world, fixed_id, 1, 1).error().message,
            "joint 1 is a fixed joint; only hinge and slider joints have a motor");
  ASSERT_TRUE(set_joint_motor(f.world, hinge_id, 90, 0));
  const JointRecord& j = f.world.joints.at(hinge_id);
  EXPECT_FALSE(j.motor_on());
  EXPECT_EQ(j.motor[0], 90.0f);
}

TEST(Joints, AMotorisedHingeTurnsAndReadsItsAngleWithinAHalfTurn) {
  PhysicsFixture f;
  f.world.set_gravity({0, 0, 0});
  const EntityId wheel = f.add(BodyKind::Dynamic, kCube, {0, 2, 0});
  JointDesc d = hinge({0, 1, 0});
  d.motor = std::array<float, 2>{180, 1000};  // half a turn a second
  const uint32_t id = *add_joint(f.world, f.entities, wheel, std::nullopt, d);
  f.step(1);
  ASSERT_TRUE(joint_state(f.world)[0].active);
  float lowest = 0, highest = 0;
  bool wrapped = false;
  float last = 0;
  for (int i = 0; i < 180; ++i) {
    f.step(1);
    const float v = joint_state(f.world)[0].value;
    lowest = std::min(lowest, v);
    highest = std::max(highest, v);
    if (std::abs(v - last) > 180) wrapped = true;
    last = v;
  }
  EXPECT_GE(lowest, -180.0f);
  EXPECT_LE(highest, 180.0f);
  EXPECT_TRUE(wrapped) << "three seconds at 180 degrees a second pass the half turn";
  EXPECT_NEAR(f.rec(wheel).position.y, 2.0f, 0.01f) << "held to the world point";
  EXPECT_EQ(joint_state(f.world)[0].id, id);
}

TEST(Joints, ASliderReadsItsOffsetAlongItsAxis) {
  PhysicsFixture f;
  const EntityId base = f.add(BodyKind::Static, kCube, {0, 0, 0});
  const EntityId cart = f.add(BodyKind::Dynamic, kCube, {0, 0, 0});
  f.world.set_gravity({0, 0, 0});
  JointDesc d;
  d.kind = JointKind::Slider;
  d.axis = Vec3{1, 0, 0};
  d.motor = std::array<float, 2>{1, 1000};
  ASSERT_TRUE(add_joint(f.world, f.entities, base, cart, d));
  f.step(61);
  EXPECT_NEAR(joint_state(f.world)[0].value, 1.0f, 0.05f);
  EXPECT_NEAR(f.rec(cart).position.x, 1.0f, 0.05f);
  EXPECT_NEAR(f.rec(cart).position.y, 0.0f, 0.01f);
}

TEST(Joints, ARebuiltEndGetsItsJointBackAndAMissingBodyLeavesItInactive) {
  PhysicsFixture f;
  const EntityId a = f.add(BodyKind::Dynamic, kCube, {0, 0, 0});
  const EntityId b = f.add(BodyKind::Dynamic, kCube, {1, 0, 0});
  const uint32_t id = *add_joint(f.world, f.entities, a, b, hinge());
  f.sync();
  ASSERT_TRUE(joint_state(f.world)[0].active);
  EXPECT_EQ(f.world.library_joint_count(), 1u);
  const JointFrame frame_a = f.world.joints.at(id).frame_a;

  f.rec(a).scale = {2, 2, 2};
  f.sync();
  EXPECT_TRUE(joint_state(f.world)[0].active) << "re-made at the same sync";
  EXPECT_EQ(f.world.joints.at(id).frame_a.translation, frame_a.translation);
  EXPECT_EQ(f.world.library_joint_count(), 1u);

  f.rec(b).body = BodyKind::None;
  f.sync();
  EXPECT_FALSE(joint_state(f.world)[0].active);
  EXPECT_EQ(joint_state(f.world)[0].value, 0.0f);
  EXPECT_EQ(f.world.library_joint_count(), 0u);
  f.rec(b).body = BodyKind::Dynamic;
  f.sync();
  EXPECT_TRUE(joint_state(f.world)[0].active);
}

TEST(Joints, RemovingAnEndRemovesTheJointAndIdsAreNeverReused) {
  PhysicsFixture f;
  const EntityId a = f.add(BodyKind::Dynamic, kCube, {0, 0, 0});
  const EntityId b = f.add(BodyKind::Dynamic, kCube, {1, 0, 0});
  EXPECT_EQ(*add_joint(f.world, f.entities, a, b, hinge()), 1u);
  f.sync();
  (void)f.entities.swap_remove(b);
  f.sync();
  EXPECT_TRUE(f.world.joints.empty());
  EXPECT_EQ(f.world.library_joint_count(), 0u);
  EXPECT_EQ(*add_joint(f.world, f.entities, a, std::nullopt, hinge()), 2u);
  EXPECT_TRUE(remove_joint(f.world, 2));
  EXPECT_FALSE(remove_joint(f.world, 2));
}

TEST(Joints, AnOppositeAxisTurnsTheFrameHalfATurnAndStillHingesAboutIt) {
  PhysicsFixture f;
  f.world.set_gravity({0, 0, 0});
  const EntityId door = f.add(BodyKind::Dynamic, kCube, {0, 0, 0});
  JointDesc d = hinge({-1, 0, 0});
  d.anchor = Vec3{0, 0, 0};
  const uint32_t id = *add_joint(f.world, f.entities, door, std::nullopt, d);
  const Quat r = f.world.joints.at(id).frame_b.rotation;
  EXPECT_NEAR(std::abs(r.w), 0.0f, 1e-5f) << "a half turn";
  EXPECT_NEAR(r.x, 0.0f, 1e-5f) << "about an axis across X";
  // Driven by its motor the door turns about world X, not about anything else.
  ASSERT_TRUE(set_joint_motor(f.world, id, 90, 1000));
  f.step(61);
  const Quat q = f.rec(door).rotation;
  EXPECT_NEAR(std::abs(q.x), std::sin(0.25f * 3.14159265f), 0.05f);
  EXPECT_NEAR(q.y, 0.0f, 0.01f);
  EXPECT_NEAR(q.z, 0.0f, 0.01f);
  EXPECT_NEAR(std::abs(joint_state(f.world)[0].value), 90.0f, 5.0f);
}

}  // namespace
}  // namespace hv::engine

namespace hv::engine {
namespace {

TEST(Joints, AMotorDrivesTheSecondEndForwardAlongItsAxis) {
  struct Case {
    JointKind kind;
    float speed;
    float expected;  // the joint's value after one second
  };
  for (const Case c : {Case{JointKind::Hinge, 45, 45}, Case{JointKind::Hinge, -30, -30},
                       Case{JointKind::Slider, 0.5f, 0.5f}}) {
    testing::PhysicsFixture f;
    f.world.set_gravity({0, 0, 0});
    const EntityId base = f.add(BodyKind::Static, testing::kCube, {0, 0, 0});
    const EntityId part = f.add(BodyKind::Dynamic, testing::kCube, {0, 0, 0});
    JointDesc d;
    d.kind = c.kind;
    d.axis = Vec3{0, 0, 1};
    d.motor = std::array<float, 2>{c.speed, 1000};
    ASSERT_TRUE(add_joint(f.world, f.entities, base, part, d));
    f.step(61);
    EXPECT_NEAR(joint_state(f.world)[0].value, c.expected, std::abs(c.expected) * 0.1f)
        << joint_kind_name(c.kind) << " " << c.speed;
  }
}

}  // namespace
}  // namespace hv::engine
