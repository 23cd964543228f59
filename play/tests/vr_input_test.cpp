/*
 * Checks how a VR record is made from a headset, from simulated state or from neither, and how
 * JSON commands change that state. The fixture keeps the camera, the input, the simulated state
 * and the record together, and commands act on the last two, so a later command in a test builds
 * on what an earlier one left. Sampling tests pass their own simulated state instead. Rotations
 * are mostly judged by where they turn the forward axis (0, 0, -1), which tests the aim itself and
 * not one form of the quaternion. The last test needs no fixture: it fills an exchange with a
 * headset and reads the record back.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/input_names/input_names.h"
#include "engine/physics/pose_math.h"
#include "engine/sim/sim_exchange.h"
#include "json/text/reader.h"
#include "json/text/writer.h"
#include "play/game/game.h"
#include "play/script/vr_input.h"

namespace hv::play {
namespace {

using engine::Vec3;

// The tolerance is absolute and per component, which suits the small coordinates used here; much
// larger ones would meet float rounding above 1e-5.
void expect_near(Vec3 a, Vec3 b, const char* what) {
  EXPECT_NEAR(a.x, b.x, 1e-5f) << what;
  EXPECT_NEAR(a.y, b.y, 1e-5f) << what;
  EXPECT_NEAR(a.z, b.z, 1e-5f) << what;
}

// GoogleTest builds a new fixture for each test, so state left by commands never reaches another
// test.
struct VrFixture : ::testing::Test {
  VrSim on() {
    VrSim s;
    s.simulate = true;
    return s;
  }
  // The parameter hides the member sim, so a sample depends on the state handed in and not on
  // earlier commands.
  std::optional<VrInput> sample(const VrSim& sim) { return sample_vr_input(std::nullopt, sim, camera, input); }
  // The parse result is dereferenced unchecked, so the text must be valid JSON; the refusals
  // tested here are about the fields, not the syntax.
  Result<json::Value> command(std::string_view text) {
    return vr_command(*json::parse(text), sim, record, std::nullopt, camera, input);
  }
  engine::Camera camera;
  engine::InputState input;
  VrSim sim;
  std::optional<VrInput> record;
};

TEST_F(VrFixture, WithoutHeadsetOrSimulationThereIsNoRecord) {
  EXPECT_FALSE(sample(VrSim{}));
  VrInput headset;
  // Set to nonzero values so that the zeros expected below show that sampling clears them.
  headset.carried = {1, 1};
  auto r = sample_vr_input(headset, VrSim{}, camera, input);
  ASSERT_TRUE(r);
  EXPECT_FALSE(r->simulated);
  EXPECT_EQ(r->carried, (std::array<float, 2>{0, 0}));
}

TEST_F(VrFixture, DefaultHandsSitBesideTheHead) {
  // With no turn of the camera, the hands' offsets from the head are also their offsets in the
  // world: the left hand is expected at (0.78, 1.75, 2.65).
  camera.yaw = camera.pitch = 0;
  camera.position = {1, 2, 3};
  auto r = sample(on());
  ASSERT_TRUE(r);
  EXPECT_TRUE(r->simulated && r->left_tracked && r->right_tracked);
  expect_near(r->head_position, {1, 2, 3}, "head");
  expect_near(r->left_position, Vec3{1, 2, 3} + Vec3{-0.22f, -0.25f, -0.35f}, "left");
  expect_near(r->right_position, Vec3{1, 2, 3} + Vec3{0.22f, -0.25f, -0.35f}, "right");
  expect_near(engine::rotate(r->left_rotation, {0, 0, -1}), {0, 0, -1}, "left looks ahead");
}

TEST_F(VrFixture, KeysAndMouseButtonsDriveSticksAndTriggers) {
  // Letter keys are reached by their distance from A, which relies on their codes running in
  // alphabetical order.
  input.key_event(engine::keys::kA + ('w' - 'a'), true);
  input.key_event(engine::keys::kA + ('s' - 'a'), true);
  input.key_event(engine::keys::kA + ('d' - 'a'), true);
  input.key_event(engine::keys::kUp, true);
  input.mouse_held.insert(engine::kMouseRight);
  auto r = sample(on());
  ASSERT_TRUE(r);
  EXPECT_EQ(r->left_stick, (engine::Vec2{1, 0}));  // W and S cancel
  EXPECT_EQ(r->right_stick, (engine::Vec2{0, 1}));
  EXPECT_EQ(r->left_trigger, 1.0f);  // the right button drives the left trigger
  EXPECT_EQ(r->right_trigger, 0.0f);
}

// A zero or NaN direction gives the default quaternion. Straight up is the awkward case because
// the view is parallel to the vertical and leaves the sideways axis open; the test fixes it at +X.
// The length of 3 in the last check shows that the direction need not be a unit vector.
TEST(LookRotation, HandlesThePolesAndZero) {
  EXPECT_EQ(look_rotation({0, 0, 0}), engine::Quat{});
  EXPECT_EQ(look_rotation({NAN, 0, 1}), engine::Quat{});
  const engine::Quat up = look_rotation({0, 1, 0});
  expect_near(engine::rotate(up, {1, 0, 0}), {1, 0, 0}, "side is +X");
  expect_near(engine::rotate(up, {0, 0, -1}), {0, 1, 0}, "looks up");
  expect_near(engine::rotate(look_rotation({3, 0, 0}), {0, 0, -1}), {1, 0, 0}, "looks along +X");
}

// Where an input has two faults, the message shows which check comes first: the unknown field zed
// is named before the malformed aim. In the last case the left hand is valid and the right is
// refused, and still neither simulate nor the left trigger may be kept. All cases share one sim,
// which each refusal must leave at its defaults for the next.
TEST_F(VrFixture, TheCommandChecksInOrderAndARefusalChangesNothing) {
  const std::pair<const char*, const char*> cases[] = {
      {R"({"simulate":1})", "simulate takes true or false"},
      {R"({"left":{"trigger":1}})", R"(left: posing a hand needs simulated VR; add "simulate": true)"},
      {R"({"simulate":true,"right":5})", R"(right takes an object like {"aim": [0, 1, -5], "trigger": 1})"},
      {R"({"simulate":true,"left":{"zed":1,"aim":2}})",
       "left.zed is not a hand field: use position, rotation, aim, trigger or stick"},
      {R"({"simulate":true,"left":{"position":[1,2]}})", "left.position takes [x, y, z], not [1,2]"},
      {R"({"simulate":true,"left":{"rotation":[0,0,0],"aim":[0,0,0]}})", "left: give rotation or aim, not both"},
      {R"({"simulate":true,"left":{"aim":[0,1,-5]}})", "left.aim needs left.position, to know where the hand points from"},
      {R"({"simulate":true,"left":{"trigger":1.5}})", "left.trigger takes 0 to 1, not 1.5"},
      {R"({"simulate":true,"left":{"stick":[1]}})", "left.stick takes [x, y], each -1 to 1, not [1]"},
      {R"({"simulate":true,"left":{"stick":"up"}})", R"(left.stick takes [x, y], each -1 to 1, not "up")"},
      {R"({"simulate":true,"left":{"trigger":1},"right":{"trigger":2}})", "right.trigger takes 0 to 1, not 2"},
  };
  for (const auto& [text, message] : cases) {
    Result<json::Value> r = command(text);
    ASSERT_FALSE(r) << text;
    EXPECT_EQ(r.error().message, message) << text;
    EXPECT_EQ(sim, VrSim{}) << text;
    EXPECT_FALSE(record) << text;
  }
  // An empty command is a plain query: it succeeds and reports the state, here with no VR at all.
  Result<json::Value> r = command(R"({})");
  ASSERT_TRUE(r);
  EXPECT_EQ(json::to_text(*r), R"({"active":false,"simulated":false})");
}

TEST_F(VrFixture, TheCommandPosesHandsAndAnswersWithTheNewState) {
  ASSERT_TRUE(command(R"({"simulate":true,"left":{"position":[0,1,0],"trigger":0,"stick":[2,-3]}})"));
  // Stick values out of range are clamped, [2, -3] to [1, -1], while a trigger out of range is
  // refused.
  EXPECT_EQ(sim.left.stick, (engine::Vec2{1, -1}));
  EXPECT_EQ(record->left_trigger, 0.0f);
  record->carried = {0.5f, 0.25f};
  // This relies on the first command: simulation is already on, and the aim is taken from the
  // stored position. From (0, 1, 0) to (0, 1, -5) the direction is (0, 0, -5), straight along -Z.
  Result<json::Value> r = command(R"({"left":{"aim":[0,1,-5],"trigger":1}})");
  ASSERT_TRUE(r) << r.error().message;
  expect_near(engine::rotate(record->left_rotation, {0, 0, -1}), {0, 0, -1}, "aims along -Z");
  EXPECT_EQ(record->carried, (std::array<float, 2>{0.5f, 0.25f}));  // carried over
  EXPECT_TRUE((*r).find("active")->as_bool());
  EXPECT_EQ(json::to_text(*(*r).find("left")->find("position")), "[0.0,1.0,0.0]");
  EXPECT_EQ((*r).find("left")->find("trigger")->as_double(), 1.0);
  // simulate false clears every override.
  ASSERT_TRUE(command(R"({"simulate":false})"));
  EXPECT_EQ(sim, VrSim{});
  EXPECT_FALSE(record);
}

TEST(VrHand, ANonFiniteTriggerIsNull) {
  // JSON has no NaN, so the field is written as null and the rest of the hand is kept; an
  // untracked hand is null as a whole.
  json::Value hand = vr_hand_to_json(true, {}, {}, NAN, {}, {});
  EXPECT_TRUE(hand.find("trigger")->is_null());
  EXPECT_TRUE(vr_hand_to_json(false, {}, {}, 1, {}, json::Value()).is_null());
}

}  // namespace
}  // namespace hv::play

namespace hv::play {
namespace {

// The headset the window's frame saw, as the scripts' record starts from it.
TEST(HeadsetInput, CarriesHeadHandsSticksAndTriggers) {
  engine::MainExchange exchange;
  EXPECT_FALSE(headset_input(exchange)) << "no headset on a flat screen";
  engine::VrInput::Headset seen;
  seen.rotation = {0, 1, 0, 0};
  seen.position = {1, 2, 3};
  // Only the right hand gets a pose. The left stick and trigger are still expected in the record,
  // so they do not depend on the left hand being tracked.
  seen.right = engine::VrInput::HandPose{{0, 0, 1, 0}, {4, 5, 6}};
  seen.left_stick = {0.5f, -0.5f};
  seen.right_stick = {-1, 1};
  seen.left_trigger = 0.25f;
  seen.right_trigger = 1;
  exchange.vr.headset = seen;
  std::optional<VrInput> record = headset_input(exchange);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->head_rotation, (engine::Quat{0, 1, 0, 0}));
  EXPECT_EQ(record->head_position, (Vec3{1, 2, 3}));
  EXPECT_FALSE(record->left_tracked) << "a hand the runtime does not track";
  EXPECT_TRUE(record->right_tracked);
  EXPECT_EQ(record->right_rotation, (engine::Quat{0, 0, 1, 0}));
  EXPECT_EQ(record->right_position, (Vec3{4, 5, 6}));
  EXPECT_EQ(record->left_stick, (engine::Vec2{0.5f, -0.5f}));
  EXPECT_EQ(record->right_stick, (engine::Vec2{-1, 1}));
  EXPECT_EQ(record->left_trigger, 0.25f);
  EXPECT_EQ(record->right_trigger, 1);
  EXPECT_FALSE(record->simulated);
}

}  // namespace
}  // namespace hv::play
