// input.json: what a good file gives, and which one error a bad file reports.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/input_file.h"
#include "engine/tests/shared_helpers.h"

namespace hv::engine {
namespace {

using testing::texts;

// Feeds JSON texts to read_input_file and checks either the resulting action map or the error
// message. A good file is laid over default_input_map: an entry it names replaces the default
// entry whole, and the rest stay. A bad file yields one error, which comes either from the JSON
// reader, with a place in the text, or from the checks on the values afterwards. Either way the
// message starts with the label passed as the first argument.
TEST(InputFile, GoodFilesStartFromTheDefaults) {
  const ActionMap defaults = default_input_map();
  // A null deadzone counts as one not given, and empty "actions" or "axes" objects leave the
  // defaults in place instead of clearing them.
  for (const char* text : {"{}", " {\"deadzone\": null} \n", "{\"actions\": {}, \"axes\": {}}"}) {
    auto map = read_input_file("input.json", text);
    ASSERT_TRUE(map) << text << ": " << map.error().message();
    EXPECT_EQ(map->actions, defaults.actions) << text;
    EXPECT_EQ(map->axes, defaults.axes) << text;
    EXPECT_EQ(map->deadzone, 0.15f) << text;
  }
  // "fire" appears twice on purpose: a repeated action name is accepted, while a repeated
  // top-level field such as "deadzone" is an error.
  auto map = read_input_file("input.json", R"({
    "deadzone": 0,
    "actions": {"jump": ["Mouse:Left", "k"], "fire": ["mouse:right"], "fire": ["f"]},
    "axes": {"throttle": {"stick": "pad:rt"}, "turn": {"positive": ["e"]}, "move_x": {"negative": ["j"], "stick": null}}
  })");
  ASSERT_TRUE(map) << map.error().message();
  // 0 is the lowest deadzone allowed, and it must not be mistaken for a missing one, which would
  // give 0.15.
  EXPECT_EQ(map->deadzone, 0.0f);
  EXPECT_EQ(texts(map->actions.at("jump")), (std::vector<std::string>{"mouse:left", "k"})) << "replaced whole";
  EXPECT_EQ(texts(map->actions.at("fire")), std::vector<std::string>{"f"}) << "the later entry of a name wins";
  EXPECT_EQ(map->actions.at("cancel"), defaults.actions.at("cancel")) << "the other defaults stay";
  // 5 is the axis index of pad:rt. The axis has a stick and no keys, which is enough to be valid.
  EXPECT_EQ(map->axes.at("throttle").stick, 5);
  EXPECT_TRUE(map->axes.at("throttle").positive.empty());
  EXPECT_EQ(texts(map->axes.at("turn").positive), std::vector<std::string>{"e"}) << "keys on one side only";
  EXPECT_EQ(map->axes.at("move_x").stick, kNoStick) << "the file's axis replaces the default's stick too";
  // Four default axes (look_x, look_y, move_x, move_y) plus throttle and turn make 6; the file's
  // move_x replaces an entry and adds none.
  EXPECT_EQ(map->axes.size(), 6u);
}

// Compares whole messages, since a file with several errors reports just one and the order of the
// checks decides which: deadzone, then actions by name, then axes.
TEST(InputFile, EachFailureInOrder) {
  struct Case {
    const char* text;
    const char* message;
  };
  // 0.99999999 is below 1 as written but is refused because the deadzone is a float: the largest
  // float below 1 is about 0.99999994, so the value rounds to 1.
  const Case cases[] = {
      {R"({"deadzone": 1})", "input.json: deadzone must be at least 0 and below 1"},
      {R"({"deadzone": -0.01})", "input.json: deadzone must be at least 0 and below 1"},
      {R"({"deadzone": 0.99999999})", "input.json: deadzone must be at least 0 and below 1"},
      {R"({"actions": {"fire": ["mouse:lft"]}})", "input.json: action \"fire\" has unknown input \"mouse:lft\""},
      {R"({"actions": {"fire": []}})", "input.json: action \"fire\" has no inputs"},
      {R"({"axes": {"steer": {"stick": "pad:south"}}})", "input.json: axis \"steer\" has unknown input \"pad:south\""},
      {R"({"axes": {"steer": {"negative": ["a"], "positive": ["nope"]}}})",
       "input.json: axis \"steer\" has unknown input \"nope\""},
      {R"({"axes": {"steer": {}}})", "input.json: axis \"steer\" has no inputs"},
      // Two errors: the action's comes first, then of two actions the one whose name sorts first.
      {R"({"axes": {"a": {}}, "actions": {"z": []}})", "input.json: action \"z\" has no inputs"},
      {R"({"actions": {"b": ["?"], "a": []}})", "input.json: action \"a\" has no inputs"},
      {R"({"deadzone": 2, "actions": {"a": []}})", "input.json: deadzone must be at least 0 and below 1"},
  };
  for (const Case& c : cases) {
    auto map = read_input_file("input.json", c.text);
    ASSERT_FALSE(map) << c.text;
    EXPECT_EQ(map.error().message(), c.message) << c.text;
  }
}

// Looks for pieces of each message instead of the whole text, as the rest of the wording belongs
// to the JSON reader.
TEST(InputFile, TheReadersOwnMessagesCarryTheLabelAndThePlace) {
  struct Case {
    const char* text;
    std::vector<const char*> parts;
  };
  // Columns count from 1: in "{} x" the braces take 1 and 2, the space 3, and the stray x is at 4.
  // An empty text has no character to point at and reports column 0.
  const Case cases[] = {
      {R"({"deadzon": 0.1})", {"deadzon", "`deadzone`, `actions`, `axes`", "at line 1 column"}},
      {R"({"axes": {"x": {"stik": "pad:rt"}}})", {"stik", "`negative`, `positive`, `stick`", "at line 1"}},
      {R"({"deadzone": 0.1, "deadzone": 0.2})", {"duplicate field `deadzone`"}},
      {R"({} x)", {"trailing characters", "at line 1 column 4"}},
      {"[1, 2", {"at line 1"}},
      {R"("text")", {"struct InputFile"}},
      {R"({"axes": {"x": 3}})", {"struct AxisFile"}},
      {R"({"actions": {"fire": [3]}})", {"invalid type"}},
      {"", {"at line 1 column 0"}},
  };
  for (const Case& c : cases) {
    // A label with a path shows that the prefix is the caller's text, not a fixed file name.
    auto map = read_input_file("games/x/input.json", c.text);
    ASSERT_FALSE(map) << c.text;
    const std::string m = map.error().message();
    EXPECT_TRUE(m.starts_with("games/x/input.json: ")) << m;
    for (const char* part : c.parts) EXPECT_NE(m.find(part), std::string::npos) << m << " lacks " << part;
  }
}

// Deep nesting is refused with a message, never by running out of stack.
TEST(InputFile, DeepNestingIsRefused) {
  // The opening and closing brackets match, so the refusal cannot come from a text that ends too
  // early.
  std::string deep(100000, '[');
  deep += std::string(100000, ']');
  auto map = read_input_file("input.json", R"({"actions": {"a": )" + deep + "}}");
  ASSERT_FALSE(map);
  EXPECT_TRUE(map.error().message().starts_with("input.json: ")) << map.error().message();
}

}  // namespace
}  // namespace hv::engine
