// The pad, anim and motion commands through the dispatcher: their argument
// errors with their exact texts, and what each changes.

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/anim/anim_instance.h"
#include "engine/anim/anim_state.h"
#include "engine/anim/motion.h"
#include "engine/anim/motion_def.h"
#include "engine/input/input_state.h"
#include "engine/tests/anim_fixture.h"
#include "engine/tests/command_text.h"

namespace hv::engine {
namespace {

using testing::CommandCase;
using testing::run_command;

// Sends JSON command texts through the dispatcher, compares the answer texts, and then reads the
// engine's own state to see what changed. The pad tests use a bare Engine, while the anim and
// motion tests share a fixture world holding one entity with an anim graph and one without. Each
// table of refusals runs against a single engine, so the state checks after the loop cover all its
// cases at once. No game loop runs here: a test that needs a tick to pass calls end_tick and then
// apply_deferred_releases itself, in that order.
TEST(PadCommand, RefusesWithTheTextsAndChangesNothing) {
  Engine e;
  // With neither a button nor an axis the command is read as a button command with an empty name.
  // "tap": false counts as giving no instruction, and "down" must be a real bool, so the number 1
  // is refused too.
  const CommandCase cases[] = {
      {R"({"cmd":"pad"})", R"(error: unknown pad button "")"},
      {R"({"cmd":"pad","button":"pad:nope","down":true})", R"(error: unknown pad button "pad:nope")"},
      {R"({"cmd":"pad","button":"pad:south","tap":false})", R"(error: give "down": true or false, or "tap": true)"},
      {R"({"cmd":"pad","button":"pad:south","down":1})", R"(error: give "down": true or false, or "tap": true)"},
      {R"({"cmd":"pad","axis":"pad:left_z","value":1})", R"(error: unknown pad axis "pad:left_z")"},
      {R"({"cmd":"pad","axis":"pad:left_x"})", R"(error: give "value", a number from -1 to 1)"},
      {R"({"cmd":"pad","axis":"pad:left_x","value":"1"})", R"(error: give "value", a number from -1 to 1)"},
      // An axis that is not a text makes a button command.
      {R"({"cmd":"pad","axis":3,"value":1})", R"(error: unknown pad button "")"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run_command(e, c.command), c.answer) << c.command;
  // All the cases shared this engine, so a press, an axis value or a queued release left behind by
  // one of them would show here.
  EXPECT_TRUE(e.input.pad_held.empty());
  EXPECT_EQ(e.input.pad_axes, (std::array<float, 6>{}));
  EXPECT_TRUE(e.pending_pad_releases.empty());
}

TEST(PadCommand, AxesEchoTheNameClampAndStaySet) {
  Engine e;
  // The name comes back exactly as typed, spaces and capitals included, while the value comes back
  // as stored: 3 is clamped to 1.0.
  EXPECT_EQ(run_command(e, R"({"cmd":"pad","axis":" PAD:LEFT_X ","value":3})"),
            R"({"axis":" PAD:LEFT_X ","value":1.0})");
  EXPECT_EQ(run_command(e, R"({"cmd":"pad","axis":"pad:right_y","value":-7.5})"),
            R"({"axis":"pad:right_y","value":-1.0})");
  // Unlike a tap, an axis value queues no release, so it must outlast both steps of the tick
  // change, here three times over.
  for (int tick = 0; tick < 3; ++tick) {
    e.input.end_tick();
    apply_deferred_releases(e.input, e.pending_key_releases, e.pending_mouse_releases, e.pending_pad_releases);
  }
  // Slot 0 is pad:left_x and slot 3 is pad:right_y, which holds -1 after the -7.5 was clamped.
  EXPECT_EQ(e.input.pad_axes[0], 1.0f);
  EXPECT_EQ(e.input.pad_axes[3], -1.0f);
  EXPECT_TRUE(e.input.last_device_gamepad);
}

TEST(PadCommand, ATapIsReleasedAtTheNextTickAndDownHolds) {
  Engine e;
  // The lookup gives an optional that is dereferenced unchecked, so these names must stay valid
  // pad buttons.
  const PadCode south = *pad_input_from_name("pad:south");
  const PadCode lb = *pad_input_from_name("pad:lb");
  // A tap presses at once and queues the release in pending_pad_releases, whereas "down": true
  // presses and queues nothing.
  EXPECT_EQ(run_command(e, R"({"cmd":"pad","button":"Pad:South","tap":true})"), R"({"button":"Pad:South"})");
  EXPECT_EQ(run_command(e, R"({"cmd":"pad","button":"pad:lb","down":true})"), R"({"button":"pad:lb"})");
  EXPECT_TRUE(e.input.pad_held.contains(south));
  EXPECT_TRUE(e.input.pad_pressed.contains(south));
  // The order matters: end_tick empties the pressed and released sets, and the queued release then
  // enters the released set for the new tick. The other way round, end_tick would wipe that
  // release before it could be seen.
  e.input.end_tick();
  apply_deferred_releases(e.input, e.pending_key_releases, e.pending_mouse_releases, e.pending_pad_releases);
  EXPECT_FALSE(e.input.pad_held.contains(south));
  EXPECT_TRUE(e.input.pad_released.contains(south));
  EXPECT_TRUE(e.input.pad_held.contains(lb));
  // A tap of a held button is no new press.
  e.input.end_tick();
  // The press from lb's own "down" command is gone from pad_pressed by now, so an entry there
  // could only come from this tap.
  EXPECT_EQ(run_command(e, R"({"cmd":"pad","button":"pad:lb","tap":true})"), R"({"button":"pad:lb"})");
  EXPECT_FALSE(e.input.pad_pressed.contains(lb));
}

// Fixture with a graph "hero" that has one parameter of each kind used here (float, bool,
// trigger), a motion clip "bob", and two entities. The commands and expected answers write the
// entity ids as plain numbers, knight as 1 and rock as 2, so the spawn order is part of the setup.
class AnimMotionCommands : public ::testing::Test {
 protected:
  // A failed ASSERT here ends SetUp, and gtest then skips the test body, so the tests can rely on
  // both entities and the clip.
  void SetUp() override {
    ASSERT_TRUE(w.graph("hero", R"({"start":"idle","params":{"speed":{"type":"float"},"armed":{"type":"bool"},
        "jump":{"type":"trigger"}},"states":{"idle":{"clip":"idle"},"run":{"clip":"run"}}})"));
    Result<MotionDef> bob =
        parse_motion_def("bob.json", R"({"channels":[{"path":"position","keys":[[0,[0,0,0]],[2,[0,1,0]]]}]})");
    // Checked before the dereference below, since a failed parse holds no MotionDef.
    ASSERT_TRUE(bob);
    // The clip goes straight into the engine's clip table under the name the commands use, so no
    // file has to be loaded.
    w.engine.motion.clips["bob"] = std::make_shared<const MotionDef>(*bob);
    knight = w.spawn(R"({"name":"knight","mesh":"knight_model","anim":"hero"})");
    rock = w.spawn(R"({"name":"rock"})");
    // An id of 0 means that the spawn failed, and last_error then says why.
    ASSERT_NE(knight, 0u) << w.last_error;
    ASSERT_NE(rock, 0u) << w.last_error;
  }
  std::string run(std::string_view command) { return run_command(w.engine, command); }
  // Looks the knight up on each call and returns a reference into the engine, so a check made
  // after a command sees the values that command left.
  const ParamMap& params() { return w.engine.anim.instances.at(knight).params; }

  testing::AnimWorld w;
  EntityId knight = 0, rock = 0;
};

TEST_F(AnimMotionCommands, AnimRefusesWithTheTexts) {
  // The entity must be given and found before its graph matters. In a list for "fire", each item
  // must be a text, so ["jump",5] gets the same refusal as a bare 5.
  const CommandCase cases[] = {
      {R"({"cmd":"anim","set":{"speed":1}})", R"(error: give "id" or "name")"},
      {R"({"cmd":"anim","name":"ghost","fire":"jump"})", R"(error: no entity named "ghost")"},
      {R"({"cmd":"anim","name":"knight","set":[1]})", "error: set must be { parameter: value }"},
      {R"({"cmd":"anim","name":"rock","set":{"speed":1}})", "error: the entity has no anim field"},
      {R"({"cmd":"anim","name":"knight","fire":5})", "error: fire must be a trigger name or a list of them"},
      {R"({"cmd":"anim","name":"knight","fire":["jump",5]})", "error: fire must be a trigger name or a list of them"},
      {R"({"cmd":"anim","name":"knight","fire":"speed"})",
       R"(error: parameter "speed" of graph "hero" is not a trigger)"},
      {R"({"cmd":"anim","name":"rock","fire":"jump"})", "error: the entity has no anim field"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  // "jump" came first in the refused list ["jump",5], yet it is not set: the list is checked in
  // full before a trigger fires.
  EXPECT_FALSE(params().at("jump").flag);
  // A float too large for 32 bits and a bool given 1 fail with the kind texts.
  EXPECT_TRUE(run(R"({"cmd":"anim","name":"knight","set":{"speed":1e300}})").starts_with("error: parameter \"speed\""));
  EXPECT_TRUE(run(R"({"cmd":"anim","name":"knight","set":{"armed":1}})").starts_with("error: parameter \"armed\""));
}

TEST_F(AnimMotionCommands, AnimSetsThenFiresAndKeepsEarlierSteps) {
  // Without set and fire the entity is not looked up; an empty set checks nothing.
  EXPECT_TRUE(run(R"({"cmd":"anim","name":"ghost"})").starts_with("{\"attached\":[]"));
  EXPECT_TRUE(run(R"({"cmd":"anim","name":"rock","set":{}})").starts_with("{"));

  // Both members in one command: the values are set and the trigger is fired, and the answer
  // already shows the result.
  const std::string report = run(R"({"cmd":"anim","name":"knight","set":{"armed":true,"speed":2.5},"fire":["jump"]})");
  const json::Value v = *json::parse(report);
  EXPECT_EQ(json::to_text(*v.find("defs")), R"(["hero"])");
  // The rock has no graph, so the first item is the knight's.
  const json::Value& g = v.find("graphs")->items()[0];
  // Parameters are listed by name, not in the order the graph declares them. "jump" reads true
  // because no tick has run that could use the trigger up.
  EXPECT_EQ(json::to_text(*g.find("params")), R"({"armed":true,"jump":true,"speed":2.5})");
  EXPECT_EQ(g.find("def")->as_string(), "hero");
  EXPECT_EQ(g.find("model")->as_string(), "knight_model");
  EXPECT_EQ(g.find("state")->as_string(), "idle");
  // Null stands for no fade in progress; the graph still sits in its start state.
  EXPECT_TRUE(g.find("fading_from")->is_null());

  // In key order: armed is set before speed fails, and stays set.
  EXPECT_TRUE(run(R"({"cmd":"anim","id":1,"set":{"armed":false,"speed":"fast"}})").starts_with("error: "));
  // The failed command is not rolled back: armed went from true to false before "fast" was
  // refused, while speed keeps the 2.5 of the earlier command.
  EXPECT_FALSE(params().at("armed").flag);
  EXPECT_EQ(params().at("speed").number, 2.5f);
}

TEST_F(AnimMotionCommands, MotionRefusesWithTheTextsAndChangesNothing) {
  // "stop" needs an existing entity just as "play" does. An unknown clip is answered with the
  // names of the known ones, and a speed of exactly 0 is refused along with negative ones.
  const CommandCase cases[] = {
      {R"({"cmd":"motion","play":"bob"})", R"(error: give "id" or "name")"},
      {R"({"cmd":"motion","stop":true,"name":"ghost"})", R"(error: no entity named "ghost")"},
      {R"({"cmd":"motion","name":"rock","play":"spin"})", R"(error: no motion clip "spin"; clips: bob)"},
      {R"({"cmd":"motion","name":"rock","play":"bob","speed":-1})", "error: speed must be above 0"},
      {R"({"cmd":"motion","name":"rock","play":"bob","speed":0})", "error: speed must be above 0"},
  };
  for (const CommandCase& c : cases) EXPECT_EQ(run(c.command), c.answer) << c.command;
  // The speed cases name a valid entity and a valid clip, so this shows that the speed is checked
  // before a runner is made.
  EXPECT_TRUE(w.engine.motion.runners.empty());
}

TEST_F(AnimMotionCommands, MotionPlaysStopsAndLists) {
  // speed without play is the listing.
  EXPECT_EQ(run(R"({"cmd":"motion","speed":3})"), R"({"clips":["bob"],"running":[]})");
  EXPECT_EQ(run(R"({"cmd":"motion","name":"rock","play":"bob","speed":2})"),
            R"({"clip":"bob","clips":["bob"],"entity":2})");
  // Sets the clock by hand to show the rounding in the listing: 1.23456 becomes 1.235 at three
  // decimals. It is still a float, so widened to a double it prints as 1.2350000143051147.
  w.engine.motion.runners.at(rock).time = 1.23456f;
  EXPECT_EQ(run(R"({"cmd":"motion"})"),
            R"({"clips":["bob"],"running":[{"clip":"bob","entity":2,"playing":true,"speed":2.0,"time":1.2350000143051147}]})");
  // stop wins over play.
  EXPECT_EQ(run(R"({"cmd":"motion","name":"rock","stop":true,"play":"bob"})"),
            R"({"clip":null,"clips":["bob"],"entity":2})");
  // Stopping removes the runner altogether instead of leaving one that is paused.
  EXPECT_TRUE(w.engine.motion.runners.empty());
  // Stopping an entity without motion succeeds.
  EXPECT_EQ(run(R"({"cmd":"motion","id":1,"stop":true})"), R"({"clip":null,"clips":["bob"],"entity":1})");
}

}  // namespace
}  // namespace hv::engine
