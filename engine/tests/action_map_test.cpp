// The action map: its defaults, axis values, held and pressed actions,
// replacing an action's inputs, and the error texts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/action_map.h"
#include "engine/actions/input_file.h"
#include "engine/input/input_state.h"
#include "engine/tests/shared_helpers.h"

namespace hv::engine {
namespace {

using testing::texts;

using Names = std::vector<std::string>;

// The map is walked in its own order, which is by name, so both tables below must stay sorted. A
// new default action or axis needs a row, or the size check fails.
TEST(ActionMap, TheDefaultMapExactly) {
  const ActionMap map = default_input_map();
  EXPECT_EQ(map.deadzone, 0.15f);
  struct Action {
    const char* name;
    Names inputs;
  };
  const Action actions[] = {
      {"cancel", {"escape", "pad:east"}}, {"confirm", {"enter", "pad:south"}}, {"interact", {"e", "pad:west"}},
      {"jump", {"space", "pad:south"}},   {"pause", {"escape", "pad:start"}}, {"sprint", {"shift", "pad:ls"}},
  };
  // Fatal, because the loop steps through the map once per row and would run past its end if the
  // map were shorter.
  ASSERT_EQ(map.actions.size(), std::size(actions));
  auto it = map.actions.begin();
  for (const Action& a : actions) {
    EXPECT_EQ(it->first, a.name);
    EXPECT_EQ(texts(it->second), a.inputs) << a.name;
    // Equal texts alone could hide a different kind or code, so each input is also compared with a
    // fresh parse of its name.
    for (size_t i = 0; i < it->second.size(); ++i)
      EXPECT_EQ(it->second[i], *parse_input_name(a.inputs[i])) << a.name << " keeps the parsed kind and code";
    ++it;
  }
  struct Axis {
    const char* name;
    Names negative, positive;
    uint8_t stick;
  };
  const Axis axes[] = {
      {"look_x", {}, {}, 2},
      {"look_y", {}, {}, 3},
      {"move_x", {"a", "left"}, {"d", "right"}, 0},
      {"move_y", {"s", "down"}, {"w", "up"}, 1},
  };
  ASSERT_EQ(map.axes.size(), std::size(axes));
  auto at = map.axes.begin();
  for (const Axis& a : axes) {
    EXPECT_EQ(at->first, a.name);
    EXPECT_EQ(texts(at->second.negative), a.negative) << a.name;
    EXPECT_EQ(texts(at->second.positive), a.positive) << a.name;
    EXPECT_EQ(at->second.stick, a.stick) << a.name;
    ++at;
  }
}

TEST(ActionMap, AxisValues) {
  struct Case {
    const char* what;
    Names keys;
    float stick;  // left stick x
    float deadzone;
    float expected;
  };
  // A stick past the deadzone gives (size - deadzone) / (1 - deadzone) with its sign: 0.5 gives
  // 0.35 / 0.85, about 0.41. Keys add up and are clamped to -1..1. The larger of the two in size
  // wins. Deadzones are held to 0..0.99, so a stick at 0.995 leaves 0.005 / 0.01 = 0.5.
  const Case cases[] = {
      {"d and right held count twice, clamped", {"d", "right"}, 0, 0.15f, 1},
      {"a and d cancel", {"a", "d"}, 0, 0.15f, 0},
      {"the stick past the deadzone is stretched", {}, 0.5f, 0.15f, 0.35f / 0.85f},
      {"the stick at the deadzone is 0", {}, 0.15f, 0.15f, 0},
      {"inside the deadzone is 0", {}, -0.1f, 0.15f, 0},
      {"a key beats a smaller stick", {"a"}, 0.9f, 0.15f, -1},
      {"a tie goes to the keys", {"a"}, 1.0f, 0.15f, -1},
      {"a stick beats no keys", {}, -0.9f, 0.15f, -(0.75f / 0.85f)},
      {"a deadzone of 0.995 computes with 0.99", {}, 0.995f, 0.995f, (0.995f - 0.99f) / (1 - 0.99f)},
      {"a negative deadzone computes with 0", {}, 0.25f, -1, 0.25f},
  };
  for (const Case& c : cases) {
    InputState s;
    s.action_map.deadzone = c.deadzone;
    for (const std::string& k : c.keys) s.key_event(*key_code_from_name(k), true);
    s.pad_axes[0] = c.stick;
    EXPECT_NEAR(*s.axis("move_x"), c.expected, 1e-5f) << c.what;
  }
  // A const state is enough to read an axis. Names are matched by exact case, and the error lists
  // the axes there are.
  const InputState s;
  EXPECT_EQ(s.axis("look_x"), 0.0f) << "no keys and no pad";
  EXPECT_EQ(s.axis("Move_X").error().message(),
            "no axis \"Move_X\"; axes: look_x, look_y, move_x, move_y");
}

TEST(ActionMap, HeldAndPressed) {
  InputState s;
  s.key_event(*key_code_from_name("space"), true);
  // Ending the tick clears the press but leaves the key down, which tells held from pressed.
  s.end_tick();
  EXPECT_EQ(s.action_held("jump"), true);
  EXPECT_EQ(s.action_pressed("jump"), false);
  s.gamepad_button_event(0, true);
  EXPECT_EQ(s.action_pressed("jump"), true) << "another input of a held action went down";
  EXPECT_EQ(s.action_pressed("confirm"), true) << "one input serves two actions";
  s.mouse_button_event({kMouseRight, 0}, true);
  EXPECT_EQ(s.action_held("interact"), false);
  // The right button has been down since before the rebind, and no new event follows: held is
  // worked out from the current inputs when asked.
  ASSERT_TRUE(parse_action_binds(s.action_map, "interact", Names{"mouse:right"}));
  EXPECT_EQ(s.action_held("interact"), true);
  EXPECT_EQ(s.action_held("Jump").error().message(),
            "no action \"Jump\"; actions: cancel, confirm, interact, jump, pause, sprint");
  EXPECT_FALSE(s.action_pressed("nope"));
}

TEST(ActionMap, ReplacingAnActionsInputs) {
  ActionMap map = default_input_map();
  // A copy, so that each refusal below can be checked against it. The cases share one map, so a
  // partial change would carry into the next.
  const auto jump = map.actions.at("jump");
  struct Case {
    const char* action;
    Names names;
    const char* error;
  };
  // An unknown action is reported before its bad input, as "fly" shows. The second row begins with
  // a good input, so it proves that nothing is replaced unless every name parses. Quotes and line
  // breaks are escaped in the text.
  const Case refused[] = {
      {"fly", {"bogus"}, "no action \"fly\"; actions: cancel, confirm, interact, jump, pause, sprint"},
      {"jump", {"space", " Bogus "}, "bind: action \"jump\" has unknown input \" Bogus \""},
      {"jump", {}, "bind: action \"jump\" has no inputs"},
      {"ju\"mp\n", {}, "no action \"ju\\\"mp\\n\"; actions: cancel, confirm, interact, jump, pause, sprint"},
  };
  for (const Case& c : refused) {
    auto r = parse_action_binds(map, c.action, c.names);
    ASSERT_FALSE(r) << c.action;
    EXPECT_EQ(r.error().message(), c.error);
    EXPECT_EQ(map.actions.at("jump"), jump) << "jump keeps its inputs";
    EXPECT_EQ(map.actions.size(), 6u) << "no action is added";
  }
  // Accepted names are trimmed and their case is folded, while their order is kept.
  ASSERT_TRUE(parse_action_binds(map, "jump", Names{" Space", "pad:South ", "space"}));
  EXPECT_EQ(texts(map.actions.at("jump")), (Names{"space", "pad:south", "space"})) << "repeats are kept";
}

// Whether the game reads a key: Escape is the game's while any action or
// axis names it, and a quit when none does.
TEST(ActionMap, WhetherAKeyIsBound) {
  struct Case {
    const char* input_file;  // empty: the defaults
    KeyCode key;
    bool bound;
  };
  // A file replaces only the actions it names, so moving pause leaves Escape with cancel. Both
  // must move before the key is free, and an axis that names it binds it again. Mouse and pad
  // inputs do not count as keys.
  const Case cases[] = {
      {"", keys::kEscape, true},  // pause and cancel
      {"", keys::kSpace, true},
      {"", keys::kF1, false},
      {R"({"actions": {"pause": ["p"]}})", keys::kEscape, true},  // cancel still reads it
      {R"({"actions": {"pause": ["p"], "cancel": ["backspace"]}})", keys::kEscape, false},
      {R"({"actions": {"pause": ["p"], "cancel": ["pad:east"]}, "axes": {"lean": {"negative": ["escape"]}}})",
       keys::kEscape, true},
      {R"({"actions": {"pause": ["mouse:right"], "cancel": ["pad:east"]}})", keys::kEscape, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input_file);
    ActionMap map = default_input_map();
    if (*c.input_file) {
      auto read = read_input_file("input.json", c.input_file);
      ASSERT_TRUE(read) << read.error().message();
      map = std::move(*read);
    }
    EXPECT_EQ(map.binds_key(c.key), c.bound);
  }
}

TEST(ActionMap, ErrorTexts) {
  EXPECT_EQ(ActionError::file("input.json", "oops").message(), "input.json: oops");
  EXPECT_EQ(ActionError::unknown_input("input.json", "axis", "steer", "pad:south").message(),
            "input.json: axis \"steer\" has unknown input \"pad:south\"");
  EXPECT_EQ(ActionError::no_inputs("ui/x.json", "axis", "a\\b").message(), "ui/x.json: axis \"a\\\\b\" has no inputs");
  ActionMap empty;
  EXPECT_EQ(no_action_error(empty, "x").message(), "no action \"x\"; actions: ");
  ActionMap many = default_input_map();
  // These 30 names, B and the 6 defaults make 37. Names sort as text, so z29 comes before z3 and
  // z9 is last.
  for (int i = 0; i < 30; ++i) many.actions.emplace("z" + std::to_string(i), many.actions.at("jump"));
  many.actions.emplace("B", many.actions.at("jump"));
  const std::string text = no_action_error(many, "?").message();
  EXPECT_TRUE(text.starts_with("no action \"?\"; actions: B, cancel, ")) << "byte order puts capitals first";
  EXPECT_TRUE(text.ends_with(", z8, z9")) << "every name, however many";
}

TEST(ActionMap, PadAxisNames) {
  // Case and outer white space are ignored, but the pad: prefix is required, and a button such as
  // south is not an axis.
  EXPECT_EQ(pad_axis_from_name(" PAD:LEFT_X\t"), 0);
  EXPECT_EQ(pad_axis_from_name("pad:rt"), 5);
  EXPECT_EQ(pad_axis_from_name("left_x"), std::nullopt);
  EXPECT_EQ(pad_axis_from_name("pad:"), std::nullopt);
  EXPECT_EQ(pad_axis_from_name("pad:south"), std::nullopt);
  // Each of the 6 axes must come back from its own name, so naming and reading cannot drift apart.
  for (uint8_t i = 0; i < 6; ++i) EXPECT_EQ(pad_axis_from_name("pad:" + std::string(pad_axis_name(i))), i);
  EXPECT_EQ(pad_axis_name(kNoStick), "");
}

}  // namespace
}  // namespace hv::engine
