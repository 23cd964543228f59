// The input report, member for member, and the `input` command that gives it.
#include <gtest/gtest.h>

#include <string>

#include "engine/commands/dispatch.h"
#include "engine/core/engine.h"
#include "engine/input/input_report.h"
#include "json/text/writer.h"

namespace hv::engine {
namespace {

// Compares input_report with the state it is built from, first as one exact JSON text for a fresh
// state and then member by member after events. A report is a snapshot: it has to be built again
// after a change. The last test shows that the `input` command answers with this same report, so
// the format needs checking in one place only.
TEST(InputReport, RightAfterStart) {
  const InputState s;
  // 0.15f widened to a double has more digits than 0.15, so the expected text is made by the same
  // writer instead of being typed out.
  const std::string d = json::to_text(json::Value(0.15f));
  EXPECT_EQ(json::to_text(input_report(s)),
            R"({"actions":{)"
            R"("cancel":{"bindings":["escape","pad:east"],"down":false},)"
            R"("confirm":{"bindings":["enter","pad:south"],"down":false},)"
            R"("interact":{"bindings":["e","pad:west"],"down":false},)"
            R"("jump":{"bindings":["space","pad:south"],"down":false},)"
            R"("pause":{"bindings":["escape","pad:start"],"down":false},)"
            R"("sprint":{"bindings":["shift","pad:ls"],"down":false}},)"
            R"("axes":{)"
            R"("look_x":{"negative":[],"positive":[],"stick":"pad:right_x","value":0.0},)"
            R"("look_y":{"negative":[],"positive":[],"stick":"pad:right_y","value":0.0},)"
            R"("move_x":{"negative":["a","left"],"positive":["d","right"],"stick":"pad:left_x","value":0.0},)"
            R"("move_y":{"negative":["s","down"],"positive":["w","up"],"stick":"pad:left_y","value":0.0}},)"
            R"("deadzone":)" + d + R"(,"gamepad":false,"last_device":"keyboard"})");
}

TEST(InputReport, FollowsTheState) {
  InputState s;
  // Pad button 0 is south, which is bound to jump, so one event changes both the action and the
  // last device.
  s.gamepad_button_event(0, true);
  json::Value r = input_report(s);
  EXPECT_EQ(r.find("last_device")->as_string(), "gamepad");
  EXPECT_TRUE(r.find("actions")->find("jump")->find("down")->as_bool());
  // Holding w alone gives move_y its full 1.0, with no stick moved.
  s.key_event(*key_code_from_name("w"), true);
  s.set_gamepad_connected(true);
  // The stick drives move_x to -1.0 and also makes the gamepad the last device again. The press of
  // e that follows is what turns it back to the keyboard.
  s.gamepad_axis_event(0, -1);
  s.key_event(*key_code_from_name("e"), true);
  s.key_event(*key_code_from_name("e"), false);
  // The earlier value of r does not follow the state, so the report is taken anew.
  r = input_report(s);
  EXPECT_EQ(r.find("last_device")->as_string(), "keyboard") << "the key press came after the pad";
  EXPECT_TRUE(r.find("gamepad")->as_bool());
  EXPECT_EQ(r.find("axes")->find("move_y")->find("value")->as_double(), 1.0);
  EXPECT_EQ(r.find("axes")->find("move_x")->find("value")->as_double(), -1.0);
  EXPECT_FALSE(r.find("actions")->find("interact")->find("down")->as_bool())
      << "pressed and released in one tick is not down";

  s.action_map.deadzone = 2;  // as stored, not clamped
  // Both spellings parse to the same input, and the report lists it twice: duplicates are not
  // merged.
  s.action_map.actions["twice"] = {*parse_input_name("q"), *parse_input_name("Q")};
  // Stick index 5 is reported by its name, pad:rt, and kNoStick is reported as null.
  s.action_map.axes["throttle"] = AxisBinding{{}, {}, 5};
  s.action_map.axes["keys"] = AxisBinding{{}, {*parse_input_name("w")}, kNoStick};
  r = input_report(s);
  EXPECT_EQ(r.find("deadzone")->as_double(), 2.0);
  EXPECT_EQ(json::to_text(*r.find("actions")->find("twice")->find("bindings")), R"(["q","q"])");
  EXPECT_EQ(r.find("axes")->find("throttle")->find("stick")->as_string(), "pad:rt");
  EXPECT_TRUE(r.find("axes")->find("keys")->find("stick")->is_null());
}

// Compares the two as text, so the order of members and the number format must match too.
TEST(InputReport, IsTheInputCommandsAnswer) {
  Engine engine;
  engine.input.key_event(*key_code_from_name("space"), true);
  const EngineCommandResult r = run_engine_command(engine, FrameInfo{}, "input", json::Value::object());
  // The value is the answer only for a reply, so the kind is checked first.
  ASSERT_EQ(r.kind, EngineCommandResult::Kind::Reply);
  EXPECT_EQ(json::to_text(r.value), json::to_text(input_report(engine.input)));
}

}  // namespace
}  // namespace hv::engine
