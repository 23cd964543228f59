// The input state: button events on their three sets, gamepad axes and
// triggers, focus and disconnection, the end of a tick and tap releases.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "engine/input/input_state.h"

namespace hv::engine {
namespace {

// Drives an InputState with key, mouse, pad and axis events and checks which of the held, pressed
// and released sets each input is in. A press enters held and pressed, a release moves the input
// from held to released, and end_tick empties pressed and released but keeps held. Triggers are
// axes that also act as pad buttons, so one axis event can change both. Taps add a queue of
// releases that apply_deferred_releases must work off after end_tick, not before it.
KeyCode key(const char* name) { return *key_code_from_name(name); }

// Membership of one input in the three sets, compared as a whole so that a check on one set cannot
// hide a change in another.
struct Sets {
  bool held, pressed, released;
  bool operator==(const Sets&) const = default;
};
// Keys sit in bitsets indexed by the code, while pad and mouse codes sit in containers searched by
// value; these helpers give all three the same form.
Sets key_sets(const InputState& s, KeyCode k) { return {s.keys_held.test(k), s.keys_pressed.test(k), s.keys_released.test(k)}; }
Sets pad_sets(const InputState& s, PadCode p) {
  return {s.pad_held.contains(p), s.pad_pressed.contains(p), s.pad_released.contains(p)};
}
Sets mouse_sets(const InputState& s, MouseCode m) {
  return {s.mouse_held.contains(m), s.mouse_pressed.contains(m), s.mouse_released.contains(m)};
}

// Each case is a sentence, a step that acts on a fresh state and a step that checks it. The
// lambdas refer to `space` in this function and are run before it returns.
TEST(InputState, EdgeCases) {
  const KeyCode space = key("space");
  struct Case {
    const char* what;
    // May hold checks of its own where a state in between matters.
    std::function<void(InputState&)> act;
    std::function<void(const InputState&)> check;
  };
  const Case cases[] = {
      {"down and up within one tick: pressed and released, not held; the action reads pressed",
       [&](InputState& s) {
         s.key_event(space, true);
         s.key_event(space, false);
       },
       [&](const InputState& s) {
         // The release does not take back the press, so a key struck and let go within one tick is
         // still noticed by code that looks once a tick.
         EXPECT_EQ(key_sets(s, space), (Sets{false, true, true}));
         EXPECT_EQ(s.action_pressed("jump"), true);
         EXPECT_EQ(s.action_held("jump"), false);
       }},
      {"a repeated down does not press again",
       [&](InputState& s) {
         s.key_event(space, true);
         // Clears the first press, so that a press found later could only come from the repeated
         // down.
         s.end_tick();
         s.key_event(space, true);
       },
       [&](const InputState& s) { EXPECT_EQ(key_sets(s, space), (Sets{true, false, false})); }},
      {"an up for a key not held changes nothing",
       [&](InputState& s) { s.key_event(space, false); },
       [&](const InputState& s) { EXPECT_EQ(key_sets(s, space), (Sets{false, false, false})); }},
      {"an up for a mouse button or pad button not held records no release",
       [&](InputState& s) {
         s.mouse_button_event({kMouseOther, 3}, false);
         s.gamepad_button_event(2, false);
       },
       [&](const InputState& s) {
         EXPECT_TRUE(s.mouse_released.empty());
         EXPECT_TRUE(s.pad_released.empty());
       }},
      {"a key without a name still enters the sets",
       [&](InputState& s) { s.key_event(keys::kAltRight, true); },
       [&](const InputState& s) { EXPECT_EQ(key_sets(s, keys::kAltRight), (Sets{true, true, false})); }},
      {"trigger at exactly 0.5 does not press its button",
       [&](InputState& s) { s.gamepad_axis_event(5, 0.5f); },
       [&](const InputState& s) { EXPECT_EQ(pad_sets(s, kPadRightTrigger), (Sets{false, false, false})); }},
      {"trigger at 0.51 presses it",
       [&](InputState& s) { s.gamepad_axis_event(4, 0.51f); },
       [&](const InputState& s) {
         // Axis 4 is the left trigger: one axis event puts its button in held and pressed and also
         // makes the gamepad the last device.
         EXPECT_EQ(pad_sets(s, kPadLeftTrigger), (Sets{true, true, false}));
         EXPECT_TRUE(s.last_device_gamepad);
       }},
      {"a held trigger stays held above 0.5 and falling back to 0.5 releases it",
       [&](InputState& s) {
         // The same limit of 0.5 works both ways: 0.9 presses, 0.6 is still above it and makes no
         // new press, and exactly 0.5 is no longer above it and releases.
         s.gamepad_axis_event(5, 0.9f);
         s.end_tick();
         s.gamepad_axis_event(5, 0.6f);
         EXPECT_EQ(pad_sets(s, kPadRightTrigger), (Sets{true, false, false}));
         s.gamepad_axis_event(5, 0.5f);
       },
       [&](const InputState& s) { EXPECT_EQ(pad_sets(s, kPadRightTrigger), (Sets{false, false, true})); }},
      {"axis values are clamped and a value that is not finite is 0",
       [&](InputState& s) {
         s.gamepad_axis_event(0, 2);
         s.gamepad_axis_event(1, -3);
         s.gamepad_axis_event(2, std::nanf(""));
         // Infinity becomes 0 and is not clamped to 1: the test for a finite value must come
         // before the clamp.
         s.gamepad_axis_event(3, std::numeric_limits<float>::infinity());
       },
       [&](const InputState& s) { EXPECT_EQ(s.pad_axes, (std::array<float, 6>{1, -1, 0, 0, 0, 0})); }},
      {"within the deadzone the last device stays the keyboard",
       [&](InputState& s) { s.gamepad_axis_event(0, 0.1f); },
       [&](const InputState& s) { EXPECT_FALSE(s.last_device_gamepad); }},
      {"past the deadzone the gamepad is the last device",
       [&](InputState& s) { s.gamepad_axis_event(0, -0.2f); },
       [&](const InputState& s) { EXPECT_TRUE(s.last_device_gamepad); }},
      {"the deadzone is the map's: 0.3 holds 0.2 inside",
       [&](InputState& s) {
         // 0.2 is past the default deadzone of 0.15, so the result shows that the map's current
         // value is used.
         s.action_map.deadzone = 0.3f;
         s.gamepad_axis_event(0, 0.2f);
       },
       [&](const InputState& s) { EXPECT_FALSE(s.last_device_gamepad); }},
      {"a key or a mouse press makes the keyboard the last device again; a release does not",
       [&](InputState& s) {
         // The device goes to the gamepad, back to the keyboard with the mouse press, and to the
         // gamepad again with pad button 1. The two releases that follow must leave it there.
         s.gamepad_button_event(0, true);
         s.mouse_button_event({kMouseLeft, 0}, true);
         EXPECT_FALSE(s.last_device_gamepad);
         s.gamepad_button_event(1, true);
         s.mouse_button_event({kMouseLeft, 0}, false);
         s.key_event(space, false);
       },
       [&](const InputState& s) { EXPECT_TRUE(s.last_device_gamepad); }},
      {"mouse buttons past the top share the last code",
       [&](InputState& s) {
         // 5 + 65530 is exactly 65535 and 5 + 70000 is cut to it, so two different buttons end up
         // as one entry.
         s.mouse_button_event({kMouseOther, 65530}, true);
         s.mouse_button_event({kMouseOther, 70000}, true);
       },
       [&](const InputState& s) {
         EXPECT_EQ(mouse_sets(s, 65535), (Sets{true, true, false}));
         EXPECT_EQ(s.mouse_held.size(), 1u);
       }},
      {"losing focus lets go of everything without a release",
       [&](InputState& s) {
         s.key_event(space, true);
         s.mouse_button_event({kMouseRight, 0}, true);
         s.gamepad_axis_event(4, 1);
         // Empties the held sets and the axes. A later up event then finds nothing held and
         // records no release.
         s.clear_held();
       },
       [&](const InputState& s) {
         // The press made earlier in the tick stays visible until end_tick, even though the key no
         // longer counts as held.
         EXPECT_EQ(key_sets(s, space), (Sets{false, true, false}));
         EXPECT_EQ(mouse_sets(s, kMouseRight), (Sets{false, true, false}));
         EXPECT_EQ(pad_sets(s, kPadLeftTrigger), (Sets{false, true, false}));
         EXPECT_EQ(s.pad_axes[4], 0.0f);
       }},
      {"disconnecting while a trigger is held empties the pad without a release",
       [&](InputState& s) {
         s.set_gamepad_connected(true);
         s.gamepad_axis_event(5, 1);
         s.key_event(space, true);
         // The key pressed just before shows that the clearing is limited to the pad.
         s.set_gamepad_connected(false);
       },
       [&](const InputState& s) {
         EXPECT_FALSE(s.gamepad_connected);
         EXPECT_TRUE(s.pad_held.empty());
         EXPECT_TRUE(s.pad_released.empty());
         EXPECT_EQ(s.pad_axes[5], 0.0f);
         EXPECT_TRUE(s.pad_pressed.contains(kPadRightTrigger)) << "pressed sets wait for the end of the tick";
         EXPECT_TRUE(s.keys_held.test(space)) << "keys are not the pad's";
       }},
      {"the end of a tick keeps what is held, the axes, the cursor and the flags",
       [&](InputState& s) {
         s.key_event(space, true);
         s.gamepad_axis_event(0, 0.7f);
         // Movement and scroll are amounts for one tick, so end_tick sets them back to zero; kept,
         // they would be applied again in the next tick. The cursor and the axes are positions and
         // stay.
         s.mouse_delta = {3, 4};
         s.look_delta = {1, 2};
         s.scroll = 2;
         s.cursor = Vec2{0.5f, -0.5f};
         s.view_aspect = 1.5f;
         s.end_tick();
       },
       [&](const InputState& s) {
         EXPECT_EQ(key_sets(s, space), (Sets{true, false, false}));
         EXPECT_TRUE(s.pad_pressed.empty());
         EXPECT_EQ(s.mouse_delta, Vec2{});
         EXPECT_EQ(s.look_delta, Vec2{});
         EXPECT_EQ(s.scroll, 0.0f);
         EXPECT_EQ(s.pad_axes[0], 0.7f);
         EXPECT_EQ(s.cursor, (Vec2{0.5f, -0.5f}));
         EXPECT_EQ(s.view_aspect, 1.5f);
         // The axis moved after the key was pressed, so the gamepad was the last device, and
         // end_tick keeps that.
         EXPECT_TRUE(s.last_device_gamepad);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new state for each case, so no case depends on the ones before it.
    InputState s;
    c.act(s);
    c.check(s);
  }
}

// Follows a key, a mouse button and a pad button through three ticks: held and pressed, then
// released, then in none of the sets.
TEST(InputState, ATapIsSeenPressedThenReleasedThenGone) {
  InputState s;
  std::vector<KeyCode> keys;
  std::vector<MouseButton> mouse;
  std::vector<PadCode> pad;
  const KeyCode space = key("space");
  // What a tap command does: press now by the usual rule, queue the release.
  const auto tap = [&] {
    s.key_event(space, true);
    keys.push_back(space);
    s.mouse_button_event({kMouseOther, 9}, true);
    // The queue holds the button as the event gave it, not its code, so the release goes through
    // the same conversion as the press.
    mouse.push_back({kMouseOther, 9});
    s.gamepad_button_event(3, true);
    pad.push_back(3);
  };
  // end_tick must come first. It clears the press of the old tick, and the releases applied after
  // it belong to the new one; in the other order they would be cleared at once.
  const auto end_of_tick = [&] {
    s.end_tick();
    apply_deferred_releases(s, keys, mouse, pad);
  };
  tap();
  EXPECT_EQ(key_sets(s, space), (Sets{true, true, false})) << "the tick that tapped";
  // Button 9 past the named ones has code 5 + 9 = 14.
  EXPECT_EQ(mouse_sets(s, 14), (Sets{true, true, false}));
  EXPECT_EQ(pad_sets(s, 3), (Sets{true, true, false}));
  EXPECT_EQ(s.action_pressed("jump"), true);
  end_of_tick();
  // The queues are emptied as they are applied; an entry left over would let go of a later press
  // at the next tick change.
  EXPECT_TRUE(keys.empty() && mouse.empty() && pad.empty());
  EXPECT_EQ(key_sets(s, space), (Sets{false, false, true})) << "the next tick";
  EXPECT_EQ(mouse_sets(s, 14), (Sets{false, false, true}));
  EXPECT_EQ(pad_sets(s, 3), (Sets{false, false, true}));
  EXPECT_EQ(s.action_released("jump"), true);
  EXPECT_TRUE(s.last_device_gamepad) << "queued releases leave the last device alone";
  // Nothing is queued this time, so end_tick just clears the released sets.
  end_of_tick();
  EXPECT_EQ(key_sets(s, space), (Sets{false, false, false})) << "the tick after";
  EXPECT_EQ(mouse_sets(s, 14), (Sets{false, false, false}));
  EXPECT_EQ(pad_sets(s, 3), (Sets{false, false, false}));
}

// The default action map is in place from the start, so actions such as "jump" work without an
// input file being read.
TEST(InputState, AFreshStateHasTheDefaultMapAndNothingElse) {
  const InputState s;
  EXPECT_TRUE(s.keys_held.none() && s.mouse_held.empty() && s.pad_held.empty());
  EXPECT_EQ(s.pad_axes, (std::array<float, 6>{}));
  EXPECT_EQ(s.action_map.actions, default_input_map().actions);
  EXPECT_EQ(s.action_map.axes, default_input_map().axes);
  // No cursor position is known yet, which is different from a cursor at 0, 0.
  EXPECT_FALSE(s.cursor);
  EXPECT_FALSE(s.gamepad_connected || s.last_device_gamepad);
  EXPECT_EQ(s.view_aspect, 0.0f);
}

}  // namespace
}  // namespace hv::engine
