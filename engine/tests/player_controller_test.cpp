#include <gtest/gtest.h>

#include <cmath>

#include "engine/input/input_state.h"
#include "engine/physics/heightfield.h"
#include "engine/camera/fly_camera.h"
#include "engine/physics/player_controller.h"
#include "engine/tests/physics_fixture.h"

namespace hv::engine {
namespace {

using testing::kCube;
using testing::PhysicsFixture;

struct Walker : PhysicsFixture {
  Camera camera;
  InputState input;

  explicit Walker(Vec3 eye = {0, 1.72f, 0}) {
    camera.position = eye;
    camera.yaw = 0;  // facing -z
    camera.walk = true;
  }

  void hold(std::string_view key, bool down) { input.key_event(*key_code_from_name(key), down); }

  // One playing tick: the controller, then the world's physics.
  void tick(int n = 1) {
    for (int i = 0; i < n; ++i) {
      move_player_character(world, camera, input, dt, false);
      step(1);
      input.end_tick();
    }
  }

  // A static ramp rising toward -z whose top surface meets the floor at z = -1.
  void ramp(float degrees) {
    const float a = degrees * 3.14159265f / 180;
    const EntityId id = add(BodyKind::Static, kCube,
                            {0, -0.5f * std::cos(a) + 9 * std::sin(a), -1 - 0.5f * std::sin(a) - 9 * std::cos(a)},
                            {6, 1, 20});
    rec(id).rotation = {std::sin(a / 2), 0, 0, std::cos(a / 2)};
  }
};

TEST(PlayerController, WalksAtCameraSpeedAndSprintsAtOnePointEightTimesIt) {
  for (const bool sprint : {false, true}) {
    Walker w;
    w.floor(0);
    w.tick(20);
    ASSERT_EQ(w.world.player.state, kCharacterGrounded);
    const Vec3 start = w.camera.position;
    w.hold("w", true);
    if (sprint) w.hold("shift", true);
    w.tick(60);
    const float expected = sprint ? 10.8f : 6.0f;
    EXPECT_NEAR(start.z - w.camera.position.z, expected, 0.15f) << "sprint " << sprint;
    EXPECT_NEAR(w.camera.position.x, start.x, 1e-3f);
    EXPECT_NEAR(w.camera.position.y, start.y, 0.02f) << "flat ground keeps the eye height";
  }
}

TEST(PlayerController, DiagonalsAreNoFasterThanStraightMoves) {
  Walker w;
  w.floor(0);
  w.tick(20);
  const Vec3 start = w.camera.position;
  w.hold("w", true);
  w.hold("d", true);
  w.tick(60);
  const Vec3 d = w.camera.position - start;
  EXPECT_NEAR(std::sqrt(d.x * d.x + d.z * d.z), 6.0f, 0.15f);
}

TEST(PlayerController, AJumpRisesAboutOnePointTwoSevenMetresAndNeedsGround) {
  Walker w;
  w.floor(0);
  w.tick(20);
  const float ground_eye = w.camera.position.y;
  w.hold("space", true);
  w.tick(1);
  w.hold("space", false);
  float top = ground_eye;
  bool pressed_in_air = false;
  for (int i = 0; i < 90; ++i) {
    if (i == 10) {
      // Pressing jump again in the air does nothing.
      w.hold("space", true);
      pressed_in_air = true;
    }
    w.tick(1);
    if (i == 10) w.hold("space", false);
    top = std::max(top, w.camera.position.y);
  }
  ASSERT_TRUE(pressed_in_air);
  EXPECT_NEAR(top - ground_eye, 25.0f / (2 * 9.81f), 0.06f);
  EXPECT_NEAR(w.camera.position.y, ground_eye, 0.02f);
  EXPECT_EQ(w.world.player.state, kCharacterGrounded);
}

TEST(PlayerController, FallsNeverPassFiftyMetresASecond) {
  Walker w({0, 3000, 0});
  float last = w.camera.position.y;
  for (int i = 0; i < 400; ++i) {
    w.tick(1);
    EXPECT_LE(last - w.camera.position.y, 50 * w.dt + 1e-3f);
    last = w.camera.position.y;
  }
  EXPECT_EQ(w.world.player.vertical_speed, -50.0f);
}

TEST(PlayerController, ClimbsAStepOfThirtyCentimetresButNotForty) {
  for (const float height : {0.3f, 0.4f}) {
    Walker w;
    w.floor(0);
    // The step's front face is at z = -2; it runs on for 20 m.
    w.add(BodyKind::Static, kCube, {0, height / 2, -12}, {6, height, 20});
    w.tick(20);
    w.hold("w", true);
    w.tick(120);
    if (height < 0.35f) {
      EXPECT_LT(w.camera.position.z, -3.0f) << "walked onto the step";
      EXPECT_NEAR(w.camera.position.y, 1.72f + height, 0.05f);
    } else {
      EXPECT_GT(w.camera.position.z, -2.0f) << "stopped at the step";
      EXPECT_NEAR(w.camera.position.y, 1.72f, 0.05f);
    }
  }
}

TEST(PlayerController, ClimbsAFortyFiveDegreeSlopeButNotFortySeven) {
  for (const float degrees : {45.0f, 47.0f}) {
    Walker w;
    w.floor(0);
    w.ramp(degrees);
    w.tick(20);
    w.hold("w", true);
    w.tick(180);
    if (degrees < 46)
      EXPECT_GT(w.camera.position.y, 1.72f + 3.0f) << "went up the slope";
    else
      EXPECT_LT(w.camera.position.y, 1.72f + 0.5f) << "held at the foot of the slope";
  }
}

TEST(PlayerController, StandsStillOnWalkableSlopesAndSlidesDownSteepOnes) {
  struct Case {
    float degrees;
    bool slides;
  };
  for (const Case c : {Case{30, false}, Case{45, false}, Case{52, true}, Case{60, true}}) {
    // Dropped from just above the slope, 3 m up it from its foot at z = -1.
    const float surface = 3 * std::tan(c.degrees * 3.14159265f / 180);
    Walker w({0, surface + 1.72f + 0.3f, -4});
    w.floor(0);
    w.ramp(c.degrees);
    w.tick(120);
    if (c.slides) {
      EXPECT_NEAR(w.camera.position.y, 1.72f, 0.02f) << c.degrees << " degrees: down at the foot";
      EXPECT_GT(w.camera.position.z, -1.5f) << c.degrees;
      continue;
    }
    ASSERT_EQ(w.world.player.state, kCharacterGrounded) << c.degrees;
    const Vec3 stood = w.camera.position;
    w.tick(120);
    EXPECT_NEAR(w.camera.position.z, stood.z, 1e-3f) << c.degrees << " degrees: no creeping down";
    EXPECT_NEAR(w.camera.position.y, stood.y, 1e-3f) << c.degrees;
    // The capsule's rounded foot meets the slope off its axis.
    const float rise = 0.3f * (1 / std::cos(c.degrees * 3.14159265f / 180) - 1);
    EXPECT_NEAR(w.camera.position.y, surface + 1.72f + rise, 0.02f) << c.degrees;
  }
}

TEST(PlayerController, StaysOnTheGroundDownLedgesWithinThirtyCentimetres) {
  struct Case {
    float drop;
    bool leaves_ground;
  };
  for (const Case c : {Case{0.25f, false}, Case{0.5f, true}}) {
    // A platform of that height from z = 2 to z = -2, then the floor.
    Walker w({0, 1.72f + c.drop, 0});
    w.floor(0);
    w.add(BodyKind::Static, kCube, {0, c.drop / 2, 0}, {6, c.drop, 4});
    w.tick(20);
    ASSERT_EQ(w.world.player.state, kCharacterGrounded);
    w.hold("w", true);
    int airborne = 0;
    for (int i = 0; i < 60; ++i) {
      w.tick(1);
      if (w.world.player.state != kCharacterGrounded) ++airborne;
    }
    EXPECT_LT(w.camera.position.z, -4.0f) << c.drop;
    EXPECT_NEAR(w.camera.position.y, 1.72f, 0.02f) << c.drop << ": down on the floor";
    EXPECT_EQ(airborne > 0, c.leaves_ground) << c.drop << ": airborne for " << airborne << " ticks";
  }
}

TEST(PlayerController, WalksOverATerrainHeightGrid) {
  Walker w({0, 3, 0});
  auto grid = std::make_shared<HeightGrid>();
  grid->samples = 11;
  grid->spacing = 2;
  for (uint32_t z = 0; z < 11; ++z)
    for (uint32_t x = 0; x < 11; ++x) grid->heights.push_back(0.1f * float(10 - z));
  BodyDesc tb;
  tb.user = kTerrainUserValue;
  const BodyHandle terrain = w.world.create_body(tb);
  ColliderDesc ground;
  ground.shape = *build_heightfield_collider(grid);
  ground.user = kTerrainUserValue;
  ASSERT_TRUE(w.world.insert_collider(ground, terrain));
  w.tick(60);
  ASSERT_EQ(w.world.player.state, kCharacterGrounded);
  // The ground at z rises 0.05 m per metre toward -z.
  EXPECT_NEAR(w.camera.position.y, 0.5f + 1.72f, 0.05f);
  w.hold("w", true);
  w.tick(60);
  EXPECT_NEAR(w.camera.position.z, -6.0f, 0.3f);
  EXPECT_NEAR(w.camera.position.y, 0.5f + 0.3f + 1.72f, 0.06f);
}

TEST(PlayerController, FallingOffTheWorldReturnsToTheLastGround) {
  Walker w({4, 1.72f, 0});
  const EntityId floor = w.floor(0);
  w.tick(20);
  const Vec3 stood = w.camera.position;
  w.rec(floor).body = BodyKind::None;
  bool reset = false;
  for (int i = 0; i < 600 && !reset; ++i) {
    const float before = w.camera.position.y;
    w.tick(1);
    if (w.camera.position.y > before + 1) {
      reset = true;
      EXPECT_NEAR(w.camera.position.x, stood.x, 1e-3f);
      EXPECT_NEAR(w.camera.position.y, stood.y, 1e-3f);
      EXPECT_EQ(w.world.player.vertical_speed, 0.0f);
    }
  }
  EXPECT_TRUE(reset);
}

TEST(PlayerController, APlayerNeverGroundedFallsBackToItsSpawnNotTheOrigin) {
  Walker w({3, 10, -7});
  bool reset = false;
  for (int i = 0; i < 600 && !reset; ++i) {
    const float before = w.camera.position.y;
    w.tick(1);
    if (w.camera.position.y > before + 1) {
      reset = true;
      EXPECT_EQ(w.camera.position, (Vec3{3, 10, -7}));
    }
  }
  EXPECT_TRUE(reset);
}

TEST(PlayerController, TurningWalkOffAndOnMakesANewCapsuleAtTheCamera) {
  Walker w;
  w.floor(0);
  w.tick(5);
  const BodyHandle first = *w.world.player.body;
  w.world.remove_player_body();
  EXPECT_EQ(w.world.player.state, kCharacterNone);
  EXPECT_FALSE(w.world.body_live(first));
  w.camera.position = {5, 4, 5};
  w.tick(1);
  ASSERT_TRUE(w.world.player.body);
  EXPECT_NE(*w.world.player.body, first);
  EXPECT_LT(w.camera.position.y, 4.0f) << "falling from rest";
  EXPECT_GT(w.camera.position.y, 3.99f);
}

TEST(PlayerLook, TurnsByLookAxesMouseAndWheelOnlyWhileFlying) {
  Camera c;
  InputState input;
  // The motion made while the mouse was captured turns; the rest was the pointer's.
  input.mouse_delta.x = 150;
  input.look_delta.x = 100;
  input.scroll = 10;
  player_look(c, input, 1.0f / 60, true);
  EXPECT_NEAR(c.yaw, -0.25f, 1e-6f);
  EXPECT_NEAR(c.speed, 6 * std::pow(1.15f, 10.0f), 1e-3f);
  input.scroll = 100;
  player_look(c, input, 1.0f / 60, true);
  EXPECT_EQ(c.speed, 200.0f);
  input.look_delta.y = -10000;
  player_look(c, input, 1.0f / 60, true);
  EXPECT_EQ(c.pitch, 1.55f);
  Camera still;
  still.fly = false;
  player_look(still, input, 1.0f / 60, true);
  EXPECT_EQ(still.yaw, 0.0f);
  EXPECT_EQ(still.speed, 6.0f);
}

// "character" entities are moved by the same controller in the world tick.
TEST(CharacterBodies, StandStillOnTheFloorAndStopAtWalls) {
  PhysicsFixture f;
  f.floor(0);
  const EntityId hero = f.add(BodyKind::Character, kCube, {0, 1.05f, 0}, {1, 2, 1});
  f.add(BodyKind::Static, kCube, {0, 1, -3}, {4, 2, 1});
  f.step(30);
  ASSERT_TRUE(f.world.is_grounded(hero));
  EXPECT_EQ(f.world.linear_velocity(hero).y, 0.0f);
  const float y = f.rec(hero).position.y;
  f.step(30);
  EXPECT_NEAR(f.rec(hero).position.y, y, 1e-4f);
  f.world.velocity_requests.push_back({hero, {0, 0, -3}});
  f.step(90);
  EXPECT_NEAR(f.world.linear_velocity(hero).z, 0.0f, 0.05f) << "walking into the wall reads as stopped";
  EXPECT_GT(f.rec(hero).position.z, -2.5f);
  EXPECT_LT(f.rec(hero).position.z, -1.9f);
}

TEST(CharacterBodies, TwoCharactersMeetingGiveOneStartedRecordSmallerIdFirst) {
  PhysicsFixture f;
  f.floor(0);
  const EntityId a = f.add(BodyKind::Character, kCube, {-2, 1.05f, 0}, {1, 2, 1});
  const EntityId b = f.add(BodyKind::Character, kCube, {2, 1.05f, 0}, {1, 2, 1});
  f.step(10);
  f.world.velocity_requests.push_back({a, {3, 0, 0}});
  f.world.velocity_requests.push_back({b, {-3, 0, 0}});
  int started = 0;
  for (int i = 0; i < 60; ++i) {
    f.step(1);
    for (const CollisionRecord& r : f.world.collision_records)
      if (r.started && r.a == a && r.b == b) ++started;
  }
  EXPECT_EQ(started, 1);
}

TEST(CharacterBodies, ACharacterNeverGroundedFallsBackToWhereItWasMade) {
  PhysicsFixture f;
  const EntityId hero = f.add(BodyKind::Character, kCube, {5, 20, 5}, {1, 2, 1});
  bool reset = false;
  for (int i = 0; i < 600 && !reset; ++i) {
    const float before = f.rec(hero).position.y;
    f.step(1);
    if (f.rec(hero).position.y > before + 1) {
      reset = true;
      EXPECT_EQ(f.rec(hero).position, (Vec3{5, 20, 5}));
      EXPECT_EQ(f.world.linear_velocity(hero), Vec3{});
    }
  }
  EXPECT_TRUE(reset);
}

}  // namespace
}  // namespace hv::engine
