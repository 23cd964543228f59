// The ragdoll command on a small game: the built-in humanoid and a ragdoll
// file, spawning with each argument, and the spawns that must leave nothing
// behind.

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "engine/core/engine.h"
#include "play/tests/game_command_fixture.h"

namespace hv::play::testing {
namespace {

// The game already holds one entity before a test acts, so the entity counts below are that one
// plus the parts spawned.
class RagdollCommand : public GameCommandTest {
 protected:
  void SetUp() override {
    GameCommandTest::SetUp();
    // The middle part names no body and the ends are static and kinematic, so exactly one part is
    // dynamic and both joints have it at one end. The 0.5 offset of the low part is what makes a
    // turn visible in its position.
    write("ragdolls/chain.json", R"({"parts": [
      {"name": "top", "mesh": "cube", "position": [0, 2, 0], "body": "static"},
      {"name": "mid", "mesh": "cube", "position": [0, 1, 0]},
      {"name": "low", "mesh": "cube", "position": [0.5, 0, 0], "body": "kinematic"}],
      "joints": [{"a": "mid", "b": "top", "kind": "ball", "anchor": [0, 1.5, 0]},
                 {"a": "low", "b": "mid", "kind": "hinge", "axis": [1, 0, 0]}]})");
    // Both ends static: the physics refuses the second joint.
    write("ragdolls/stiff.json", R"({"parts": [
      {"name": "a", "mesh": "cube"}, {"name": "b", "mesh": "cube", "body": "static"},
      {"name": "c", "mesh": "cube", "body": "static"}],
      "joints": [{"a": "a", "b": "b", "kind": "ball"}, {"a": "b", "b": "c", "kind": "ball"}]})");
    // This file loads and is listed with its two parts; the bad mesh shows up only at a spawn,
    // after a part that is fine, so there is something to take back.
    write("ragdolls/broken.json", R"({"parts": [{"name": "fine", "mesh": "cube"},
      {"name": "odd", "mesh": "no_such_model"}]})");
    // Comes after the writes, so that all three files are in the list the tests see.
    hooks.game->load_ragdolls();
  }
  const engine::EntityRecord* named(std::string_view name) {
    const std::optional<engine::EntityId> id = world.engine.entities.first_named(name);
    return id ? world.engine.entities.get(*id) : nullptr;
  }
  size_t entity_count() { return world.engine.entities.size(); }
};

TEST_F(RagdollCommand, ListsEveryRagdollWithItsCounts) {
  // The list is sorted by name, and the humanoid stands in it without any file written for it.
  EXPECT_EQ(text(ok("ragdoll")),
            R"({"ragdolls":[{"joints":0,"name":"broken","parts":2},{"joints":2,"name":"chain","parts":3},)"
            R"({"joints":10,"name":"humanoid","parts":11},{"joints":2,"name":"stiff","parts":3}],"spawned":null})");
  EXPECT_EQ(entity_count(), 1u) << "listing spawns nothing";
}

TEST_F(RagdollCommand, AFileNamedHumanoidReplacesTheBuiltIn) {
  write("ragdolls/humanoid.json", R"({"parts": [{"name": "blob", "mesh": "sphere"}]})");
  // A second load picks up the file written since SetUp. One part and no joints then show that the
  // file takes the place of the built-in and is not merged with it.
  hooks.game->load_ragdolls();
  EXPECT_NE(text(ok("ragdoll")).find(R"({"joints":0,"name":"humanoid","parts":1})"), std::string::npos);
  // The reply begins with a brace and a quote, so the first key starts at index 2. The key is the
  // bare part name, without the prefix.
  EXPECT_EQ(text(*ok("ragdoll", R"({"spawn": "humanoid"})").find("spawned")).find("blob"), 2u);
}

TEST_F(RagdollCommand, SpawnsTheHumanoidJoined) {
  const size_t joints_before = world.engine.physics.joints.size();
  const json::Value reply = ok("ragdoll", R"({"spawn": "humanoid"})");
  const json::Value& spawned = *reply.find("spawned");
  ASSERT_EQ(spawned.size(), 11u);
  // One entity from before plus eleven parts.
  EXPECT_EQ(entity_count(), 12u);
  EXPECT_EQ(world.engine.physics.joints.size(), joints_before + 10);
  // Keys in byte order, each the id of the entity named <prefix>.<part>.
  std::string previous;
  for (const json::Member& m : spawned.members()) {
    // The comparison is strict and starts from the empty string, so it also rules out an empty
    // first key and a repeated one.
    EXPECT_LT(previous, m.name());
    previous = std::string(m.name());
    const std::optional<engine::EntityId> id = world.engine.entities.first_named("humanoid." + previous);
    ASSERT_TRUE(id) << previous;
    EXPECT_EQ(m.value.as_double(), double(*id));
  }
  const engine::EntityRecord* arm = named("humanoid.upper_arm_r");
  ASSERT_TRUE(arm);
  // With neither a place nor a turn given, the part stands where the ragdoll's own text puts it.
  EXPECT_NEAR(arm->position.x, 0.25f, 1e-6f);
  EXPECT_NEAR(arm->position.y, 1.35f, 1e-6f);
  EXPECT_EQ(arm->body, engine::BodyKind::Dynamic) << "a part without a body is dynamic";
  EXPECT_TRUE(world.engine.physics.velocity_requests.empty()) << "no velocity, no requests";
}

TEST_F(RagdollCommand, PrefixPlaceTurnAndVelocity) {
  const json::Value reply =
      ok("ragdoll", R"({"spawn": "chain", "prefix": "rope_7", "at": [10, 0, -4], "yaw": 90, "velocity": [0, 1, 3]})");
  EXPECT_EQ(reply.find("spawned")->size(), 3u);
  EXPECT_TRUE(reply.find("ragdolls")) << "the list comes with the spawn";
  // At 90 degrees the part at x 0.5 ends at z -0.5 from `at`.
  const engine::EntityRecord* low = named("rope_7.low");
  ASSERT_TRUE(low);
  EXPECT_NEAR(low->position.x, 10.0f, 1e-5f);
  EXPECT_NEAR(low->position.z, -4.5f, 1e-5f);
  // A quaternion holds the sine of half the angle, here sin(45 degrees), about 0.707. The sign is
  // dropped because a quaternion and its negative are the same rotation.
  EXPECT_NEAR(std::abs(low->rotation.y), std::sin(0.25f * 3.14159265f), 1e-5f);
  // Only the dynamic part is given the velocity.
  ASSERT_EQ(world.engine.physics.velocity_requests.size(), 1u);
  EXPECT_EQ(world.engine.physics.velocity_requests[0].entity, *world.engine.entities.first_named("rope_7.mid"));
  // The z of 3 arrives as given, so the velocity is not turned with the yaw; a turn of 90 degrees
  // would have brought it to about 0.
  EXPECT_EQ(world.engine.physics.velocity_requests[0].value.z, 3.0f);

  ok("ragdoll", R"({"spawn": "chain", "prefix": ""})");
  EXPECT_TRUE(named(".mid")) << "an empty prefix leaves the dot";
}

TEST_F(RagdollCommand, ArgumentsAreCheckedInOrder) {
  // Several cases carry two bad arguments, and the message shows which is looked at first: spawn,
  // then at, velocity, yaw and prefix.
  const struct {
    std::string_view args, error;
  } cases[] = {
      {R"({"spawn": null})", "spawn takes a ragdoll name"},
      {R"({"spawn": 3, "at": 1})", "spawn takes a ragdoll name"},
      {R"({"spawn": "golem", "at": 1})", "no ragdoll \"golem\"; the ragdolls are broken, chain, humanoid, stiff"},
      {R"({"spawn": "a\"b"})", "no ragdoll \"a\\\"b\"; the ragdolls are broken, chain, humanoid, stiff"},
      {R"({"spawn": "chain", "at": [1, 2], "velocity": 1})", "at: invalid length 2, expected an array of length 3"},
      {R"({"spawn": "chain", "at": "here"})", "at: invalid type: string \"here\", expected an array of length 3"},
      {R"({"spawn": "chain", "velocity": [1, 2, "x"], "yaw": "left"})",
       "velocity: invalid type: string \"x\", expected f32"},
      {R"({"spawn": "chain", "yaw": "left", "prefix": 3})", "yaw takes degrees"},
      {R"({"spawn": "chain", "prefix": 3})", "prefix takes a name"},
  };
  for (const auto& c : cases) EXPECT_EQ(failed("ragdoll", c.args), c.error) << c.args;
  EXPECT_EQ(entity_count(), 1u);
}

TEST_F(RagdollCommand, AFailedSpawnLeavesNothing) {
  const size_t joints_before = world.engine.physics.joints.size();
  // Only the start of the message is compared, as the rest is the mesh error's own wording.
  EXPECT_EQ(failed("ragdoll", R"({"spawn": "broken"})").rfind("ragdoll part odd: ", 0), 0u);
  // The joint from a to b is accepted because a is dynamic, so the refusal comes when three parts
  // and one joint already exist.
  EXPECT_EQ(failed("ragdoll", R"({"spawn": "stiff"})"), "ragdoll joint b to c: joint: one end must be a dynamic body");
  EXPECT_EQ(entity_count(), 1u);
  EXPECT_EQ(world.engine.physics.joints.size(), joints_before) << "the first joint was taken away again";
  EXPECT_FALSE(named("stiff.a"));
}

}  // namespace
}  // namespace hv::play::testing
