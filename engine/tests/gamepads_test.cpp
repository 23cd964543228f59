// Gamepads through SDL itself: virtual joysticks that SDL maps as game
// controllers are plugged in, pressed and pulled out.

#include "engine/input/gamepads.h"

#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <vector>

namespace hv::engine {
namespace {

using PadMessages = std::vector<PadMessage>;

// Runs the gamepad polling against SDL itself: virtual joysticks are attached and driven, and the
// messages of a poll are compared as a whole list. Small helpers build the expected messages,
// VirtualPad owns one attached joystick, and the fixture owns the polled state together with the
// pads. A test changes a pad first and polls afterwards, since messages come out of a poll and
// nowhere else. The gamepad state is set up before a pad is attached and outlives the pads.
PadMessage button(uint8_t code, bool down) { return {PadMessage::Button, code, down, 0}; }
PadMessage axis(uint8_t index, float value) { return {PadMessage::Axis, index, false, value}; }
// A connection message carries its state in the code field, as 1 or 0; its down flag stays false.
PadMessage connected(bool on) { return {PadMessage::Connection, static_cast<uint8_t>(on), false, 0}; }

// Attaches a joystick when built and detaches it when destroyed. It owns an open SDL handle, so a
// copy would close the same handle twice; the fixture therefore holds pads by pointer.
class VirtualPad {
 public:
  VirtualPad() {
    SDL_VirtualJoystickDesc desc{};
    desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
    desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
    // Axes and buttons follow the numbering of SDL's controller enums, which lets press and
    // set_axis pass an enum value straight in as a joystick index.
    desc.naxes = SDL_CONTROLLER_AXIS_MAX;
    desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
    desc.name = "Virtual pad";
    const int index = SDL_JoystickAttachVirtualEx(&desc);
    EXPECT_GE(index, 0) << SDL_GetError();
    joystick_ = SDL_JoystickOpen(index);
    // The device index can shift when other joysticks come or go. The instance ID stays with this
    // one, so it is what gets kept.
    id = SDL_JoystickInstanceID(joystick_);
    // A trigger's axis at rest is at the bottom of its range.
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
    set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  }
  ~VirtualPad() { unplug(); }

  // SDL turns the new state into events at its next joystick update, so a press shows up in the
  // poll that follows it.
  void press(SDL_GameControllerButton b, bool down = true) { SDL_JoystickSetVirtualButton(joystick_, b, down); }
  void set_axis(SDL_GameControllerAxis a, int16_t value) { SDL_JoystickSetVirtualAxis(joystick_, a, value); }
  // Closes the handle, then looks the device up by instance ID, because detaching takes a current
  // index. The cleared pointer makes a second call do nothing, so a test may unplug a pad before
  // the destructor does.
  void unplug() {
    if (!joystick_) return;
    SDL_JoystickClose(joystick_);
    joystick_ = nullptr;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
      if (SDL_JoystickGetDeviceInstanceID(i) == id) SDL_JoystickDetachVirtual(i);
  }

  // Keeps its value after unplug, for the lookup there and for comparison with active_pad.
  int32_t id = -1;

 private:
  SDL_Joystick* joystick_ = nullptr;
};

class GamepadsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pads_.emplace(init_gamepads());
    ASSERT_TRUE(pads_->context) << SDL_GetError();
  }
  // Destroying a pad calls into SDL, so the pads go first, while the gamepad state still holds its
  // context.
  void TearDown() override {
    plugged_.clear();
    pads_.reset();
  }
  // Each pad has its own allocation, so a reference from an earlier call stays valid when the
  // vector grows.
  VirtualPad& plug() { return *plugged_.emplace_back(std::make_unique<VirtualPad>()); }
  PadMessages poll(bool focused = true) { return poll_gamepads(*pads_, focused); }
  // Only the connection messages of a poll.
  PadMessages connections(bool focused = true) {
    // Used after the active pad is pulled out, where the tests make no claim about other messages
    // in the same poll.
    PadMessages all = poll(focused), kept;
    for (const PadMessage& m : all)
      if (m.sub == PadMessage::Connection) kept.push_back(m);
    return kept;
  }

  // Empty until SetUp, which lets TearDown end it at a chosen moment, after the pads.
  std::optional<Gamepads> pads_;
  std::vector<std::unique_ptr<VirtualPad>> plugged_;
};

TEST_F(GamepadsTest, TheFirstPadAtStartDrivesTheGameAlone) {
  VirtualPad& first = plug();
  VirtualPad& second = plug();
  // Two pads are present, yet the first poll gives a single connection message.
  EXPECT_EQ(poll(), PadMessages{connected(true)});
  EXPECT_EQ(pads_->active_pad, first.id);
  EXPECT_TRUE(pads_->first_poll_done);
  second.press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(poll(), PadMessages{}) << "the second pad changes nothing";
  first.press(SDL_CONTROLLER_BUTTON_A);
  EXPECT_EQ(poll(), PadMessages{button(0, true)});
  first.press(SDL_CONTROLLER_BUTTON_A, false);
  EXPECT_EQ(poll(), PadMessages{button(0, false)});
}

TEST_F(GamepadsTest, ButtonsAndAxesByTheTable) {
  VirtualPad& pad = plug();
  // Takes the connection message out of the way, so the polls below hold nothing but the change
  // under test.
  poll();
  const struct {
    SDL_GameControllerButton sdl;
    int code;  // -1: nothing
  } buttons[] = {
      {SDL_CONTROLLER_BUTTON_A, 0},           {SDL_CONTROLLER_BUTTON_B, 1},
      {SDL_CONTROLLER_BUTTON_X, 2},           {SDL_CONTROLLER_BUTTON_Y, 3},
      {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, 4}, {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, 5},
      {SDL_CONTROLLER_BUTTON_START, 8},       {SDL_CONTROLLER_BUTTON_BACK, 9},
      {SDL_CONTROLLER_BUTTON_LEFTSTICK, 10},  {SDL_CONTROLLER_BUTTON_RIGHTSTICK, 11},
      {SDL_CONTROLLER_BUTTON_DPAD_UP, 12},    {SDL_CONTROLLER_BUTTON_DPAD_DOWN, 13},
      {SDL_CONTROLLER_BUTTON_DPAD_LEFT, 14},  {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, 15},
      {SDL_CONTROLLER_BUTTON_GUIDE, -1},      {SDL_CONTROLLER_BUTTON_MISC1, -1},
      {SDL_CONTROLLER_BUTTON_PADDLE1, -1},    {SDL_CONTROLLER_BUTTON_PADDLE4, -1},
  };
  // Press and release are polled apart, so each must give its own message. For a code of -1 both
  // polls must come back empty.
  for (const auto& b : buttons) {
    SCOPED_TRACE(b.sdl);
    pad.press(b.sdl);
    EXPECT_EQ(poll(), b.code < 0 ? PadMessages{} : PadMessages{button(static_cast<uint8_t>(b.code), true)});
    pad.press(b.sdl, false);
    EXPECT_EQ(poll(), b.code < 0 ? PadMessages{} : PadMessages{button(static_cast<uint8_t>(b.code), false)});
  }
  // Row order matters: SDL reports an axis only when its value changes. The left trigger rests at
  // -32768, so its row for 32767 has to come before the one that returns to -32768.
  const struct {
    SDL_GameControllerAxis sdl;
    int16_t raw;
    PadMessage message;
  } axes[] = {
      {SDL_CONTROLLER_AXIS_LEFTX, 32767, axis(0, 1)},
      {SDL_CONTROLLER_AXIS_LEFTX, -32768, axis(0, -1)},
      // Pushed up (away from the player) is positive.
      {SDL_CONTROLLER_AXIS_LEFTY, -32768, axis(1, 1)},
      {SDL_CONTROLLER_AXIS_LEFTY, 32767, axis(1, -1)},
      {SDL_CONTROLLER_AXIS_RIGHTX, 32767, axis(2, 1)},
      {SDL_CONTROLLER_AXIS_RIGHTY, 32767, axis(3, -1)},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, 32767, axis(4, 1)},
      {SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768, axis(4, 0)},
      {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, 32767, axis(5, 1)},
  };
  // Both ends of a stick come out as exactly 1 and -1, although the raw range reaches one step
  // further below zero. A trigger's whole range maps to 0 to 1 instead.
  for (const auto& a : axes) {
    SCOPED_TRACE(a.sdl);
    pad.set_axis(a.sdl, a.raw);
    EXPECT_EQ(poll(), PadMessages{a.message});
  }
  // A trigger is an axis only: buttons 6 and 7 come from its value in the
  // input state, once.
  pad.set_axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
  const PadMessages released = poll();
  ASSERT_EQ(released.size(), 1u);
  EXPECT_EQ(released[0].sub, PadMessage::Axis);
}

TEST_F(GamepadsTest, UnpluggingMovesToTheNextPadThenToNone) {
  VirtualPad& first = plug();
  VirtualPad& second = plug();
  // Makes the first pad the active one, so that pulling it out forces a change.
  poll();
  first.unplug();
  EXPECT_EQ(connections(), PadMessages{connected(true)}) << "the second takes over; the game stays connected";
  EXPECT_EQ(pads_->active_pad, second.id);
  second.press(SDL_CONTROLLER_BUTTON_Y);
  EXPECT_EQ(poll(), PadMessages{button(3, true)});
  second.press(SDL_CONTROLLER_BUTTON_Y, false);
  // Drains the release, so the pad is idle when it is pulled out.
  poll();
  second.unplug();
  EXPECT_EQ(connections(), PadMessages{connected(false)});
  EXPECT_FALSE(pads_->active_pad);
  VirtualPad& third = plug();
  EXPECT_EQ(poll(), PadMessages{connected(true)}) << "a pad plugged in while none is active takes over";
  EXPECT_EQ(pads_->active_pad, third.id);
}

TEST_F(GamepadsTest, UnpluggingAnotherPadSaysNothing) {
  plug();
  VirtualPad& other = plug();
  poll();
  other.unplug();
  // Compares the full poll, not just the connections, so a message of any other kind would fail
  // too.
  EXPECT_EQ(poll(), PadMessages{});
}

TEST_F(GamepadsTest, InTheBackgroundOnlyConnectionsPass) {
  EXPECT_EQ(poll(false), PadMessages{}) << "no pad at the first poll";
  VirtualPad& pad = plug();
  EXPECT_EQ(poll(false), PadMessages{connected(true)});
  pad.press(SDL_CONTROLLER_BUTTON_A);
  pad.set_axis(SDL_CONTROLLER_AXIS_LEFTX, 32767);
  EXPECT_EQ(poll(false), PadMessages{});
  pad.press(SDL_CONTROLLER_BUTTON_A, false);
  // Input from the background is dropped, not saved up: the earlier press and the stick still held
  // at full right do not appear, just the release made since.
  EXPECT_EQ(poll(true), PadMessages{button(0, false)}) << "focus back: events pass again";
}

}  // namespace
}  // namespace hv::engine
