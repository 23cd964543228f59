// What the input and screen globals answer and do, below the script call
// frame: their results from the lent input and UI states, their messages,
// and that a refused call changes nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "json/text/writer.h"
#include "play/script/input_globals.h"
#include "play/script/ui_globals.h"

namespace hv::play {
namespace {

using Names = std::vector<std::string>;
using Seq = std::vector<input_api::SequenceValue>;

// Calls the input_api and ui_api functions directly on an InputState or UiState made by the test,
// with no script running. Input tests feed device events into the state, read them back through
// the functions and use end_tick to move to the next tick. Screen tests work on the open list,
// value tree and event list of one UiState. Refusals are compared with their message text, and
// after many of them the state is checked to be as before. The helper str() makes a string
// argument as a script would pass it.
input_api::SequenceValue str(std::string text) { return {std::move(text), "string"}; }
// Stands for a script value that is not a string: no text, just the type name that the error
// message quotes.
input_api::SequenceValue other(std::string type) { return {std::nullopt, std::move(type)}; }

// The name must be a known key, since the lookup result is dereferenced unchecked.
engine::KeyCode key(const char* name) { return *engine::key_code_from_name(name); }

TEST(InputGlobals, ActionsAndAxesByExactName) {
  engine::InputState s;
  s.key_event(key("space"), true);
  // Compared with true on purpose: testing the result as a condition would show that the call
  // succeeded, not what it answered.
  EXPECT_EQ(input_api::action(s, "jump"), true);
  EXPECT_EQ(input_api::action_pressed(s, "jump"), true);
  EXPECT_EQ(input_api::action_released(s, "jump"), false);
  EXPECT_EQ(input_api::action(s, "Jump").error().message,
            "no action \"Jump\"; actions: cancel, confirm, interact, jump, pause, sprint");
  EXPECT_EQ(input_api::action_pressed(s, "fly").error().message,
            "no action \"fly\"; actions: cancel, confirm, interact, jump, pause, sprint");
  // A quote inside the name is escaped in the message, so the quoted name stays readable.
  EXPECT_EQ(input_api::action_released(s, "a\"b").error().message,
            "no action \"a\\\"b\"; actions: cancel, confirm, interact, jump, pause, sprint");
  // Ends the tick with the key still down, so the release on the next line belongs to a new tick.
  s.end_tick();
  s.key_event(key("space"), false);
  EXPECT_EQ(input_api::action_released(s, "jump"), true);

  // The Part's axis cases.
  struct Case {
    const char* what;
    Names keys;
    float stick;
    float expected;
  };
  // The expected values follow from a deadzone of 0.15: a stick at -0.9 gives -(0.9 - 0.15) / (1 -
  // 0.15), about -0.88. At -0.5 it gives about -0.41, which loses to the key's 1 as the smaller in
  // size, and 0.1 lies below 0.15 and gives 0.
  const Case cases[] = {
      {"a and d cancel", {"a", "d"}, 0, 0},
      {"the key's 1 beats the stick's 0.41", {"d"}, -0.5f, 1},
      {"the stick alone, stretched past the deadzone", {}, -0.9f, -(0.75f / 0.85f)},
      {"inside the deadzone", {}, 0.1f, 0},
  };
  for (const Case& c : cases) {
    // A fresh state for each case, so keys held in one do not leak into the next.
    engine::InputState a;
    for (const std::string& k : c.keys) a.key_event(key(k.c_str()), true);
    a.pad_axes[0] = c.stick;
    EXPECT_NEAR(*input_api::axis(a, "move_x"), c.expected, 1e-5f) << c.what;
  }
  EXPECT_EQ(input_api::axis(s, "steer").error().message, "no axis \"steer\"; axes: look_x, look_y, move_x, move_y");
}

TEST(InputGlobals, BindChecksInOrderAndLeavesTheMapOnAnyRefusal) {
  engine::InputState s;
  // A copy, not a reference, so it still shows the old inputs if a refused bind changes the map.
  const std::vector<engine::BoundInput> jump = s.action_map.actions.at("jump");
  struct Case {
    const char* action;
    Seq inputs;
    const char* error;
  };
  // The order of checks is value types first, then the action, then the input names. So "fly" with
  // a boolean complains of the boolean, but "fly" with "bogus" complains of the action. Of two
  // wrong types the first is named.
  const Case refused[] = {
      // The values are looked at before the action: the type comes first.
      {"fly", {str("space"), other("boolean")}, "bind: inputs are strings, not boolean"},
      {"jump", {other("integer"), other("table")}, "bind: inputs are strings, not integer"},
      {"fly", {str("bogus")}, "no action \"fly\"; actions: cancel, confirm, interact, jump, pause, sprint"},
      {"jump", {str("space"), str("bogus")}, "bind: action \"jump\" has unknown input \"bogus\""},
      {"jump", {}, "bind: action \"jump\" has no inputs"},
  };
  for (const Case& c : refused) {
    Status r = input_api::bind(s, c.action, c.inputs);
    ASSERT_FALSE(r) << c.error;
    EXPECT_EQ(r.error().message, c.error);
    EXPECT_EQ(s.action_map.actions.at("jump"), jump) << c.error;
    // Six is the number of default actions, the ones listed in the messages.
    EXPECT_EQ(s.action_map.actions.size(), 6u) << "no action is made";
  }

  // Spaces around a name are dropped and letters lower-cased before the binding is stored, as the
  // next check shows.
  ASSERT_TRUE(input_api::bind(s, "jump", Seq{str(" Space "), str("  pad:South")}));
  EXPECT_EQ(input_api::bindings(s, "jump"), (Names{"space", "pad:south"}));
  EXPECT_EQ(input_api::bindings(s, "cancel"), (Names{"escape", "pad:east"}));
  EXPECT_EQ(input_api::bindings(s, "Cancel").error().message,
            "no action \"Cancel\"; actions: cancel, confirm, interact, jump, pause, sprint");

  // The binding is the input state's own map: the engine's queries see it.
  ASSERT_TRUE(input_api::bind(s, "interact", Seq{str("mouse:right")}));
  // The button goes down after the bind, and the new binding alone makes the action held.
  s.mouse_button_event({engine::kMouseRight, 0}, true);
  EXPECT_EQ(s.action_held("interact"), true);
  EXPECT_EQ(input_api::action(s, "interact"), true);
}

TEST(InputGlobals, DeviceReaders) {
  engine::InputState s;
  EXPECT_EQ(input_api::last_device(s), "keyboard") << "before any input";
  EXPECT_FALSE(input_api::gamepad(s));
  s.key_event(key("w"), true);
  s.mouse_button_event({engine::kMouseLeft, 0}, true);
  s.mouse_delta = {3.5f, -2};
  s.scroll = -1;
  // Key names ignore case and surrounding white space, tabs included.
  for (const char* name : {"w", "W", "  w\t"}) {
    EXPECT_TRUE(input_api::key(s, name)) << name;
    EXPECT_TRUE(input_api::key_pressed(s, name)) << name;
  }
  // An unknown key name answers false, unlike an unknown action, which is an error. Key names do
  // not cover mouse buttons either.
  for (const char* name : {"", "nokey", "mouse:left"}) EXPECT_FALSE(input_api::key(s, name)) << name;
  EXPECT_FALSE(input_api::key(s, "s"));
  EXPECT_TRUE(input_api::mouse(s, "left"));
  EXPECT_TRUE(input_api::mouse(s, " Left "));
  EXPECT_TRUE(input_api::mouse_pressed(s, "left"));
  EXPECT_FALSE(input_api::mouse(s, "mouse:left")) << "mouse names carry no prefix";
  EXPECT_FALSE(input_api::mouse(s, "right"));
  EXPECT_FALSE(input_api::mouse(s, "x1"));
  // Motion is two-dimensional; the third component is filled with 0.
  EXPECT_EQ(input_api::mouse_motion(s), (engine::Vec3{3.5f, -2, 0}));
  EXPECT_EQ(input_api::scroll(s), -1.0f);

  // The end of a tick clears presses, motion and scroll but leaves held keys held.
  s.end_tick();
  EXPECT_TRUE(input_api::key(s, "w"));
  EXPECT_FALSE(input_api::key_pressed(s, "w")) << "pressed lasts one tick";
  EXPECT_FALSE(input_api::mouse_pressed(s, "left"));
  EXPECT_EQ(input_api::mouse_motion(s), (engine::Vec3{0, 0, 0}));
  EXPECT_EQ(input_api::scroll(s), 0.0f);

  s.set_gamepad_connected(true);
  s.gamepad_button_event(0, true);
  EXPECT_TRUE(input_api::gamepad(s));
  EXPECT_EQ(input_api::last_device(s), "gamepad");
  // The device reported follows the latest event, so one key press takes it back from a pad that
  // is still connected.
  s.key_event(key("e"), true);
  EXPECT_EQ(input_api::last_device(s), "keyboard");
}

// Registers three screens with empty definitions, since these tests depend on their names alone.
struct ScreenGlobals : ::testing::Test {
  engine::UiState ui;
  void SetUp() override {
    for (const char* name : {"menu", "hud", "map"}) ui.screens[name] = std::make_shared<engine::ScreenDef>();
  }
  // The whole value tree as text, so one string comparison shows whether anything in it changed.
  std::string tree() const { return json::to_text(ui.values); }
};

TEST_F(ScreenGlobals, OpenCloseToggleAndIsOpen) {
  ASSERT_TRUE(ui_api::open(ui, "hud"));
  ASSERT_TRUE(ui_api::open(ui, "menu"));
  // Opening a screen that is already open keeps its place: hud stays before menu.
  ASSERT_TRUE(ui_api::open(ui, "hud"));
  EXPECT_EQ(ui.open, (Names{"hud", "menu"})) << "opened twice, listed once";
  ui_api::close(ui, "hud");
  // After a close, the screen is added at the end, so the order becomes menu, hud.
  ASSERT_TRUE(ui_api::open(ui, "hud"));
  EXPECT_EQ(ui.open, (Names{"menu", "hud"}));

  // The scripts' own words: name unquoted, the known screens listed.
  EXPECT_EQ(ui_api::open(ui, "Shop").error().message, "ui_open: no screen Shop; screens: hud, map, menu");
  EXPECT_EQ(ui_api::toggle(ui, "shop").error().message, "ui_toggle: no screen shop; screens: hud, map, menu");
  EXPECT_EQ(ui.open, (Names{"menu", "hud"})) << "a refused name opens nothing";
  engine::UiState bare;
  EXPECT_EQ(ui_api::open(bare, "x").error().message, "ui_open: no screen x; there are no screens");

  // Toggle answers with the new state: true once opened, false once closed.
  EXPECT_EQ(ui_api::toggle(ui, "map"), true);
  EXPECT_TRUE(ui_api::is_open(ui, "map"));
  EXPECT_EQ(ui_api::toggle(ui, "map"), false);
  EXPECT_FALSE(ui_api::is_open(ui, "map"));
  EXPECT_FALSE(ui_api::is_open(ui, "nope"));
  ui_api::close(ui, "nope");  // never an error

  // An open screen whose file has gone still toggles closed.
  ui.screens.erase("menu");
  // Works because a screen in the open list can be closed without being known; an unknown screen
  // that is not open is refused, as with shop above.
  EXPECT_EQ(ui_api::toggle(ui, "menu"), false);
  EXPECT_EQ(ui.open, (Names{"hud"}));
}

TEST_F(ScreenGlobals, SetAndGet) {
  // A dotted key makes the objects on its way, so player need not exist first.
  ASSERT_TRUE(ui_api::set(ui, "player.hp", 5));
  EXPECT_EQ(tree(), R"({"player":{"hp":5}})");
  ASSERT_NE(ui_api::get(ui, "player"), nullptr);
  EXPECT_EQ(json::to_text(*ui_api::get(ui, "player")), R"({"hp":5})");
  // A path that leads through a number finds nothing and gives a null pointer, not an error.
  EXPECT_EQ(ui_api::get(ui, "player.hp.x"), nullptr);
  EXPECT_EQ(ui_api::get(ui, "nobody"), nullptr);

  ASSERT_TRUE(ui_api::set(ui, "a", 1));
  // The number 1 stored at a is in the way of a.b, and is replaced by an object.
  ASSERT_TRUE(ui_api::set(ui, "a.b", 2));
  EXPECT_EQ(json::to_text(*ui_api::get(ui, "a")), R"({"b":2})");

  ASSERT_TRUE(ui_api::set(ui, "list", json::Value::array({json::Value(1), json::Value(2)})));
  ASSERT_TRUE(ui_api::set(ui, "list.1", "x"));
  // Array positions count from 0 and a plus sign is accepted, so +1 overwrites the "x" just
  // written at position 1.
  ASSERT_TRUE(ui_api::set(ui, "list.+1", "y"));
  EXPECT_EQ(json::to_text(*ui_api::get(ui, "list")), R"([1,"y"])");
  const std::string before = tree();
  // Index 2 of a two-item list is refused: setting replaces items but does not append. An empty
  // name is refused wherever it stands, including the wholly empty key.
  const struct {
    const char* key;
    const char* error;
  } refused[] = {
      {"list.2", "ui_set: bad key list.2: index 2 is past the end (2 items)"},
      {"list.x", "ui_set: bad key list.x: an array needs a number here"},
      {"list.-1", "ui_set: bad key list.-1: an array needs a number here"},
      {"a..b", "ui_set: bad key a..b: empty name between dots"},
      {".a", "ui_set: bad key .a: empty name between dots"},
      {"a.", "ui_set: bad key a.: empty name between dots"},
      {"", "ui_set: bad key : empty name between dots"},
  };
  for (const auto& c : refused) {
    Status s = ui_api::set(ui, c.key, 9);
    ASSERT_FALSE(s) << c.key;
    EXPECT_EQ(s.error().message, c.error);
    EXPECT_EQ(tree(), before) << c.key << ": the tree is unchanged";
  }

  // A missing value comes as null, which reads back as nothing set.
  ASSERT_TRUE(ui_api::set(ui, "player.hp", json::Value()));
  // A stored null is still an entry: get returns a pointer to it, where an unset key returns
  // nullptr.
  ASSERT_NE(ui_api::get(ui, "player.hp"), nullptr);
  EXPECT_TRUE(ui_api::get(ui, "player.hp")->is_null());
}

TEST_F(ScreenGlobals, SetRefusesKeysThatWouldNestPastTheLimit) {
  std::string deep = "k";
  // Starts from one name and adds kUiTreeDepth more, so the key is exactly one name too long. With
  // a limit of 3 it would be k.k.k.k.
  for (int i = 1; i < engine::kUiTreeDepth + 1; ++i) deep += ".k";
  Status s = ui_api::set(ui, deep, 1);
  ASSERT_FALSE(s);
  EXPECT_TRUE(s.error().message.starts_with("ui_set: bad key k.k.k")) << s.error().message;
  // The refusal comes before anything is built, so no half-made chain of objects remains.
  EXPECT_EQ(tree(), "{}");
}

TEST_F(ScreenGlobals, EventsAreReadNotEmptied) {
  EXPECT_TRUE(ui_api::events(ui).empty());
  ui.events.push_back({"menu", "play", std::nullopt});
  // The third field is optional: this event carries 2, the one before it nothing.
  ui.events.push_back({"menu", "buy", 2});
  // Reading twice shows that events() leaves the list as it was, so several readers can see the
  // same events.
  for (int read = 0; read < 2; ++read) {
    const auto events = ui_api::events(ui);
    ASSERT_EQ(events.size(), 2u) << "read " << read;
    EXPECT_EQ(events[0], (engine::UiEvent{"menu", "play", std::nullopt}));
    EXPECT_EQ(events[1], (engine::UiEvent{"menu", "buy", 2}));
  }
}

}  // namespace
}  // namespace hv::play
