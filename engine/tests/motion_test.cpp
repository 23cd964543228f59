/*
 * Checks motion clips from their JSON text to the moved entity. Parsing turns a text into a
 * MotionDef or an error that starts with the file name; the fixture stores the parsed clips by
 * name in a MotionState. Starting a motion takes the entity's current transform as the base, adds
 * a runner under the entity's id and poses the entity at once; each later step advances the
 * runners and poses again from that base. The tests therefore read the runners and the entity
 * table side by side.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>

#include "engine/anim/motion.h"
#include "engine/desc/component_forms.h"
#include "engine/math/rotation.h"
#include "engine/world/entity_table.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

TEST(MotionDefs, ChecksGiveTheirTexts) {
  struct Case {
    const char* text;
    const char* error;  // empty: loads
  };
  // Equal key times are allowed, so 0, 1, 1, 2 loads and only a step backwards such as 0, 2, 1 is
  // refused. A scale may be one number or three, while a position or rotation needs three. The
  // value 1e39 fits a double but exceeds the largest float, about 3.4e38, so it counts as not
  // finite. Negative zero is not below 0 and passes as a key time.
  const Case cases[] = {
      {R"({"channels":[]})", "walk.json: channels: need at least one"},
      {R"({"channels":[{"path":"position","keys":[]}]})", "walk.json: Position: need at least one key"},
      {R"({"channels":[{"path":"rotation","keys":[[0,[0,0,0]],[2,[0,0,0]],[1,[0,0,0]]]}]})",
       "walk.json: Rotation: key times must not decrease"},
      {R"({"channels":[{"path":"position","keys":[[0,[0,0,0]],[1,[0,0,0]],[1,[0,0,0]],[2,[0,0,0]]]}]})", ""},
      {R"({"channels":[{"path":"scale","keys":[[0,1.05]]}]})", ""},
      {R"({"channels":[{"path":"scale","keys":[[0,[1,2]]]}]})", "walk.json: scale must be [x, y, z]"},
      {R"({"channels":[{"path":"scale","keys":[[0,"big"]]}]})", "walk.json: scale must be a number or [x, y, z]"},
      {R"({"channels":[{"path":"scale","keys":[[0,[1,"2",3]]]}]})", "walk.json: scale must be numbers"},
      {R"({"channels":[{"path":"scale","keys":[[0,1e39]]}]})", "walk.json: scale must be a finite number"},
      {R"({"channels":[{"path":"rotation","keys":[[0,15]]}]})", "walk.json: value must be [x, y, z]"},
      {R"({"channels":[{"path":"position","keys":[[0,[1,null,3]]]}]})", "walk.json: value must be numbers"},
      {R"({"channels":[{"path":"position","keys":[[0,[0,0,0],1]]}]})",
       "walk.json: Position keys must be [time, value] pairs"},
      {R"({"channels":[{"path":"position","keys":[["0",[0,0,0]]]}]})", "walk.json: Position: key time must be a number"},
      {R"({"channels":[{"path":"scale","keys":[[-1,1]]}]})", "walk.json: Scale: key time must be 0 or more"},
      {R"({"channels":[{"path":"scale","keys":[[-0.0,1]]}]})", ""},
      {R"({"loop":false,"duration":0,"channels":[{"path":{"scale":null},"keys":[[0,1]]}]})", ""},
  };
  for (const Case& c : cases) {
    Result<MotionDef> r = parse_motion_def("walk.json", c.text);
    // A clip that loads yields an empty string here, which matches the empty error of its case.
    EXPECT_EQ(r ? std::string() : r.error().message, c.error) << c.text;
  }
}

// These texts fail while being read, before the checks of the test above, but the message still
// starts with the file name.
TEST(MotionDefs, ReaderFailuresComeFirst) {
  for (const char* text : {"", "{}", R"({"channels":[{"path":"spin","keys":[]}]})"}) {
    Result<MotionDef> r = parse_motion_def("m.json", text);
    ASSERT_FALSE(r) << text;
    EXPECT_TRUE(r.error().message.starts_with("m.json: ")) << r.error().message;
  }
  // A missing channels field is a reader error with its own text, unlike an empty list, which
  // reads well and then fails the check for at least one channel.
  EXPECT_NE(parse_motion_def("m.json", "{}").error().message.find("missing field `channels`"), std::string::npos);
}

// Holds one motion state and one entity table per test, the pair that start_motion and step_motion
// work on.
class Motion : public ::testing::Test {
 protected:
  // A failed ASSERT here leaves only this helper, not the test, so the test runs on without the
  // clip.
  void clip(const std::string& name, const char* text) {
    Result<MotionDef> def = parse_motion_def(name + ".json", text);
    ASSERT_TRUE(def) << def.error().message;
    state.clips[name] = std::make_shared<const MotionDef>(*def);
  }
  // The defaults are an unturned entity of unit scale at the origin, so a test can read a clip's
  // values straight off the transform.
  EntityId add(Vec3 position = {}, Quat rotation = {}, Vec3 scale = {1, 1, 1}) {
    EntityRecord r;
    r.position = position;
    r.rotation = rotation;
    r.scale = scale;
    return entities.insert("e", r);
  }
  // The id must still be in the table, because the pointer is dereferenced unchecked.
  const EntityRecord& at(EntityId id) { return *entities.get(id); }

  MotionState state;
  EntityTable entities;
};

TEST_F(Motion, StartTimesWrapOrHold) {
  clip("loop2", R"({"duration":2,"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[2,0,0]]]}]})");
  clip("once2", R"({"loop":false,"duration":2,"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[2,0,0]]]}]})");
  clip("point", R"({"channels":[{"path":"position","keys":[[0,[0,5,0]]]}]})");
  const EntityId a = add(), b = add(), c = add();
  // A looping clip wraps its start time: -0.5 in a clip of 2 seconds becomes 1.5. The position
  // already shows it without a step.
  ASSERT_TRUE(start_motion(state, a, "loop2", 1, -0.5f, entities));
  EXPECT_FLOAT_EQ(state.runners.at(a).time, 1.5f);
  EXPECT_FLOAT_EQ(at(a).position.x, 1.5f);
  // Without looping the start time is held at the end instead, so 5 becomes 2.
  ASSERT_TRUE(start_motion(state, b, "once2", 1, 5, entities));
  EXPECT_FLOAT_EQ(state.runners.at(b).time, 2.0f);
  ASSERT_TRUE(start_motion(state, c, "point", 1, 0, entities));
  // With no duration given, the length comes from the last key, here 0, and is raised to a tiny
  // positive value so that a loop has a period to wrap by.
  EXPECT_FLOAT_EQ(state.runners.at(c).duration, 0.000001f);
  step_motion(state, entities, 1.0f / 60);
  EXPECT_FLOAT_EQ(at(c).position.y, 5.0f);  // a looping runner of one key stays at it
  EXPECT_EQ(start_motion(state, a, "fly", 1, 0, entities).error().message,
            R"(no motion clip "fly"; clips: loop2, once2, point)");
}

// Before key 1 the value stays at the first key and after key 3 at the last; time 2 lies halfway,
// giving y = 2. Had the first channel's offset of 9 counted, x would be 19 instead of 10.
TEST_F(Motion, KeysHoldOutsideTheirRangeAndTheLaterChannelWins) {
  clip("late", R"({"loop":false,"duration":5,"channels":[
      {"path":"position","keys":[[0,[9,9,9]]]},
      {"path":"position","keys":[[1,[0,0,0]],[3,[0,4,0]]]}]})");
  struct Case {
    float time;
    float y;
  };
  for (const Case c : {Case{0.5f, 0}, Case{1, 0}, Case{2, 2}, Case{3, 4}, Case{4, 4}}) {
    const EntityId e = add({10, 0, 0});
    ASSERT_TRUE(start_motion(state, e, "late", 1, c.time, entities));
    EXPECT_EQ(at(e).position, (Vec3{10, c.y, 0})) << c.time;
  }
}

TEST_F(Motion, ARestartTakesTheMovedTransformAsItsBase) {
  clip("rise", R"({"loop":false,"duration":1,"channels":[{"path":"position","keys":[[0,[0,0,0]],[1,[0,1,0]]]}]})");
  const EntityId e = add();
  ASSERT_TRUE(start_motion(state, e, "rise", 1, 0, entities));
  // Two seconds of steps on a clip of one second: the offset is taken from the base each time and
  // does not add up, so y ends at 1.
  for (int i = 0; i < 120; ++i) step_motion(state, entities, 1.0f / 60);
  EXPECT_FLOAT_EQ(at(e).position.y, 1);
  // Starting at the clip's end adds its full offset of 1 to the new base, where y is already 1.
  ASSERT_TRUE(start_motion(state, e, "rise", 1, 1, entities));
  EXPECT_FLOAT_EQ(at(e).position.y, 2);
}

// Had the entity's scale of 2 applied to the offset, y would come out as 2 instead of 1.
TEST_F(Motion, RotationKeysTurnInTheEntitysFrameAndOffsetsStayInWorldAxes) {
  clip("pitch", R"({"loop":false,"duration":1,"channels":[
      {"path":"rotation","keys":[[0,[0,0,0]],[1,[90,0,0]]]},
      {"path":"position","keys":[[0,[0,1,0]]]}]})");
  const Quat yaw90 = quat_from_euler_degrees({0, 90, 0});
  const EntityId e = add({1, 0, 0}, yaw90, {2, 2, 2});
  ASSERT_TRUE(start_motion(state, e, "pitch", 1, 1, entities));
  // Pitch about the entity's own X after its yaw: Ry(90) * Rx(90).
  const std::array<float, 3> deg = quat_to_euler_degrees(at(e).rotation);
  // Only the pitch is compared, since at 90 degrees yaw and roll turn about the same axis and
  // their split is not unique.
  EXPECT_NEAR(deg[0], 90, 0.01);
  EXPECT_EQ(at(e).position, (Vec3{1, 1, 0}));  // neither turned nor scaled
  // Halfway on an unturned entity: slerped about X, 45 degrees.
  const EntityId plain = add();
  ASSERT_TRUE(start_motion(state, plain, "pitch", 1, 0.5f, entities));
  const std::array<float, 3> mid = quat_to_euler_degrees(at(plain).rotation);
  EXPECT_NEAR(mid[0], 45, 0.01);
  EXPECT_NEAR(mid[1], 0, 0.01);
}

TEST_F(Motion, RotationKeysComposeYawThenPitchThenRoll) {
  clip("turn", R"({"channels":[{"path":"rotation","keys":[[0,[10,20,30]]]}]})");
  const EntityId e = add();
  ASSERT_TRUE(start_motion(state, e, "turn", 1, 0, entities));
  const Quat want = quat_from_euler_degrees({10, 20, 30});
  // The base is unturned, so the key's rotation must come through unchanged. Comparing components
  // also fixes the sign, although q and -q are the same turn.
  EXPECT_NEAR(at(e).rotation.x, want.x, 1e-6);
  EXPECT_NEAR(at(e).rotation.y, want.y, 1e-6);
  EXPECT_NEAR(at(e).rotation.z, want.z, 1e-6);
  EXPECT_NEAR(at(e).rotation.w, want.w, 1e-6);
}

TEST_F(Motion, TicksWrapLoopsHoldEndsAndDropRemovedEntities) {
  clip("loop2", R"({"duration":2,"channels":[{"path":"scale","keys":[[0,1],[2,3]]}]})");
  // No duration is given, so the last key's time of 2 is the length.
  clip("once2", R"({"loop":false,"channels":[{"path":"scale","keys":[[0,1],[2,3]]}]})");
  const EntityId a = add(), b = add(), gone = add();
  ASSERT_TRUE(start_motion(state, a, "loop2", 1, 2.0f, entities));
  ASSERT_TRUE(start_motion(state, b, "once2", 1, 1.9f, entities));
  ASSERT_TRUE(start_motion(state, gone, "once2", 1, 0, entities));
  // Only the table forgets the entity here; its runner stays in the state until the next step
  // finds the id missing.
  entities.swap_remove(gone);
  step_motion(state, entities, 0.1f);
  // The loop started at its very end, so 2.0 plus 0.1 comes out as 0.1, while the other runner
  // goes from 1.9 to 2.0 and holds there.
  EXPECT_NEAR(state.runners.at(a).time, 0.1f, 1e-6);
  EXPECT_FLOAT_EQ(state.runners.at(b).time, 2.0f);
  EXPECT_FLOAT_EQ(at(b).scale.x, 3.0f);
  EXPECT_FALSE(state.runners.contains(gone));
  // A step of no length moves nothing.
  const float before = state.runners.at(a).time;
  step_motion(state, entities, 0);
  EXPECT_EQ(state.runners.at(a).time, before);
}

TEST_F(Motion, ComponentChecksAndPlay) {
  clip("walk", R"({"duration":2,"channels":[{"path":"scale","keys":[[0,1]]}]})");
  const EntityId e = add();
  EXPECT_TRUE(validate_motion_component(state, MotionField("walk")));
  EXPECT_EQ(validate_motion_component(state, MotionField(MotionFull{"walk", 0, 0})).error().message,
            "motion.speed must be above 0");
  EXPECT_EQ(validate_motion_component(state, MotionField(MotionFull{"walk", 1, -1})).error().message,
            "motion.time must be 0 or more");
  EXPECT_TRUE(validate_motion_component(state, MotionField(MotionFull{"walk", 1, -0.0f})));
  // Both the clip name and the speed are wrong here, and the answer shows that the speed is
  // checked first.
  EXPECT_EQ(play_motion(state, e, "nope", 0, entities).error().message, "speed must be above 0");
  EXPECT_EQ(play_motion(state, 99, "walk", 1, entities).error().message, "no entity 99");
  ASSERT_TRUE(apply_motion_component(state, e, MotionField(MotionFull{"walk", 2, 0.5f}), entities));
  ASSERT_TRUE(motion_component_field(state, e));
  // No step has run since the component was applied, so the field read back still has the start
  // time of 0.5.
  EXPECT_EQ(json::to_text(motion_field_to_value(*motion_component_field(state, e))),
            R"({"clip":"walk","speed":2.0,"time":0.5})");
}

}  // namespace
}  // namespace hv::engine
