// The window's input handed to the toolkit a frame at a time: nothing that
// came and went between two frames is lost, a press lands where it was made,
// order survives, and double clicks and key repeats follow the events' clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "ui/input/input_queue.h"
#include "ui/input/pointer_path.h"
#include "ui/input/sdl_input.h"
#include "ui/kit/kit.h"
#include "ui/tests/headless_pass.h"
#include "ui/widgets/value_fields.h"

namespace hv::ui {
namespace {

// SDL's scancodes, the toolkit's key indices.
constexpr int kZ = 29, kB = 5, kO = 18, kV = 25, kReturn = 40, kBackspace = 42, kLCtrl = 224, kLShift = 225;

InputEvent key(int code, bool down, double t, uint8_t mods = 0, bool command = false) {
  InputEvent e;
  e.kind = InputKind::Key;
  e.key = code;
  e.down = down;
  e.time = t;
  e.mods = mods;
  e.command = command;
  e.types = !command && code != kLCtrl && code != kBackspace && code != kReturn;
  return e;
}

InputEvent button(float x, float y, bool down, double t) {
  InputEvent e;
  e.kind = InputKind::Button;
  e.x = x;
  e.y = y;
  e.down = down;
  e.time = t;
  return e;
}

InputEvent moved(float x, float y, double t) {
  InputEvent e;
  e.kind = InputKind::PointerMoved;
  e.x = x;
  e.y = y;
  e.time = t;
  return e;
}

InputEvent text(std::string s, double t) {
  InputEvent e;
  e.kind = InputKind::Text;
  e.text = std::move(s);
  e.time = t;
  return e;
}

// One frame of the toolkit as the window runs it: the queue's share, the
// new frame, the clock's fix-up, a probe of what the frame sees.
struct Frames {
  test::HeadlessUi ui;
  InputQueue queue;
  double now = 10;

  template <class Probe>
  std::vector<InputEvent> frame(double dt, Probe&& probe) {
    now += dt;
    ImGui::GetIO().DeltaTime = float(dt);
    std::vector<InputEvent> taken = queue.take_frame();
    ImGui::NewFrame();
    queue.after_new_frame(now);
    repeat_keys_in_text_edit();
    probe();
    forget_typing_of_fields_let_go();
    ImGui::Render();
    return taken;
  }
  std::vector<InputEvent> frame(double dt = 0.25) {
    return frame(dt, [] {});
  }
  // Frames of 250 ms with typing as a window's: wanted while the toolkit
  // says a field takes it, and the keys that field counts.
  template <class Probe>
  void typing_frames(int n, Probe&& probe) {
    for (int i = 0; i < n; ++i) {
      queue.set_typing(ImGui::GetCurrentContext()->WantTextInputNextFrame == 1);
      queue.set_counted_keys(text_edit_counted_keys());
      frame(0.25, probe);
    }
  }
};

// The middle of the last item drawn.
ImVec2 item_middle() {
  return {(ImGui::GetItemRectMin().x + ImGui::GetItemRectMax().x) / 2,
          (ImGui::GetItemRectMin().y + ImGui::GetItemRectMax().y) / 2};
}

// A window of 400 × 200 at the top left, holding what `body` draws.
template <class Body>
void in_window(const char* name, Body&& body) {
  ImGui::SetNextWindowPos({0, 0});
  ImGui::SetNextWindowSize({400, 200});
  ImGui::Begin(name);
  body();
  ImGui::End();
}

// Draws a window holding one text field that edits `name`; `at` is the
// field's middle.
template <std::size_t N>
auto name_field(char (&name)[N], ImVec2& at) {
  return [&name, &at] {
    in_window("field", [&] {
      ImGui::InputText("name", name, N);
      at = item_middle();
    });
  };
}

// A drag drawn as an L between two slow frames: the frame that takes its
// moves gives each point the pointer passed through, in order, in the
// toolkit's whole points, ending where the toolkit finds the pointer; the
// press's frame has the moves before it and the press, and the release's
// frame the release alone.
TEST(InputQueue, AFramesPointerPathIsEveryPointItPassedThrough) {
  using Path = std::vector<std::array<float, 2>>;
  Frames f;
  f.queue.push(moved(99.6f, 200.2f, 10.01));
  f.queue.push(button(100, 200, true, 10.02));
  double t = 10.03;
  for (float x = 125; x <= 200; x += 25) f.queue.push(moved(x, 200, t += 0.005));
  f.queue.push(moved(200, 200, t += 0.005));  // an event that moved it no farther
  for (float y = 225; y <= 250; y += 25) f.queue.push(moved(200, y, t += 0.005));
  f.queue.push(button(200, 250, false, t += 0.005));

  EXPECT_EQ(pointer_path(f.frame()), (Path{{99, 200}, {100, 200}})) << "the press ends its frame";
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]);
  EXPECT_EQ(pointer_path(f.frame()),
            (Path{{125, 200}, {150, 200}, {175, 200}, {200, 200}, {200, 225}, {200, 250}}));
  EXPECT_EQ(ImGui::GetIO().MousePos.x, 200);
  EXPECT_EQ(ImGui::GetIO().MousePos.y, 250);
  EXPECT_TRUE(ImGui::GetIO().MouseDown[0]) << "the release waits for the frame after the moves";
  EXPECT_EQ(pointer_path(f.frame()), (Path{{200, 250}}));
  EXPECT_FALSE(ImGui::GetIO().MouseDown[0]);
  EXPECT_TRUE(pointer_path(f.frame()).empty()) << "a frame with no input";
}

TEST(InputQueue, ATapBetweenTwoFramesIsAPressThenARelease) {
  Frames f;
  f.queue.push(key(kB, true, 10.001));
  f.queue.push(key(kB, false, 10.007));
  bool pressed = false, down_after = true, released = false;
  EXPECT_EQ(f.frame(0.25, [&] { pressed = ImGui::IsKeyPressed(kB, false); }).size(), 1u);
  EXPECT_TRUE(pressed);
  f.frame(0.25, [&] {
    down_after = ImGui::IsKeyDown(kB);
    released = ImGui::IsKeyReleased(kB);
  });
  EXPECT_FALSE(down_after);
  EXPECT_TRUE(released);
  EXPECT_TRUE(f.queue.empty());
}

// A key held down types its repeats, which no field takes (W flying the
// camera, say): its release still goes in the frame it came by, so the key
// is held as long at a few frames a second as at sixty. A press after the
// text still waits, for it may act on what was typed.
TEST(InputQueue, AHeldKeysReleaseIsNotHeldBackByTheTextItsRepeatsTyped) {
  Frames f;
  f.queue.push(key(kB, true, 10.001));
  f.frame();
  for (double t : {10.7, 10.74, 10.78}) f.queue.push(text("b", t));
  f.queue.push(key(kB, false, 10.8));
  f.queue.push(key(kO, true, 10.81));
  bool down_after = true;
  EXPECT_EQ(f.frame(0.25, [&] { down_after = ImGui::IsKeyDown(kB); }).size(), 4u);
  EXPECT_FALSE(down_after) << "the release waited for the next frame";
  bool o_pressed = false;
  EXPECT_EQ(f.frame(0.25, [&] { o_pressed = ImGui::IsKeyPressed(kO, false); }).size(), 1u);
  EXPECT_TRUE(o_pressed);
}

// A burst of shortcuts made in a moment lands a frame each: the frames
// say when the person made what each took, not when it was handed on.
TEST(InputQueue, EachFrameSaysWhenItsInputWasMade) {
  Frames f;
  EXPECT_DOUBLE_EQ(f.queue.made_at(f.now), f.now) << "nothing came";
  for (double t : {10.01, 10.02, 10.03}) {
    f.queue.push(key(kZ, true, t, kModCtrl, true));
    f.queue.push(key(kZ, false, t + 0.004, kModCtrl));
  }
  f.queue.push(text("b", 10.5));
  struct Case {
    size_t taken;
    double made;
  };
  // A shortcut ends its frame: each press has its own, a release goes with
  // the press after it, and the text with the last release.
  for (const Case& c : {Case{1, 10.01}, Case{2, 10.02}, Case{2, 10.03}, Case{2, 10.5}}) {
    EXPECT_EQ(f.frame().size(), c.taken);
    EXPECT_DOUBLE_EQ(f.queue.made_at(f.now), c.made);
  }
  EXPECT_DOUBLE_EQ(f.queue.made_at(f.now), 10.5) << "the frame after the last is asked again";
  f.frame();
  EXPECT_DOUBLE_EQ(f.queue.made_at(f.now), f.now) << "nothing more came";
  // A frame that takes nothing while input waits (for a field that is to
  // take the keyboard) goes by the first waiting event.
  f.queue.push(text("c", f.now + 0.1));
  f.queue.set_typing_held(true);
  EXPECT_EQ(f.frame().size(), 0u);
  EXPECT_DOUBLE_EQ(f.queue.made_at(f.now), f.now - 0.25 + 0.1);
}

// Four quick taps of Space within one frame of 250 ms, as they come from a
// game's player. Where the keys are the world's, all of them go in that
// frame (the world keeps every press); where the toolkit may read them, or
// a widget of it has the keyboard, each tap has a frame, its release going
// with the next press.
TEST(InputQueue, TapsOfTheWorldsKeysLandWithTheFrameTheyCameBy) {
  constexpr int kSpace = 44;
  struct Case {
    const char* name;
    bool world, widget_has_keys;
    size_t frames;
  };
  for (const Case& c : {Case{"the world's keys", true, false, 1}, Case{"the toolkit's", false, false, 5},
                        Case{"the world's, with a widget holding them", true, true, 5}}) {
    SCOPED_TRACE(c.name);
    Frames f;
    f.queue.set_keys_to_world(c.world);
    for (int i = 0; i < 4; ++i) {
      const double t = 10.01 + 0.05 * i;
      f.queue.push(key(kSpace, true, t));
      f.queue.push(text(" ", t + 0.001));
      f.queue.push(key(kSpace, false, t + 0.006));
    }
    size_t frames = 0;
    for (; frames < 20 && !f.queue.empty(); ++frames) {
      ImGui::GetIO().WantCaptureKeyboard = c.widget_has_keys;
      f.frame();
    }
    EXPECT_EQ(frames, c.frames);
  }
}

// Four quick taps of a named key (an arrow, Enter, Escape, a function key)
// or of a key with Ctrl held, within one frame of 250 ms. Where the keys
// are the game's, they all go in that frame, as a letter's do: the game
// holds each for its tap, not for a frame each. The toolkit still sees the
// key pressed in that frame (a game's dialog reads Escape) and let go in
// the next. Where the toolkit or the editor may take them (a widget has the
// keyboard, or the right button flies the editor's camera, whose Escape and
// Ctrl shortcuts are the editor's), each press still ends its frame, its
// release going with the next press.
TEST(InputQueue, TapsOfTheWorldsNamedKeysAndChordsLandWithTheFrameTheyCameBy) {
  constexpr int kUp = 82, kEscape = 41, kF5 = 62, kK = 14;
  struct Case {
    const char* name;
    int key;
    uint8_t mods;
    bool world, flying, widget_has_keys;
    size_t frames;
  };
  const Case cases[] = {
      {"Up, the game's", kUp, 0, true, false, false, 1},
      {"Enter, the game's", kReturn, 0, true, false, false, 1},
      {"Escape, the game's", kEscape, 0, true, false, false, 1},
      {"F5, the game's", kF5, 0, true, false, false, 1},
      {"Ctrl+K, the game's", kK, kModCtrl, true, false, false, 1},
      {"Up, the toolkit's", kUp, 0, false, false, false, 5},
      {"Escape while the right button flies the editor's camera", kEscape, 0, true, true, false, 5},
      {"Enter, the game's, with a widget holding the keys", kReturn, 0, true, false, true, 5},
      {"Ctrl+K while the right button flies the editor's camera", kK, kModCtrl, true, true, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    f.queue.set_keys_to_world(c.world, c.flying);
    if (c.mods) f.queue.push(key(kLCtrl, true, 10.005, c.mods));
    for (int i = 0; i < 4; ++i) {
      const double t = 10.01 + 0.05 * i;
      f.queue.push(key(c.key, true, t, c.mods, true));
      f.queue.push(key(c.key, false, t + 0.01, c.mods));
    }
    if (c.mods) f.queue.push(key(kLCtrl, false, 10.25, 0));
    size_t frames = 0, presses = 0;
    std::vector<bool> seen_pressed, seen_down;
    for (; frames < 20 && !f.queue.empty(); ++frames) {
      ImGui::GetIO().WantCaptureKeyboard = c.widget_has_keys;
      for (const InputEvent& e : f.frame(0.25, [&] {
             seen_pressed.push_back(ImGui::IsKeyPressed(c.key, false));
             seen_down.push_back(ImGui::IsKeyDown(c.key));
           }))
        presses += e.kind == InputKind::Key && e.down && e.key == c.key;
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_EQ(presses, 4u) << "every press reaches the window's handling";
    ASSERT_FALSE(seen_pressed.empty());
    EXPECT_TRUE(seen_pressed[0]) << "the toolkit sees the key pressed in the frame of its first tap";
    f.frame(0.25, [&] { seen_down.push_back(ImGui::IsKeyDown(c.key)); });
    EXPECT_FALSE(seen_down.back()) << "and let go after it";
  }
}

// F2 tapped to stop play, then Ctrl+S 20 ms later, all within one frame of
// 250 ms while the keys are the game's. In the editor F2 hands the keys
// over: its press ends its frame, and the Ctrl+S after it comes in a frame
// of its own, read by the rules of the editor that F2 brought back (which
// sees S pressed with Ctrl held). A player's F2 is the game's key, and the
// whole burst goes with the one frame.
TEST(InputQueue, TheKeyThatHandsTheKeysOverEndsItsFrame) {
  constexpr int kF2 = 59, kS = 22;
  struct Case {
    const char* name;
    int handover_key;
    size_t first_frame_events;
    bool toolkit_sees_ctrl_s;
  };
  const Case cases[] = {
      {"the editor's F2", kF2, 1, true},
      {"a player's F2", -1, 6, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    f.queue.set_keys_to_world(true);
    f.queue.set_handover_key(c.handover_key);
    f.queue.push(key(kF2, true, 10.01, 0, true));
    f.queue.push(key(kF2, false, 10.02));
    f.queue.push(key(kLCtrl, true, 10.04, kModCtrl));
    f.queue.push(key(kS, true, 10.05, kModCtrl, true));
    f.queue.push(key(kS, false, 10.06, kModCtrl));
    f.queue.push(key(kLCtrl, false, 10.07, 0));
    bool ctrl_s = false;
    const auto probe = [&] { ctrl_s = ctrl_s || (ImGui::IsKeyPressed(kS, false) && ImGui::GetIO().KeyCtrl); };
    EXPECT_EQ(f.frame(0.25, probe).size(), c.first_frame_events);
    // Where F2 handed the keys over, they are the editor's from here on.
    if (c.handover_key >= 0) f.queue.set_keys_to_world(false);
    for (int i = 0; i < 8; ++i) f.frame(0.25, probe);
    EXPECT_TRUE(f.queue.empty());
    EXPECT_EQ(ctrl_s, c.toolkit_sees_ctrl_s);
  }
}

// A player holds W and taps Enter, Escape or F5 meanwhile, then lets W go,
// all within the frame after W's press: where the keys are the game's, W's
// release goes with that frame, rather than behind the tap a frame later
// (the camera flew on for a whole frame).
TEST(InputQueue, AReleaseAfterANamedKeysTapIsNotHeldBackWhereTheKeysAreTheWorlds) {
  constexpr int kW = 26, kEscape = 41, kF5 = 62;
  for (const int tapped : {kReturn, kEscape, kF5}) {
    SCOPED_TRACE(tapped);
    Frames f;
    f.queue.set_keys_to_world(true);
    f.queue.push(key(kW, true, 10.01));
    f.frame();
    f.queue.push(key(tapped, true, 10.31, 0, true));
    f.queue.push(key(tapped, false, 10.32));
    f.queue.push(key(kW, false, 10.42));
    bool w_released = false;
    for (const InputEvent& e : f.frame()) w_released = w_released || (e.kind == InputKind::Key && e.key == kW && !e.down);
    EXPECT_TRUE(w_released) << "W's release waited for the next frame";
    EXPECT_TRUE(f.queue.empty());
  }
}

// In a game, Enter or a letter tapped and a click at once, within one frame:
// the key may open a screen over the spot, so a click on a window of the
// toolkit waits for the frame after the key's (which holds it until the
// game has answered the key); one on the world goes with the key.
TEST(InputQueue, AClickOnAWindowRightAfterTheWorldsKeyWaitsForTheNextFrame) {
  constexpr int kI = 12;
  struct Case {
    const char* name;
    int key;
    bool on_window;
    int frame_of_press;  // from 1
  };
  const Case cases[] = {
      {"Enter, a click on the game's screen", kReturn, true, 2},
      {"I, a click on the game's screen", kI, true, 2},
      {"Enter, a click on the world", kReturn, false, 1},
      {"I, a click on the world", kI, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    f.queue.set_keys_to_world(true);
    ImVec2 at;
    const auto hud = [&] {
      in_window("hud", [&] {
        ImGui::Button("Resume", {120, 40});
        at = item_middle();
      });
    };
    f.frame(0.25, hud);
    f.frame(0.25, hud);
    const ImVec2 spot = c.on_window ? at : ImVec2{at.x, at.y + 300};
    f.queue.push(moved(spot.x, spot.y, f.now + 0.005));
    f.frame(0.25, hud);
    f.queue.push(key(c.key, true, f.now + 0.01, 0, c.key == kReturn));
    f.queue.push(key(c.key, false, f.now + 0.02));
    f.queue.push(button(spot.x, spot.y, true, f.now + 0.05));
    f.queue.push(button(spot.x, spot.y, false, f.now + 0.06));
    int pressed_in = 0;
    for (int frame = 1; frame <= 4 && pressed_in == 0; ++frame) {
      // The game's screens hold neither the pointer nor the keys.
      ImGui::GetIO().WantCaptureMouse = ImGui::GetIO().WantCaptureKeyboard = false;
      for (const InputEvent& e : f.frame(0.25, hud))
        if (e.kind == InputKind::Button && e.down) pressed_in = frame;
    }
    EXPECT_EQ(pressed_in, c.frame_of_press);
  }
}

// In a game with its pause screen open, Escape tapped to close it and a
// quick click where its Resume was, in one frame: the click waits for the
// frame that shows what the key did. With the screen gone the click is
// the world's, its press and release in one frame, so the game sees it
// held a tick and not a whole frame; with the screen still there (a key
// that closed nothing) it is the screen's, as any click on a button is.
TEST(InputQueue, AClickWhereAScreenTheWorldsKeyClosedWasIsTheWorlds) {
  constexpr int kEscape = 41;
  for (const bool closes : {true, false}) {
    SCOPED_TRACE(closes ? "the screen closed" : "the screen still there");
    Frames f;
    f.queue.set_keys_to_world(true);
    ImVec2 at;
    bool shown = true;
    const auto pause = [&] {
      if (!shown) return;
      in_window("pause", [&] {
        ImGui::Button("Resume", {120, 40});
        at = item_middle();
      });
    };
    for (int i = 0; i < 2; ++i) f.frame(0.25, pause);
    f.queue.push(moved(at.x, at.y, f.now + 0.005));
    for (int i = 0; i < 2; ++i) f.frame(0.25, pause);
    f.queue.push(key(kEscape, true, f.now + 0.01, 0, true));
    f.queue.push(key(kEscape, false, f.now + 0.03));
    f.queue.push(button(at.x, at.y, true, f.now + 0.13));
    f.queue.push(button(at.x, at.y, false, f.now + 0.145));
    // The frames as the window runs them: the presses on the screens wait
    // until a frame has drawn what the game made of the key, the one after
    // the key's.
    int press_frame = 0, release_frame = 0;
    for (int frame = 1; frame <= 6; ++frame) {
      if (frame == 2 && closes) shown = false;
      f.queue.set_presses_held(false, frame <= 2);
      for (const InputEvent& e : f.frame(0.25, pause))
        if (e.kind == InputKind::Button) (e.down ? press_frame : release_frame) = frame;
    }
    ASSERT_NE(press_frame, 0);
    EXPECT_GT(press_frame, 2) << "the press did not wait for the frame that showed what the key did";
    if (closes)
      EXPECT_EQ(release_frame, press_frame) << "the world's click held for a frame";
    else
      EXPECT_EQ(release_frame, press_frame + 1) << "the screen's button saw no press";
  }
}

// A player taps Space and clicks while the mouse moves on, for a second at
// four frames a second. Where the keys are the world's and the pointer is
// over no window of the toolkit, everything goes with the frame it came by;
// where the toolkit may read the clicks or the keys, each change still has
// its frame, and the second's input takes many.
TEST(InputQueue, TapsAndClicksOfTheWorldLandWhileThePointerMoves) {
  constexpr int kSpace = 44;
  struct Case {
    const char* name;
    bool world, toolkit_wants_pointer;
    int least_frames, most_frames;
  };
  for (const Case& c : {Case{"the world's", true, false, 5, 5}, Case{"over a window of the toolkit", true, true, 9, 60},
                        Case{"the toolkit's", false, false, 17, 60}}) {
    SCOPED_TRACE(c.name);
    Frames f;
    f.queue.set_keys_to_world(c.world);
    std::vector<InputEvent> made;
    for (int ms = 0; ms < 1000; ms += 20) made.push_back(moved(ms % 40 ? 103.0f : 100.0f, 50, 10 + ms / 1000.0));
    for (int i = 0; i < 8; ++i) {
      made.push_back(key(kSpace, true, 10.005 + 0.125 * i));
      made.push_back(text(" ", 10.006 + 0.125 * i));
      made.push_back(key(kSpace, false, 10.035 + 0.125 * i));
    }
    for (int i = 0; i < 4; ++i) {
      made.push_back(button(101, 50, true, 10.07 + 0.25 * i));
      made.push_back(button(101, 50, false, 10.09 + 0.25 * i));
    }
    std::stable_sort(made.begin(), made.end(), [](const InputEvent& a, const InputEvent& b) { return a.time < b.time; });
    // Each frame takes what came by its start.
    int frames = 0, presses = 0, clicks = 0;
    // The toolkit's window, where there is one, lies under the pointer.
    const auto hud = [&] {
      if (c.toolkit_wants_pointer) in_window("hud", [] {});
    };
    for (size_t next = 0; frames < 60 && (next < made.size() || !f.queue.empty()); ++frames) {
      for (; next < made.size() && made[next].time <= f.now; ++next) f.queue.push(made[next]);
      for (const InputEvent& e : f.frame(0.25, hud)) {
        presses += e.kind == InputKind::Key && e.down;
        clicks += e.kind == InputKind::Button && e.down;
      }
    }
    EXPECT_EQ(presses, 8);
    EXPECT_EQ(clicks, 4);
    EXPECT_GE(frames, c.least_frames);
    EXPECT_LE(frames, c.most_frames);
  }
}

// In a game, the pointer moved onto a button of its interface and clicked
// at once, within one frame, before the toolkit knew the pointer was over
// it: the click is the button's, its press and release a frame each.
TEST(InputQueue, AQuickClickOnAGamesButtonIsTheButtons) {
  Frames f;
  f.queue.set_keys_to_world(true);
  ImVec2 at;
  int clicks = 0;
  const auto hud = [&] {
    in_window("hud", [&] {
      clicks += ImGui::Button("Resume", {120, 40});
      at = item_middle();
    });
  };
  f.frame(0.25, hud);
  f.queue.push(moved(600, 400, f.now + 0.01));
  f.frame(0.25, hud);
  f.queue.push(moved(at.x, at.y, f.now + 0.01));
  f.queue.push(button(at.x, at.y, true, f.now + 0.05));
  f.queue.push(button(at.x, at.y, false, f.now + 0.07));
  for (int i = 0; i < 4; ++i) {
    // The pointer was away from every window when the frame before ended.
    ImGui::GetIO().WantCaptureMouse = false;
    f.frame(0.25, hud);
  }
  EXPECT_EQ(clicks, 1);
}

// In a game, ten quick clicks on a button of its screens, all within a
// slowed frame, then a tap of the world's Space: where the button counts
// its clicks, the toolkit sees one press and one release and the button
// takes all ten, and the tap is not held back behind them; a button that
// does not count them takes a click every two frames. A click elsewhere, or
// the pointer moved between two clicks, ends the run.
TEST(InputQueue, QuickClicksOnAButtonThatCountsThemShareAFrame) {
  constexpr int kSpace = 44;
  struct Case {
    const char* name;
    bool counts;
    float moved_after;  // points the pointer moves after the fifth click; 0: not
    int clicks, frames_at_most;  // frames until all of it has landed
  };
  const Case cases[] = {
      // A frame for the press and nine more clicks, one for the release,
      // two for the tap.
      {"counted", true, 0, 10, 4},
      {"not counted", false, 0, 10, 22},
      {"counted, moved on the button after five", true, 4, 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    f.queue.set_keys_to_world(true);
    ImVec2 at;
    int clicks = 0, frames = 0;
    bool space = false;
    const auto hud = [&] {
      in_window("hud", [&] {
        const bool clicked = ImGui::Button("Increment", {120, 40});
        at = item_middle();
        if (c.counts) {
          count_clicks(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
          Response r;
          r.clicked = clicked;
          r.pressed = ImGui::IsItemActive();
          clicks += click_count(r);
        } else {
          clicks += clicked;
        }
      });
      space = space || ImGui::IsKeyPressed(kSpace, false);
    };
    const auto frame = [&] {
      f.queue.set_counted_click_areas(counted_click_areas());
      f.frame(0.25, hud);
      ++frames;
    };
    frame();
    f.queue.push(moved(at.x, at.y, f.now + 0.01));
    frame();
    frames = 0;
    double t = f.now + 0.01;
    for (int i = 0; i < 10; ++i, t += 0.014) {
      if (i == 5 && c.moved_after > 0) f.queue.push(moved(at.x + c.moved_after, at.y, t));
      const float x = at.x + (i >= 5 ? c.moved_after : 0);
      f.queue.push(button(x, at.y, true, t));
      f.queue.push(button(x, at.y, false, t + 0.006));
    }
    f.queue.push(key(kSpace, true, t + 0.01));
    f.queue.push(key(kSpace, false, t + 0.016));
    for (int i = 0; i < 30 && (clicks < c.clicks || !space || !f.queue.empty()); ++i) frame();
    EXPECT_EQ(clicks, c.clicks);
    EXPECT_TRUE(space);
    EXPECT_LE(frames, c.frames_at_most) << "the clicks landed a frame or two each";
  }
}

// In a game, a press beside a button of its interface (the world's), the
// pointer dragged onto the button and let go, all within one frame: the
// button was never pressed and is not clicked; nor is it when the release
// itself comes over the button. The world keeps its press.
TEST(InputQueue, APressBesideAGamesButtonDraggedOntoItIsNoClick) {
  for (bool release_moves : {false, true}) {
    SCOPED_TRACE(release_moves ? "the release moves the pointer" : "a move, then the release");
    Frames f;
    f.queue.set_keys_to_world(true);
    ImVec2 at;
    int clicks = 0, presses = 0;
    const auto hud = [&] {
      in_window("hud", [&] {
        clicks += ImGui::Button("Resume", {120, 40});
        at = item_middle();
      });
    };
    f.frame(0.25, hud);
    const ImVec2 beside{at.x, at.y + 200};
    f.queue.push(moved(beside.x, beside.y, f.now + 0.01));
    ImGui::GetIO().WantCaptureMouse = false;
    f.frame(0.25, hud);
    f.queue.push(button(beside.x, beside.y, true, f.now + 0.02));
    if (!release_moves) f.queue.push(moved(at.x, at.y, f.now + 0.05));
    f.queue.push(button(at.x, at.y, false, f.now + 0.08));
    for (int i = 0; i < 4; ++i) {
      ImGui::GetIO().WantCaptureMouse = false;
      for (const InputEvent& e : f.frame(0.25, hud)) presses += e.kind == InputKind::Button && e.down;
    }
    EXPECT_EQ(clicks, 0);
    EXPECT_EQ(presses, 1);
  }
}

// A shortcut tapped twice is two presses the toolkit reads, keys the
// world's or not.
// Ten quick taps of Down within a frame of 250 ms, as a person moves the
// caret in a list or a document: the toolkit sees ten presses, one a frame,
// each tap's release going with the next press, so the run ends in eleven
// frames (the last release has one) rather than twenty.
TEST(InputQueue, EachTapOfAKeyTakesOneFrame) {
  constexpr int kDown = 81;
  Frames f;
  for (int i = 0; i < 10; ++i) {
    f.queue.push(key(kDown, true, 10.01 + 0.04 * i, 0, true));
    f.queue.push(key(kDown, false, 10.016 + 0.04 * i));
  }
  int presses = 0, frames = 0;
  for (; frames < 30 && !f.queue.empty(); ++frames)
    f.frame(0.25, [&] { presses += ImGui::IsKeyPressed(kDown, false); });
  EXPECT_EQ(presses, 10);
  EXPECT_EQ(frames, 11);
  EXPECT_FALSE(ImGui::IsKeyDown(kDown)) << "the last release";
}

// Quick taps of a key that the keyboard's taker counts, within a frame of
// 250 ms: one frame takes them all, the toolkit sees one press, and
// `key_presses` counts each tap; the last release has the next frame. A
// run ends at another key or other modifiers, and keeps its order; a
// modifier let go and pressed again between two taps does not end it.
TEST(InputQueue, QuickTapsOfACountedKeyShareAFrame) {
  constexpr int kDown = 81, kUp = 82;
  struct Tap {
    int key;
    uint8_t mods;
  };
  struct Case {
    const char* what;
    std::vector<Tap> taps;
    bool counted;
    std::vector<std::string> frames;  // each frame's presses: key, then how many
    int modifier_key = 0;  // pressed before each tap and let go after it
  };
  constexpr int kLAlt = 226;
  const std::vector<Case> cases = {
      {"Alt+Down four times, Alt let go between", std::vector<Tap>(4, {kDown, kModAlt}), true, {"D4", ""}, kLAlt},
      {"Alt+Down, then Down", {{kDown, kModAlt}, {kDown, 0}}, true, {"D1", "D1", ""}, kLAlt},
      {"eight Downs", std::vector<Tap>(8, {kDown, 0}), true, {"D8", ""}},
      {"three Downs, not counted", std::vector<Tap>(3, {kDown, 0}), false, {"D1", "D1", "D1", ""}},
      {"Down, Down, Up, Down", {{kDown, 0}, {kDown, 0}, {kUp, 0}, {kDown, 0}}, true, {"D2", "U1", "D1", ""}},
      {"Down, Down, Shift+Down", {{kDown, 0}, {kDown, 0}, {kDown, kModShift}}, true, {"D2", "D1", ""}},
      {"Ctrl+Z twice", {{kZ, kModCtrl}, {kZ, kModCtrl}}, true, {"Z2", ""}},
      {"Ctrl+Alt+Z twice", {{kZ, kModCtrl | kModAlt}, {kZ, kModCtrl | kModAlt}}, true, {"Z1", "Z1", ""}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames f;
    CountedKeys counted;
    if (c.counted) {
      counted.plain.set(kDown).set(kUp);
      counted.with_ctrl.set(kZ);
      counted.with_alt.set(kDown);
    }
    f.queue.set_counted_keys(counted);
    double t = 10.01;
    for (const Tap& tap : c.taps) {
      if (c.modifier_key && tap.mods) f.queue.push(key(c.modifier_key, true, t - 0.01, tap.mods));
      f.queue.push(key(tap.key, true, t, tap.mods, true));
      f.queue.push(key(tap.key, false, t + 0.006, tap.mods));
      if (c.modifier_key && tap.mods) f.queue.push(key(c.modifier_key, false, t + 0.01, 0));
      t += 0.04;
    }
    std::vector<std::string> frames;
    for (int i = 0; i < 20 && !f.queue.empty(); ++i)
      f.frame(0.25, [&] {
        std::string seen;
        for (const auto& [k, name] : {std::pair{kDown, "D"}, std::pair{kUp, "U"}, std::pair{kZ, "Z"}}) {
          EXPECT_LE(int(ImGui::IsKeyPressed(k, false)), 1);
          if (const int n = key_presses(k)) seen += name + std::to_string(n);
        }
        frames.push_back(seen);
      });
    EXPECT_EQ(frames, c.frames);
    EXPECT_FALSE(ImGui::IsKeyDown(kDown) || ImGui::IsKeyDown(kUp) || ImGui::IsKeyDown(kZ) || ImGui::IsKeyDown(kLAlt))
        << "the last release";
  }
}

// Five quick Backspaces and three Lefts in a field, within a frame each run:
// the field erases five letters in the frame of the first run and moves
// three in the frame of the second.
TEST(InputQueue, AFieldTakesQuickTapsOfItsEditingKeysInOneFrame) {
  Frames f;
  char name[32] = "";
  ImVec2 at;
  const auto field = name_field(name, at);
  f.typing_frames(2, field);
  f.queue.push(button(at.x, at.y, true, 10.5));
  f.queue.push(button(at.x, at.y, false, 10.51));
  f.queue.push(text("a tall oak", 10.6));
  f.typing_frames(4, field);
  ASSERT_STREQ(name, "a tall oak");
  const int backspace = ImGui::GetIO().KeyMap[ImGuiKey_Backspace], left = ImGui::GetIO().KeyMap[ImGuiKey_LeftArrow];
  double t = f.now;
  for (int i = 0; i < 5; ++i, t += 0.04) {
    f.queue.push(key(backspace, true, t, 0, true));
    f.queue.push(key(backspace, false, t + 0.006));
  }
  f.typing_frames(1, field);
  EXPECT_STREQ(name, "a tal");
  for (int i = 0; i < 3; ++i, t += 0.04) {
    f.queue.push(key(left, true, t, 0, true));
    f.queue.push(key(left, false, t + 0.006));
  }
  f.typing_frames(2, field);
  f.queue.push(text("x", t));
  f.typing_frames(2, field);
  EXPECT_TRUE(f.queue.empty());
  EXPECT_STREQ(name, "a xtal");
}

// While the right button flies the editor's camera, the keys are the
// world's, but those with Ctrl are the editor's shortcuts.
TEST(InputQueue, AShortcutTappedTwiceIsTwoPressesWhereTheKeysAreTheWorlds) {
  Frames f;
  f.queue.set_keys_to_world(true, true);
  f.queue.push(key(kLCtrl, true, 10.001, kModCtrl));
  for (double t : {10.01, 10.06}) {
    f.queue.push(key(kZ, true, t, kModCtrl, true));
    f.queue.push(key(kZ, false, t + 0.006, kModCtrl));
  }
  f.queue.push(key(kLCtrl, false, 10.1));
  int undos = 0;
  for (int i = 0; i < 10 && !f.queue.empty(); ++i)
    f.frame(0.25, [&] { undos += ImGui::IsKeyPressed(kZ, false) && ImGui::GetIO().KeyCtrl; });
  EXPECT_EQ(undos, 2);
}

TEST(InputQueue, AShortcutEndsItsFrameWithItsModifierHeld) {
  Frames f;
  // As a quick Ctrl+Z arrives: Ctrl, Z, Z up, Ctrl up, then a typed b.
  f.queue.push(key(kLCtrl, true, 10.001, kModCtrl));
  f.queue.push(key(kZ, true, 10.002, kModCtrl, true));
  f.queue.push(key(kZ, false, 10.003, kModCtrl));
  f.queue.push(key(kLCtrl, false, 10.004, 0));
  f.queue.push(key(kB, true, 10.005));
  f.queue.push(text("b", 10.005));
  bool undo = false, b_pressed = true;
  f.frame(0.25, [&] {
    undo = ImGui::IsKeyPressed(kZ, false) && ImGui::GetIO().KeyCtrl;
    b_pressed = ImGui::IsKeyPressed(kB, false);
  });
  EXPECT_TRUE(undo);
  EXPECT_FALSE(b_pressed) << "what follows a shortcut sees its effect, a frame later";
  bool ctrl = true;
  std::string typed;
  f.frame(0.25, [&] {
    ctrl = ImGui::GetIO().KeyCtrl;
    for (ImWchar c : ImGui::GetCurrentContext()->IO.InputQueueCharacters) typed += char(c);
  });
  EXPECT_FALSE(ctrl);
  EXPECT_EQ(typed, "b");
}

TEST(InputQueue, TextAndEditingKeysKeepTheirOrder) {
  Frames f;
  // "a", Backspace, "b": the field must end with "b", so Backspace has a
  // frame between the two texts.
  f.queue.push(text("a", 10.001));
  f.queue.push(key(kBackspace, true, 10.002, 0, true));
  f.queue.push(key(kBackspace, false, 10.003));
  f.queue.push(text("b", 10.004));
  std::vector<std::string> seen;
  for (int i = 0; i < 4 && !f.queue.empty(); ++i) {
    std::string frame;
    f.frame(0.25, [&] {
      for (ImWchar c : ImGui::GetIO().InputQueueCharacters) frame += char(c);
      if (ImGui::IsKeyPressed(kBackspace, false)) frame += "<BS>";
    });
    seen.push_back(frame);
  }
  ASSERT_GE(seen.size(), 3u);
  EXPECT_EQ(seen[0], "a");
  EXPECT_EQ(seen[1], "<BS>");
  EXPECT_EQ(seen.back(), "b");
}

TEST(InputQueue, ARunOfTypingSharesAFrameOnlyWhileAFieldHasTheKeyboard) {
  // "boB" as a typist's keys come, then Backspace and "x". In a field the
  // run of typing keys takes one frame and the editing key still has one of
  // its own between the texts; elsewhere every press keeps a frame.
  struct Case {
    bool typing;
    std::vector<std::string> typed;  // the frames that typed or edited
    size_t min_frames, max_frames;
  };
  for (const Case& c : {Case{true, {"boB", "<BS>", "x"}, 3, 4}, Case{false, {"b", "o", "B", "<BS>", "x"}, 6, 12}}) {
    SCOPED_TRACE(c.typing ? "a field has the keyboard" : "no field has it");
    Frames f;
    f.queue.set_typing(c.typing);
    double t = 10;
    const auto type = [&](int code, const char* ch, uint8_t mods) {
      f.queue.push(key(code, true, t += 0.01, mods));
      f.queue.push(text(ch, t += 0.001));
      f.queue.push(key(code, false, t += 0.01, mods));
    };
    type(kB, "b", 0);
    type(kO, "o", 0);
    f.queue.push(key(kLShift, true, t += 0.01, kModShift));
    type(kB, "B", kModShift);
    f.queue.push(key(kLShift, false, t += 0.01));
    f.queue.push(key(kBackspace, true, t += 0.01, 0, true));
    f.queue.push(key(kBackspace, false, t += 0.01));
    type(kB, "x", 0);
    std::vector<std::string> typed;
    size_t frames = 0;
    for (; frames < 20 && !f.queue.empty(); ++frames) {
      std::string frame;
      f.frame(0.25, [&] {
        for (ImWchar ch : ImGui::GetIO().InputQueueCharacters) frame += char(ch);
        if (ImGui::IsKeyPressed(kBackspace, false)) frame += "<BS>";
      });
      if (!frame.empty()) typed.push_back(frame);
    }
    EXPECT_EQ(typed, c.typed);
    EXPECT_GE(frames, c.min_frames);
    EXPECT_LE(frames, c.max_frames);
  }
}

// Digits typed with a Left after each, as quickly as a script sends them,
// all within one slow frame. Where the taker of typing applies a frame's
// text before the keys it counts (the code editor), a digit and the Left
// after it share a frame, the text ahead of the key, and the run lands a
// pair a frame rather than an event a frame; the text after the key waits
// for the next frame, for the toolkit reads a frame's keys as held or not
// and could not tell it from text before the key. Where the taker may read
// a key before the text (a field of the toolkit, and what reads keys around
// it), and for a key the taker does not count (Escape) or a chord with
// Ctrl, a press after typing still waits for a frame of its own.
TEST(InputQueue, AKeyAfterTypingSharesItsFrameWhereTheTextIsReadFirst) {
  constexpr int kLeft = 80, kEscape = 41, kDigit[3] = {39, 30, 31}, kA = 4;
  struct Tap {
    int key;
    const char* text;  // what a typing key types; none for a named key
    uint8_t mods = 0;
  };
  const Tap left{kLeft, nullptr}, escape{kEscape, nullptr}, ctrl_left{kLeft, nullptr, kModCtrl};
  const Tap digit[3] = {{kDigit[0], "0"}, {kDigit[1], "1"}, {kDigit[2], "2"}};
  struct Case {
    const char* what;
    bool read_first;
    std::vector<Tap> taps;
    std::vector<std::string> frames;  // what each frame typed and pressed: L Left, E Escape, ^ with Ctrl
    size_t most_frames;
  };
  const std::vector<Case> cases = {
      {"digits and Lefts by turns, the text read first",
       true,
       {digit[0], left, digit[1], left, digit[2], left},
       {"0L", "1L", "2L"},
       4},
      {"digits and Lefts by turns, keys perhaps read first",
       false,
       {digit[0], left, digit[1], left, digit[2], left},
       {"0", "L", "1", "L", "2", "L"},
       8},
      {"letters, then three Lefts", true, {{kA, "a"}, {kA, "a"}, left, left, left}, {"aaLLL"}, 2},
      {"a digit, Escape, a digit", true, {digit[0], escape, digit[1]}, {"0", "E", "1"}, 4},
      {"a digit, Ctrl+Left, a digit", true, {digit[0], ctrl_left, digit[1]}, {"0", "^L", "1"}, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames f;
    CountedKeys counted;
    counted.plain.set(kLeft);
    counted.with_ctrl.set(kLeft);
    f.queue.set_counted_keys(counted);
    f.queue.set_typing(true);
    f.queue.set_typing_read_first(c.read_first);
    double t = 10.01;
    for (const Tap& tap : c.taps) {
      if (tap.mods) f.queue.push(key(kLCtrl, true, t += 0.005, tap.mods));
      f.queue.push(key(tap.key, true, t += 0.005, tap.mods, tap.text == nullptr));
      if (tap.text) f.queue.push(text(tap.text, t += 0.001));
      f.queue.push(key(tap.key, false, t += 0.005, tap.mods));
      if (tap.mods) f.queue.push(key(kLCtrl, false, t += 0.005));
    }
    std::vector<std::string> frames;
    size_t taken = 0;
    for (; taken < 20 && !f.queue.empty(); ++taken) {
      std::string seen;
      f.frame(0.5, [&] {
        const ImGuiIO& io = ImGui::GetIO();
        for (ImWchar ch : io.InputQueueCharacters) seen += char(ch);
        for (const auto& [k, name] : {std::pair{kLeft, "L"}, std::pair{kEscape, "E"}})
          for (int n = key_presses(k), i = 0; i < n; ++i) seen += std::string(io.KeyCtrl ? "^" : "") + name;
      });
      if (!seen.empty()) frames.push_back(seen);
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_LE(taken, c.most_frames);
  }
}

// Typing mixed with the keys the taker counts, all made within one slow
// frame, where the taker reads a frame's typing and those keys in order
// (the code editor): the whole run lands in one frame, each press in its
// place among the text. A key the taker does not count (Escape) or a chord
// with Ctrl (Ctrl+S, or Ctrl+Left, which it counts) still waits behind the
// run for a frame of its own, and sees what the run did. A shortcut that
// asks for a dialog (Ctrl+Q) hands the keys after it to that dialog, which
// reads them as the toolkit does: while it is yet to show, Return after a
// letter is no step of the typing, pressed and let go unseen in one frame,
// but a press of its own.
TEST(InputQueue, TypingMixedWithCountedKeysLandsInOneFrameInItsOrder) {
  constexpr int kLeft = 80, kDown = 81, kEnd = 77, kEscape = 41, kS = 22, kQ = 20, kA = 4, kSpace = 44;
  struct Tap {
    int key;
    const char* text = nullptr;  // what a typing key types; none for a named key
    uint8_t mods = 0;
  };
  const Tap down{kDown}, end{kEnd}, back{kBackspace}, escape{kEscape}, left{kLeft};
  const Tap shift_down{kDown, nullptr, kModShift}, ctrl_left{kLeft, nullptr, kModCtrl}, ctrl_s{kS, nullptr, kModCtrl};
  const Tap ctrl_q{kQ, nullptr, kModCtrl}, enter{kReturn};
  const auto letter = [](const char* t) { return Tap{kA + (t[0] - 'a'), t}; };
  const Tap space{kSpace, " "};
  const auto times = [](int n, std::vector<Tap> run) {
    std::vector<Tap> all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), run.begin(), run.end());
    return all;
  };
  struct Case {
    const char* what;
    std::vector<Tap> taps;
    // What each frame read in order: text as typed, D Down, N End, B
    // Backspace, L Left, E Escape, S the S key, Q the Q key, R Return; +
    // with Shift, ^ with Ctrl.
    std::vector<std::string> frames;
    // Ctrl+Q asks for a dialog: after its frame the window holds presses
    // for it, and what reads the keys is that dialog, by the toolkit's state.
    bool dialog_after_ctrl_q = false;
  };
  const Case cases[] = {
      {"letters and Backspace by turns",
       times(3, {letter("a"), letter("b"), letter("c"), back, letter("d")}),
       {"abcBdabcBdabcBd"}},
      {"Down, End and a word, again and again", times(3, {down, end, space, letter("x")}), {"DN xDN xDN x"}},
      {"taps of one key between letters", {letter("a"), left, left, left, letter("b"), left}, {"aLLLbL"}},
      {"Shift with an arrow among letters", {letter("a"), shift_down, letter("b")}, {"a+Db"}},
      {"a shortcut after the run", {letter("a"), down, letter("b"), ctrl_s, letter("c")}, {"aDb", "^S", "c"}},
      {"Escape in the run", {letter("a"), down, escape, letter("b")}, {"aD", "E", "b"}},
      {"a counted chord with Ctrl in the run", {letter("a"), ctrl_left, letter("b")}, {"a", "^L", "b"}},
      {"a shortcut, a letter and Return at once", {letter("a"), ctrl_q, letter("z"), enter}, {"a", "^Q", "zR"}},
      {"a shortcut asking for a dialog, a letter and Return at once",
       {letter("a"), ctrl_q, letter("z"), enter},
       {"a", "^Q", "z", "R"},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames f;
    CountedKeys counted;
    for (int k : {kLeft, kDown, kEnd, kBackspace, kReturn}) counted.plain.set(size_t(k));
    counted.with_ctrl.set(kLeft);
    f.queue.set_counted_keys(counted);
    f.queue.set_typing(true);
    f.queue.set_typing_in_order(true);
    double t = 10.01;
    for (const Tap& tap : c.taps) {
      const auto event = [&](int code, bool down, uint8_t mods) {
        InputEvent e = key(code, down, t += 0.004, mods);
        const bool modifier = code == kLCtrl || code == kLShift;
        e.command = down && !tap.text && !modifier;
        e.types = tap.text != nullptr || code == kLShift;
        return e;
      };
      const int modifier = tap.mods & kModCtrl ? kLCtrl : tap.mods & kModShift ? kLShift : -1;
      if (modifier >= 0) f.queue.push(event(modifier, true, tap.mods));
      f.queue.push(event(tap.key, true, tap.mods));
      if (tap.text) f.queue.push(text(tap.text, t += 0.001));
      f.queue.push(event(tap.key, false, tap.mods));
      if (modifier >= 0) f.queue.push(event(modifier, false, 0));
    }
    const auto name = [](int k) {
      switch (k) {
        case kDown: return "D";
        case kEnd: return "N";
        case kBackspace: return "B";
        case kLeft: return "L";
        case kEscape: return "E";
        case kS: return "S";
        case kQ: return "Q";
        case kReturn: return "R";
      }
      return "?";
    };
    std::vector<std::string> frames;
    size_t taken = 0;
    bool dialog = false;
    for (; taken < 20 && !f.queue.empty(); ++taken) {
      std::string seen;
      f.queue.set_presses_held_for_panels(dialog, {});
      f.frame(0.25, [&] {
        const ImGuiIO& io = ImGui::GetIO();
        if (dialog) {
          // The dialog takes the frame's typing and its keys as they stand.
          for (const char32_t ch : typed_characters()) seen += char(ch);
          for (int n = key_presses(kReturn), i = 0; i < n; ++i) seen += name(kReturn);
          return;
        }
        ASSERT_TRUE(typed_in_order());
        for (const TypedStep& step : typed_steps()) {
          if (step.key < 0) seen += step.text;
          else seen += std::string(step.mods & kModCtrl ? "^" : step.mods & kModShift ? "+" : "") + name(step.key);
        }
        // The keys it does not count, as the toolkit reads them.
        for (int k : {kEscape, kS, kQ})
          for (int n = key_presses(k), i = 0; i < n; ++i) seen += std::string(io.KeyCtrl ? "^" : "") + name(k);
        if (c.dialog_after_ctrl_q && key_presses(kQ) > 0 && io.KeyCtrl) dialog = true;
      });
      if (!seen.empty()) frames.push_back(seen);
    }
    EXPECT_EQ(frames, c.frames);
    EXPECT_LE(taken, c.frames.size() + 2) << "frames taken";
  }
}

TEST(InputQueue, TextTypedRightAfterTabGoesToTheNextField) {
  // A click on the first field, "x", Tab, "abc", as quickly as a typist
  // goes: the toolkit takes frames to move the keyboard to the second
  // field, and the text waits for it rather than being dropped.
  Frames f;
  char first[16] = "", second[16] = "";
  ImVec2 first_at;
  const auto fields = [&] {
    in_window("fields", [&] {
      ImGui::InputText("first", first, sizeof first);
      first_at = item_middle();
      ImGui::InputText("second", second, sizeof second);
    });
  };
  const auto frames = [&](int n) { f.typing_frames(n, fields); };
  frames(2);
  const int tab = ImGui::GetIO().KeyMap[ImGuiKey_Tab];
  f.queue.push(button(first_at.x, first_at.y, true, 10.5));
  f.queue.push(button(first_at.x, first_at.y, false, 10.51));
  f.queue.push(text("x", 10.6));
  f.queue.push(key(tab, true, 10.61, 0, true));
  f.queue.push(key(tab, false, 10.62));
  f.queue.push(text("abc", 10.63));
  frames(12);
  EXPECT_TRUE(f.queue.empty());
  EXPECT_STREQ(first, "x");
  EXPECT_STREQ(second, "abc");
}

TEST(InputQueue, NumbersTypedIntoFieldsOneAfterAnotherLandInAFewFramesEach) {
  // A click on each of the three fields of a vector, its number typed and
  // Return, all made before the next frame, as a quick hand with a slow
  // frame rate makes them. Each field takes its click (a press, then the
  // release that opens its text), then its text with the Return that
  // applies it: the next field's click need not wait a frame more behind
  // the Return's release, nor the Return behind the text it applies. At
  // four frames a second a field costs three quarters of a second, and the
  // last value of the burst is not left for seconds in its field.
  struct Case {
    const char* what;
    bool by_tab;  // from field to field by Tab rather than by a click
    int most_frames;
  };
  const Case cases[] = {{"clicked field by field", false, 10}, {"from field to field by Tab", true, 11}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames f;
    ImGui::GetIO().ConfigDragClickToInputText = true;
    float v[3] = {2.117f, 0.5f, 4.253f};
    ImVec2 at[3];
    const auto fields = [&] {
      in_window("vector", [&] {
        ImGui::SetCursorPos({20, 40});
        drag_vec3("Position", v, 0.05f);
        // The last item is z; x and y lie a field and a gap apart before it.
        const ImVec2 z0 = ImGui::GetItemRectMin(), z1 = ImGui::GetItemRectMax();
        const float step = z1.x - z0.x + ImGui::GetStyle().ItemSpacing.x;
        for (int i = 0; i < 3; ++i) at[i] = {(z0.x + z1.x) / 2 - step * float(2 - i), (z0.y + z1.y) / 2};
      });
    };
    const auto frames = [&](int n) { f.typing_frames(n, fields); };
    frames(2);
    const int enter = ImGui::GetIO().KeyMap[ImGuiKey_Enter], tab = ImGui::GetIO().KeyMap[ImGuiKey_Tab];
    const int digit[10] = {39, 30, 31, 32, 33, 34, 35, 36, 37, 38};
    double t = 10.5;
    const char* typed[3] = {"11", "22", "33"};
    for (int i = 0; i < 3; ++i) {
      if (i == 0 || !c.by_tab) {
        f.queue.push(moved(at[i].x, at[i].y, t += 0.005));
        f.queue.push(button(at[i].x, at[i].y, true, t += 0.005));
        f.queue.push(button(at[i].x, at[i].y, false, t += 0.005));
      }
      for (const char* ch = typed[i]; *ch; ++ch) {
        f.queue.push(key(digit[*ch - '0'], true, t += 0.005));
        f.queue.push(text(std::string(1, *ch), t += 0.001));
        f.queue.push(key(digit[*ch - '0'], false, t += 0.005));
      }
      const int next = i < 2 && c.by_tab ? tab : enter;
      f.queue.push(key(next, true, t += 0.005, 0, true));
      f.queue.push(key(next, false, t += 0.005));
    }
    int frame = 0;
    for (; frame < 40 && !(v[0] == 11 && v[1] == 22 && v[2] == 33 && !ImGui::GetIO().WantTextInput); ++frame)
      frames(1);
    EXPECT_FLOAT_EQ(v[0], 11);
    EXPECT_FLOAT_EQ(v[1], 22);
    EXPECT_FLOAT_EQ(v[2], 33);
    EXPECT_LE(frame, c.most_frames) << "frames until the last field let go: " << frame;
  }
}

TEST(InputQueue, CtrlTabOpensNoWindowSwitcher) {
  // The toolkit would list the windows by their inner names; the press
  // still comes out of the queue for whatever else reads the keys.
  Frames f;
  const auto windows = [&] {
    in_window("one", [] { ImGui::Button("a"); });
    in_window("two", [] { ImGui::Button("b"); });
  };
  f.typing_frames(2, windows);
  const int tab = ImGui::GetIO().KeyMap[ImGuiKey_Tab];
  f.queue.push(key(kLCtrl, true, 10.6, kModCtrl, false));
  f.queue.push(key(tab, true, 10.7, kModCtrl, true));
  bool tab_out = false, switcher = false, tab_down = false;
  for (int i = 0; i < 4; ++i) {
    for (const InputEvent& e : f.frame(0.25, windows)) tab_out = tab_out || (e.kind == InputKind::Key && e.key == tab);
    switcher = switcher || GImGui->NavWindowingTarget != nullptr;
    tab_down = tab_down || ImGui::GetIO().KeysDown[tab];
  }
  EXPECT_TRUE(tab_out);
  EXPECT_FALSE(switcher);
  EXPECT_FALSE(tab_down);
  // Tab alone is the toolkit's as before.
  f.queue.push(key(tab, false, 11.8));
  f.queue.push(key(kLCtrl, false, 11.9));
  f.queue.push(key(tab, true, 12.0, 0, true));
  for (int i = 0; i < 4; ++i) {
    f.frame(0.25, windows);
    tab_down = tab_down || ImGui::GetIO().KeysDown[tab];
  }
  EXPECT_TRUE(tab_down);
}

TEST(InputQueue, AFieldThatLetGoWantsNoTypingInTheNextFrame) {
  // "oak" typed into a field and Return, quickly: the frame after the
  // Return's has no field with the keyboard, and says so, so that a
  // shortcut pressed then reaches what reads it.
  Frames f;
  char name[16] = "";
  ImVec2 at;
  bool entered = false;
  std::vector<std::pair<bool, bool>> seen;  // a field active as the frame began, typing wanted
  const auto field = [&] {
    seen.emplace_back(ImGui::GetActiveID() != 0, ImGui::GetIO().WantTextInput);
    in_window("field", [&] {
      entered = ImGui::InputText("name", name, sizeof name, ImGuiInputTextFlags_EnterReturnsTrue) || entered;
      at = item_middle();
    });
  };
  const auto frames = [&](int n) { f.typing_frames(n, field); };
  frames(2);
  f.queue.push(button(at.x, at.y, true, 10.5));
  f.queue.push(button(at.x, at.y, false, 10.51));
  f.queue.push(text("oak", 10.6));
  const int enter = ImGui::GetIO().KeyMap[ImGuiKey_Enter];
  f.queue.push(key(enter, true, 10.61, 0, true));
  f.queue.push(key(enter, false, 10.62));
  seen.clear();
  frames(8);
  EXPECT_TRUE(f.queue.empty());
  EXPECT_STREQ(name, "oak");
  EXPECT_TRUE(entered);
  ASSERT_FALSE(seen.empty());
  EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](auto s) { return s.first && s.second; })) << "the field typed";
  for (size_t i = 0; i < seen.size(); ++i)
    EXPECT_FALSE(!seen[i].first && seen[i].second) << "frame " << i << " wants typing with no field active";
}

TEST(InputQueue, TypingRightAfterAFieldAsksForTheKeyboardWaitsForIt) {
  // A palette opens and asks for the keyboard for its field; "bob" comes
  // at once. The text reaches the field, and no key of it is pressed while
  // the toolkit does not yet hold the keyboard (it would go to the world).
  Frames f;
  char query[16] = "";
  bool opening = false, shown = false;
  std::vector<bool> held_when_pressed;
  const auto palette = [&] {
    if (!shown) return;
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({400, 100});
    ImGui::Begin("palette");
    if (std::exchange(opening, false)) ImGui::SetKeyboardFocusHere();
    ImGui::InputText("query", query, sizeof query);
    ImGui::End();
  };
  // Whether the toolkit held the keyboard in each frame that took a press
  // of a typing key: the window sends the press to the world otherwise.
  const auto frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      f.queue.set_typing(ImGui::GetCurrentContext()->WantTextInputNextFrame == 1);
      bool captured = false;
      for (const InputEvent& e : f.frame(0.25, [&] {
             captured = ImGui::GetIO().WantCaptureKeyboard;
             palette();
           }))
        if (e.kind == InputKind::Key && e.down) held_when_pressed.push_back(captured);
    }
  };
  frames(2);
  shown = opening = true;
  frames(1);
  double t = 11;
  for (auto [code, ch] : {std::pair{kB, "b"}, {kO, "o"}, {kB, "b"}}) {
    f.queue.push(key(code, true, t += 0.01));
    f.queue.push(text(ch, t += 0.001));
    f.queue.push(key(code, false, t += 0.01));
  }
  frames(10);
  EXPECT_TRUE(f.queue.empty());
  EXPECT_STREQ(query, "bob");
  EXPECT_EQ(held_when_pressed, std::vector<bool>(held_when_pressed.size(), true));
  EXPECT_FALSE(held_when_pressed.empty());
}

TEST(InputQueue, TypingHeldForAFieldWaitsAFewFramesAtMost) {
  // Held every frame (a field that never takes the keyboard): the text
  // still comes, four frames late.
  Frames f;
  f.queue.push(text("a", 10.01));
  std::vector<std::string> seen;
  for (int i = 0; i < 8; ++i) {
    f.queue.set_typing_held(true);
    std::string frame;
    f.frame(0.25, [&] {
      for (ImWchar c : ImGui::GetIO().InputQueueCharacters) frame += char(c);
    });
    seen.push_back(frame);
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"", "", "", "", "a", "", "", ""}));
  // Still held, the wait is spent: what comes next is not held again.
  f.queue.push(text("b", 12.01));
  f.queue.set_typing_held(true);
  std::string next;
  f.frame(0.25, [&] {
    for (ImWchar c : ImGui::GetIO().InputQueueCharacters) next += char(c);
  });
  EXPECT_EQ(next, "b");
}

TEST(InputQueue, PressesWaitForAFieldAboutToTakeTheKeyboard) {
  // What is pressed while a field is about to take the keyboard is meant
  // for the field: a paste or a Backspace waits as typing does. So does a
  // click: the field, activated as the keyboard reaches it, would take the
  // click's frame from every other widget (a dialog's Cancel clicked as it
  // opens). A key pressed before and let go meanwhile is let go at once.
  struct Case {
    const char* name;
    std::vector<InputEvent> before, held;
    size_t taken_while_held;
  };
  const std::vector<Case> cases = {
      {"a letter", {}, {key(kB, true, 10.01), text("b", 10.011), key(kB, false, 10.02)}, 0},
      {"Ctrl+V", {}, {key(kLCtrl, true, 10.01, kModCtrl), key(kV, true, 10.02, kModCtrl, true)}, 0},
      {"Backspace", {}, {key(kBackspace, true, 10.01, 0, true), key(kBackspace, false, 10.02)}, 0},
      {"a release", {key(kZ, true, 9.9)}, {key(kZ, false, 10.01)}, 1},
      {"a click", {}, {button(40, 40, true, 10.01), button(40, 40, false, 10.02)}, 0},
  };
  for (const Case& c : cases) {
    Frames f;
    for (const InputEvent& e : c.before) f.queue.push(e);
    f.frame();
    for (const InputEvent& e : c.held) f.queue.push(e);
    f.queue.set_typing_held(true);
    size_t taken = f.frame().size();
    EXPECT_EQ(taken, c.taken_while_held) << c.name;
    f.queue.set_typing_held(false);
    for (int i = 0; i < 3; ++i) taken += f.frame().size();
    EXPECT_EQ(taken, c.held.size()) << c.name << ": what waited comes once the field has the keyboard";
  }
}

// While what the last clicks did is yet to be drawn, a press waits, and
// what follows it; a release does not. A game that does not answer holds
// it two frames, or 0.3 s of quick ones, then it goes.
TEST(InputQueue, APressWaitsWhileWhatTheClicksBeforeItDidIsYetToShow) {
  Frames f;
  f.queue.push(button(40, 40, true, 10.001));
  f.frame();
  f.queue.set_presses_held(true);
  f.queue.push(button(40, 40, false, 10.002));
  EXPECT_EQ(f.frame().size(), 1u) << "the release goes";
  f.queue.push(button(60, 40, true, 10.30));
  f.queue.push(key(kB, true, 10.31));
  EXPECT_TRUE(f.frame().empty());
  f.queue.set_presses_held(false);
  bool down = false;
  f.frame(0.25, [&] { down = ImGui::IsMouseDown(0) && ImGui::GetIO().MousePos.x == 60; });
  EXPECT_TRUE(down) << "once shown, the press lands where it was made";
  f.queue.push(button(60, 40, false, 10.8));
  f.frame();

  f.queue.set_presses_held(true);
  f.queue.push(button(80, 40, true, 11.0));
  int waited = 0;
  while (f.frame().empty() && waited < 10) ++waited;
  EXPECT_EQ(waited, 2) << "a game that does not answer holds no press for long";
  f.queue.set_presses_held(false);
  f.queue.push(button(80, 40, false, 11.9));
  f.frame();
  f.frame();

  f.queue.set_presses_held(true);
  f.queue.push(button(80, 40, true, 12.0));
  waited = 0;
  while (f.frame(0.02).empty() && waited < 100) ++waited;
  EXPECT_GE(waited, 14) << "quick frames: a busy game may take a few to answer";
  EXPECT_LE(waited, 16);
  f.queue.set_presses_held(false);
  f.queue.push(button(80, 40, false, 12.5));
  f.frame();

  // After a key the game heard, only a press on a window of the toolkit
  // (a screen the key may have closed or covered) waits.
  f.queue.set_presses_held(false, true);
  f.queue.push(button(500, 300, true, 13.0));
  EXPECT_EQ(f.frame().size(), 1u) << "a press on no window is the world's at once";
  f.queue.push(button(500, 300, false, 13.1));
  f.frame();
  const auto window = [] { in_window("held", [] {}); };
  f.frame(0.25, window);
  f.frame(0.25, window);
  f.queue.push(button(40, 40, true, 13.2));
  EXPECT_TRUE(f.frame(0.25, window).empty()) << "a press on a window waits";
  f.queue.set_presses_held(false, false);
  EXPECT_EQ(f.frame(0.25, window).size(), 1u) << "and goes once the screens are drawn";
}

// While a panel waits for its content, a press over it waits for the frame
// that shows it, and the keys after the press wait behind it, in order; a
// press elsewhere goes at once. While a dialog is about to show, every
// press waits. A content that never comes holds a press three frames, or
// 0.3 s of quick ones.
TEST(InputQueue, APressOnAPanelAboutToShowItsContentWaitsForItAndTheKeysAfterItFollow) {
  const ClickArea panel{300, 0, 400, 200};
  struct Case {
    const char* what;
    bool everywhere;
    std::vector<ClickArea> over;
    float x;        // where the press is made
    bool waits;
  };
  const std::vector<Case> cases = {
      {"a press on the panel", false, {panel}, 350, true},
      {"a press beside it", false, {panel}, 100, false},
      {"any press under a dialog about to show", true, {}, 100, true},
  };
  for (const Case& c : cases) {
    Frames f;
    f.queue.set_presses_held_for_panels(c.everywhere, c.over);
    f.queue.push(button(c.x, 40, true, 10.01));
    f.queue.push(button(c.x, 40, false, 10.02));
    f.queue.push(key(kB, true, 10.03));
    f.queue.push(text("b", 10.031));
    f.queue.push(key(kB, false, 10.04));
    const size_t first = f.frame().size();
    EXPECT_EQ(first, c.waits ? 0u : 1u) << c.what;
    f.queue.set_presses_held_for_panels(false, {});
    bool pressed_there = false;
    if (c.waits)
      f.frame(0.25, [&] { pressed_there = ImGui::IsMouseClicked(0) && ImGui::GetIO().MousePos.x == c.x; });
    EXPECT_TRUE(!c.waits || pressed_there) << c.what << ": once shown, the press lands where it was made";
    std::vector<InputKind> after;
    for (int i = 0; i < 4; ++i)
      for (const InputEvent& e : f.frame()) after.push_back(e.kind);
    const std::vector<InputKind> in_order = {InputKind::Button, InputKind::Key, InputKind::Text, InputKind::Key};
    EXPECT_EQ(after, in_order) << c.what << ": the release and the keys, behind the press";
  }

  Frames f;
  f.queue.set_presses_held_for_panels(false, {panel});
  f.queue.push(button(350, 40, true, 10.01));
  int waited = 0;
  while (f.frame().empty() && waited < 10) ++waited;
  EXPECT_EQ(waited, 3) << "a panel whose content never comes holds no press for long";
  f.queue.set_presses_held_for_panels(false, {});
  f.queue.push(button(350, 40, false, 11.9));
  f.frame();
  f.frame();
  f.queue.set_presses_held_for_panels(true, {});
  f.queue.push(button(80, 40, true, 12.0));
  waited = 0;
  while (f.frame(0.02).empty() && waited < 100) ++waited;
  EXPECT_GE(waited, 14) << "quick frames: as long as a busy game takes to answer";
  EXPECT_LE(waited, 16);
}

TEST(InputQueue, APressLandsWhereItWasMade) {
  Frames f;
  f.queue.push(moved(10, 10, 10.001));
  f.queue.push(button(10, 12, true, 10.002));
  f.queue.push(moved(80, 90, 10.003));
  f.queue.push(button(80, 90, false, 10.004));
  ImVec2 at_press, dragged_to, at_release;
  bool clicked = false, held = false, released = false;
  f.frame(0.25, [&] {
    at_press = ImGui::GetIO().MousePos;
    clicked = ImGui::IsMouseClicked(0);
  });
  // The drag's move comes with the button still down, the release after it.
  f.frame(0.25, [&] {
    dragged_to = ImGui::GetIO().MousePos;
    held = ImGui::IsMouseDown(0);
  });
  f.frame(0.25, [&] {
    at_release = ImGui::GetIO().MousePos;
    released = ImGui::IsMouseReleased(0);
  });
  EXPECT_TRUE(clicked);
  EXPECT_EQ(at_press.x, 10);
  EXPECT_EQ(at_press.y, 12);
  EXPECT_TRUE(held);
  EXPECT_EQ(dragged_to.x, 80);
  EXPECT_TRUE(released);
  EXPECT_EQ(at_release.x, 80);
  // A release that carries a move of its own: the move first, held.
  f.queue.push(button(20, 20, true, 11.0));
  f.queue.push(button(30, 40, false, 11.001));
  f.frame();
  f.frame(0.25, [&] {
    dragged_to = ImGui::GetIO().MousePos;
    held = ImGui::IsMouseDown(0);
  });
  EXPECT_TRUE(held);
  EXPECT_EQ(dragged_to.y, 40);
  f.frame(0.25, [&] { released = ImGui::IsMouseReleased(0); });
  EXPECT_TRUE(released);
  EXPECT_TRUE(f.queue.empty());
}

// The device's motion before the first waiting press goes ahead on its
// own, each event's with its time; what came after the press stays with
// the events that follow it. So does what came after a key or a wheel's
// step, which the game hears in the order they were made.
TEST(InputQueue, MotionBeforeTheFirstPressIsTakenAheadOfIt) {
  Frames f;
  const auto moved_by = [](float x, float dx, double t) {
    InputEvent e = moved(x, 0, t);
    e.dx = dx;
    e.dy = -dx;
    e.made = t;
    return e;
  };
  using Motion = std::vector<DeviceMotion>;
  f.queue.push(moved_by(10, 10, 10.001));
  f.queue.push(moved_by(15, 5, 10.002));
  f.queue.push(button(15, 0, true, 10.003));
  f.queue.push(moved_by(55, 40, 10.004));
  EXPECT_EQ(f.queue.take_motion_before_button(), (Motion{{10, -10, 10.001}, {5, -5, 10.002}}));
  EXPECT_EQ(f.queue.take_motion_before_button(), Motion{}) << "taken once";
  float after = 0;
  for (int i = 0; i < 3; ++i)
    for (const InputEvent& e : f.frame()) after += e.dx;
  EXPECT_EQ(after, 40) << "the motion after the press travels with its event";
  EXPECT_TRUE(f.queue.empty());
  f.queue.push(moved_by(60, 5, 10.005));
  EXPECT_EQ(f.queue.take_motion_before_button(), (Motion{{5, -5, 10.005}})) << "no press waiting: all of it";
  f.frame();
  InputEvent step;
  step.kind = InputKind::Wheel;
  step.wheel_y = 1;
  step.time = 10.006;
  for (const InputEvent& first : {key(kZ, true, 10.006), step}) {
    f.queue.clear();
    f.queue.push(moved_by(60, 5, 10.006));
    f.queue.push(first);
    f.queue.push(moved_by(65, 5, 10.007));
    f.queue.push(button(65, 0, true, 10.008));
    EXPECT_EQ(f.queue.take_motion_before_button(), (Motion{{5, -5, 10.006}})) << "past a key or the wheel";
  }
}

// With that motion, where each pointer event before the first waiting
// press left the pointer, those whose motion was taken before among them,
// and the pointer gone from the window: the game reads the pointer where
// the motion took it.
TEST(InputQueue, ThePointerStepsBeforeTheFirstPressSayWhereTheyLeftThePointer) {
  Frames f;
  InputEvent first = moved(10, 20, 10.001), second = moved(15, 25, 10.002), gone;
  first.dx = 10;
  first.made = 10.001;
  second.dx = 5;
  second.made = 10.002;
  gone.kind = InputKind::PointerGone;
  for (const InputEvent& e : {first, second}) f.queue.push(e);
  EXPECT_EQ(f.queue.take_motion_before_button(), (std::vector<DeviceMotion>{{10, 0, 10.001}, {5, 0, 10.002}}));
  f.queue.push(gone);
  f.queue.push(button(15, 25, true, 10.003));
  f.queue.push(moved(30, 30, 10.004));
  using Steps = std::vector<PointerStep>;
  EXPECT_EQ(f.queue.take_pointer_steps_before_button(),
            (Steps{{{0, 0, 10.001}, std::pair{10.0f, 20.0f}},
                   {{0, 0, 10.002}, std::pair{15.0f, 25.0f}},
                   {{0, 0, 0}, std::nullopt}}))
      << "the places of the events whose motion went, and the pointer gone; none past the press";
}

TEST(InputQueue, DoubleClicksAreTimedByTheEventsNotTheFrames) {
  struct Case {
    const char* what;
    double gap;      // seconds between the two presses
    double frame_s;  // the frames' step
    bool double_click;
  };
  const Case cases[] = {
      {"quick clicks on slow frames", 0.12, 0.5, true},
      {"slow clicks on quick frames", 0.6, 1.0 / 60, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames f;
    f.queue.push(button(40, 40, true, 10.0));
    f.queue.push(button(40, 40, false, 10.01));
    f.queue.push(button(40, 40, true, 10.0 + c.gap));
    f.queue.push(button(40, 40, false, 10.01 + c.gap));
    bool doubled = false;
    while (!f.queue.empty()) f.frame(c.frame_s, [&] { doubled = doubled || ImGui::IsMouseDoubleClicked(0); });
    EXPECT_EQ(doubled, c.double_click);
  }
}

TEST(InputQueue, AHeldKeyRepeatsByTheClockNotByFrames) {
  Frames f;
  f.queue.push(key(kReturn, true, f.now + 0.001, 0, true));
  int presses = 0;
  const auto count = [&] { presses += ImGui::IsKeyPressed(kReturn, true) ? 1 : 0; };
  // Held across two slow frames, shorter than the repeat delay: one press.
  f.frame(0.001, count);
  f.frame(0.12, count);
  f.frame(0.12, count);
  EXPECT_EQ(presses, 1);
  // Held on well past the delay, it repeats.
  for (int i = 0; i < 10; ++i) f.frame(0.12, count);
  EXPECT_GT(presses, 1);
}

// Held for two seconds, a key acts as often at two frames a second as at
// sixty: its press, then once for each step of the repeat rate after the
// repeat delay; a key that is not held, not at all.
TEST(InputQueue, AHeldKeyActsAsOftenAtAnyFrameRate) {
  for (const double dt : {1.0 / 64, 0.1, 0.25, 0.5}) {
    Frames f;
    f.queue.push(key(kBackspace, true, f.now + 0.001, 0, true));
    int presses = 0, others = 0;
    const auto count = [&] {
      presses += key_presses(kBackspace);
      others += key_presses(kReturn);
      // Without repeat only the press counts.
      EXPECT_LE(key_presses(kBackspace, false), 1);
    };
    f.frame(0.001, count);
    for (int i = 0; i < int(std::lround(2.0 / dt)); ++i) f.frame(dt, count);
    const ImGuiIO& io = ImGui::GetIO();
    const int by_the_clock = 2 + int((2.0 - io.KeyRepeatDelay) / io.KeyRepeatRate);
    EXPECT_NEAR(presses, by_the_clock, 1) << dt << " s frames";
    EXPECT_EQ(others, 0);
    // Let go: no more.
    f.queue.push(key(kBackspace, false, f.now + 0.001));
    const int before = presses;
    for (int i = 0; i < 3; ++i) f.frame(dt, count);
    EXPECT_EQ(presses, before);
  }
}

// A key held and let go between two frames repeats for as long as it was
// held, however slow the frames: its press, then a step for each repeat the
// clock gave until its release, the last of them in the frame that takes the
// release (where the toolkit sees the key up already). Read by the window
// layer once a frame, the events still say when the hand pressed and let go,
// and that is what the hold lasted.
TEST(InputQueue, AHeldKeyRepeatsUntilItsReleaseAtAnyFrameRate) {
  struct Case {
    double frame_s;
    double steps;         // the hold past the repeat delay, in repeat steps
    bool read_at_frames;  // each event's time is when a frame read it, its making time its own
  };
  const Case cases[] = {
      {1.0 / 64, 30.5, false}, {0.1, 30.5, false}, {0.5, 30.5, false}, {0.5, 7.5, false}, {0.5, 0.5, false},
      {0.5, -2.5, false},      {0.1, 30.5, true},  {0.5, 30.5, true},  {0.5, 7.5, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.frame_s) + " s frames, " + std::to_string(c.steps) + " steps" +
                 (c.read_at_frames ? ", read at the frames" : ""));
    Frames f;
    const ImGuiIO& io = ImGui::GetIO();
    const double pressed = f.now + 0.013;
    const double released = pressed + io.KeyRepeatDelay + io.KeyRepeatRate * c.steps;
    std::vector<InputEvent> made = {key(kBackspace, true, pressed, 0, true), key(kBackspace, false, released)};
    int presses = 0, frames_after = 0;
    for (int i = 0; i < 1000 && frames_after < 3; ++i) {
      const double frame_at = f.now + c.frame_s;
      frames_after += made.empty();
      while (!made.empty() && made.front().time <= frame_at) {
        InputEvent e = made.front();
        made.erase(made.begin());
        if (c.read_at_frames) {
          e.made = e.time;
          e.time = frame_at;
        }
        f.queue.push(e);
      }
      f.frame(c.frame_s, [&] { presses += key_presses(kBackspace); });
    }
    const int by_the_clock = 1 + (c.steps < 0 ? 0 : 1 + int(std::floor(c.steps)));
    EXPECT_EQ(presses, by_the_clock);
  }
}

// Backspace held in a field and let go between two slow frames: the field
// erases a letter for each repeat of the hold, the last ones in the frame of
// the release.
TEST(InputQueue, AFieldErasesForAsLongAsBackspaceIsHeld) {
  Frames f;
  std::string typed(100, 'x');
  char name[128] = "";
  ImVec2 at;
  const auto field = name_field(name, at);
  f.typing_frames(2, field);
  f.queue.push(button(at.x, at.y, true, f.now + 0.01));
  f.queue.push(button(at.x, at.y, false, f.now + 0.02));
  f.queue.push(text(typed, f.now + 0.03));
  f.typing_frames(4, field);
  ASSERT_EQ(std::string(name), typed);
  const ImGuiIO& io = ImGui::GetIO();
  const int backspace = io.KeyMap[ImGuiKey_Backspace];
  const double pressed = f.now + 0.1, held = io.KeyRepeatDelay + io.KeyRepeatRate * 20.5;
  f.queue.push(key(backspace, true, pressed, 0, true));
  // Frames of half a second; the release comes in the middle of one.
  const auto slow_frames = [&](int n) {
    for (int i = 0; i < n; ++i) {
      f.queue.set_typing(ImGui::GetCurrentContext()->WantTextInputNextFrame == 1);
      f.queue.set_counted_keys(text_edit_counted_keys());
      f.frame(0.5, field);
    }
  };
  while (f.now + 0.5 < pressed + held) slow_frames(1);
  f.queue.push(key(backspace, false, pressed + held));
  slow_frames(3);
  EXPECT_EQ(typed.size() - std::strlen(name), 1u + 21u);
}

TEST(InputQueue, ThePressMeetsTheWindowsOfTheFrameThatWasSeen) {
  Frames f;
  const auto panel = [] {
    ImGui::SetNextWindowPos({0, 0});
    ImGui::SetNextWindowSize({200, 200});
    ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
    ImGui::End();
  };
  f.frame(0.25, panel);
  f.frame(0.25, panel);
  struct Case {
    float x, y;
    bool panel_takes_it;
  };
  for (const Case c : {Case{100, 100, true}, Case{600, 400, false}, Case{120, 150, true}}) {
    f.queue.push(moved(900, 900, f.now));
    f.queue.push(button(c.x, c.y, true, f.now + 0.001));
    bool over = false;
    f.frame(0.25, [&] {
      over = ImGui::GetIO().WantCaptureMouse;
      panel();
    });
    EXPECT_EQ(over, c.panel_takes_it) << c.x << "," << c.y;
    f.queue.push(button(c.x, c.y, false, f.now + 0.001));
    f.frame(0.25, panel);
  }
}

TEST(InputQueue, AClickRightAfterOneThatOpensAPopupLandsInIt) {
  // A click that opens a combo's list or a button's menu, and at once a
  // click where its second item shows, as one who knows the menu goes: the
  // toolkit keeps a popup hidden in its first frame, so the second press
  // waits for the frame that shows it rather than closing it unseen.
  enum class Opens { Combo, Menu, ContextMenu };
  struct Case {
    const char* name;
    Opens opens;
    int button;  // the pointer button that opens it
  };
  for (const Case c : {Case{"a combo", Opens::Combo, 0}, Case{"a button's menu", Opens::Menu, 0},
                       Case{"a context menu", Opens::ContextMenu, 1}}) {
    SCOPED_TRACE(c.name);
    Frames f;
    int picked = -1;
    bool open = false;
    ImVec2 opener, second;
    const auto panel = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 300});
      ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      const auto items = [&] {
        for (int i = 0; i < 3; ++i) {
          if (ImGui::Selectable(std::to_string(i).c_str())) picked = i;
          if (i == 1) second = item_middle();
        }
      };
      if (c.opens == Opens::ContextMenu) {
        ImGui::Button("target");
        opener = item_middle();
        if ((open = ImGui::BeginPopupContextItem("menu"))) {
          items();
          ImGui::EndPopup();
        }
      } else if (c.opens == Opens::Combo) {
        open = ImGui::BeginCombo("combo", "pick");
        opener = item_middle();
        if (open) {
          items();
          ImGui::EndCombo();
        }
      } else {
        if (ImGui::Button("open")) ImGui::OpenPopup("menu");
        opener = item_middle();
        if ((open = ImGui::BeginPopup("menu"))) {
          items();
          ImGui::EndPopup();
        }
      }
      ImGui::End();
    };
    const auto click = [&](ImVec2 at, int b) {
      InputEvent down = button(at.x, at.y, true, f.now + 0.01), up = button(at.x, at.y, false, f.now + 0.02);
      down.button = up.button = b;
      f.queue.push(down);
      f.queue.push(up);
    };
    f.frame(0.25, panel);
    f.frame(0.25, panel);
    // Once by hand to learn where the item shows, then shut.
    click(opener, c.button);
    for (int i = 0; i < 4; ++i) f.frame(0.25, panel);
    ASSERT_TRUE(open);
    click({390, 290}, 0);
    for (int i = 0; i < 4; ++i) f.frame(0.25, panel);
    ASSERT_FALSE(open);
    picked = -1;
    // Both clicks between two frames.
    click(opener, c.button);
    click(second, 0);
    for (int i = 0; i < 8; ++i) f.frame(0.25, panel);
    EXPECT_TRUE(f.queue.empty());
    EXPECT_EQ(picked, 1);
    EXPECT_FALSE(open) << "the pick closes it";
  }
}

TEST(InputQueue, ClicksRightAfterAWindowGivesItsFieldTheKeyboardLandWhereTheyWereMade) {
  // A button opens a floating window whose name field takes the keyboard as
  // it appears; below the field a row toggles a box, and a button sits above
  // it. Clicks made at once after the opening one, before the toolkit has
  // moved the keyboard to the field: the frame that moves it makes the
  // field the active item, and a press taken in that frame reaches neither
  // the row nor the button. Each click counts, and the field lets go of
  // the keyboard as a click elsewhere makes it, or keeps it when clicked.
  enum class Target { Row, Button, Field };
  struct Case {
    const char* name;
    Target target;
    int clicks;
    double apart;  // seconds between the presses
  };
  const std::vector<Case> cases = {
      {"one click on the row", Target::Row, 1, 0},
      {"two quick clicks on the row", Target::Row, 2, 0.27},
      {"three quick clicks on the row", Target::Row, 3, 0.27},
      {"two slower clicks on the row", Target::Row, 2, 0.45},
      {"one click on the button above the field", Target::Button, 1, 0},
      {"one click on the field itself", Target::Field, 1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    char name[16] = "";
    bool open = false;
    int toggles = 0, pressed = 0;
    ImVec2 opener, row, above, field;
    const auto panels = [&] {
      ImGui::SetNextWindowPos({0, 0});
      ImGui::SetNextWindowSize({400, 60});
      ImGui::Begin("bar", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (ImGui::Button("Invite")) open = !open;
      opener = item_middle();
      ImGui::End();
      if (!open) return;
      ImGui::SetNextWindowPos({0, 80});
      ImGui::SetNextWindowSize({400, 200});
      ImGui::Begin("invite", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
      if (ImGui::Button("above")) ++pressed;
      above = item_middle();
      if (ImGui::IsWindowAppearing()) ImGui::SetKeyboardFocusHere();
      ImGui::InputText("name", name, sizeof name);
      field = item_middle();
      if (ImGui::InvisibleButton("row", {300, 50})) ++toggles;
      row = item_middle();
      ImGui::End();
    };
    const auto click = [&](ImVec2 at, double t) {
      f.queue.push(button(at.x, at.y, true, t));
      f.queue.push(button(at.x, at.y, false, t + 0.02));
    };
    const auto frames = [&](int n) {
      for (int i = 0; i < n; ++i) {
        f.queue.set_typing(ImGui::GetCurrentContext()->WantTextInputNextFrame == 1);
        f.frame(0.5, panels);
      }
    };
    frames(2);
    // Once by hand to learn where everything shows, then shut.
    click(opener, f.now + 0.01);
    frames(4);
    ASSERT_TRUE(open);
    click(opener, f.now + 0.01);
    frames(4);
    ASSERT_FALSE(open);
    toggles = pressed = 0;
    // The opening click, then the others, all between two slow frames.
    double t = f.now + 0.01;
    click(opener, t);
    const ImVec2 at = c.target == Target::Button ? above : c.target == Target::Field ? field : row;
    for (int i = 0; i < c.clicks; ++i) click(at, t += (i == 0 ? 0.3 : c.apart));
    frames(4 * (c.clicks + 2));
    EXPECT_TRUE(f.queue.empty());
    EXPECT_TRUE(open);
    EXPECT_EQ(toggles, c.target == Target::Row ? c.clicks : 0);
    EXPECT_EQ(pressed, c.target == Target::Button ? c.clicks : 0);
    EXPECT_EQ(ImGui::GetIO().WantTextInput, c.target == Target::Field)
        << "a click elsewhere takes the keyboard from the field, one on it leaves it there";
  }
}

// The toolkit holds a typed character in 16 bits, and U+FFFD for an emoji;
// the frame's characters give it back whole, and leave a U+FFFD typed as
// such, and the characters of another frame, as they are.
TEST(InputQueue, CharactersBeyondSixteenBitsComeBackWhole) {
  Frames f;
  // "A", U+FFFD, U+1F600, "é", U+1F389, "B" in two texts of one frame.
  f.queue.push(text("A\xef\xbf\xbd\xf0\x9f\x98\x80", 10.001));
  f.queue.push(text("\xc3\xa9\xf0\x9f\x8e\x89" "B", 10.002));
  std::u32string seen, raw;
  f.frame(0.25, [&] {
    seen = typed_characters();
    for (ImWchar c : ImGui::GetIO().InputQueueCharacters) raw.push_back(c);
  });
  EXPECT_EQ(raw, (std::u32string{U'A', 0xFFFD, 0xFFFD, 0xE9, 0xFFFD, U'B'})) << "the toolkit's own queue";
  EXPECT_EQ(seen, (std::u32string{U'A', 0xFFFD, 0x1F600, 0xE9, 0x1F389, U'B'}));
  f.frame(0.25, [&] { seen = typed_characters(); });
  EXPECT_EQ(seen, std::u32string()) << "nothing typed in the next frame";
}

TEST(InputQueue, TypedTextIsOnlyPrintableTextWithoutCtrl) {
  struct Case {
    const char* text;
    bool ctrl;
    bool typed;
  };
  const Case cases[] = {
      {"A", false, true},
      {"*", false, true},
      {"\xc3\xa9", false, true},          // é
      {"c", true, false},                 // Ctrl held
      {"\x08", false, false},             // Ctrl+H types a control character
      {"\x7f", false, false},
      {"a\x1f", false, false},
      {"\xee\x80\x80", false, false},     // U+E000, private use
      {"\xf3\xb0\x80\x80", false, false}, // U+F0000
      {"\xf4\x80\x80\x80", false, false}, // U+100000
      {"\xef\xa3\xbf", false, false},     // U+F8FF
      {"\xef\xa4\x80", false, true},      // U+F900, past the range
      {"\xff", false, false},             // not UTF-8
      {"", false, false},
  };
  for (const Case& c : cases) EXPECT_EQ(text_is_typed(c.text, c.ctrl), c.typed) << c.text;
}

// A key press the world took (a game heard it) is the world's until its
// release: whatever takes the keyboard meanwhile, the toolkit no longer
// sees the key down and its text, its repeats' among it, types nothing; its
// release still comes through for the world. A tap let go within the frame
// of its press is over, and another key's text is typed as ever.
TEST(InputQueue, AKeyTheWorldTookTypesNothingUntilItsRelease) {
  constexpr int kSpace = 44;
  struct Case {
    const char* name;
    bool let_go_in_its_frame, other_key_after;
    std::u32string typed;
    bool seen_down;
  };
  const Case cases[] = {
      {"its text a frame later, and its repeats", false, false, U"", false},
      {"a tap over within its frame, then pressed again", true, false, U" ", true},
      {"another key pressed while it is held", false, true, U"b", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Frames f;
    // The pointer's move holds the text back a frame, as when the pointer
    // comes onto the game's view with the tap.
    f.queue.push(moved(50, 50, 10.0));
    f.queue.push(key(kSpace, true, 10.01));
    if (c.let_go_in_its_frame) f.queue.push(key(kSpace, false, 10.02));
    // With no editor shown the release goes in the frame of its press.
    f.queue.set_keys_to_world(c.let_go_in_its_frame);
    for (const InputEvent& e : f.frame())
      if (e.kind == InputKind::Key && e.down) f.queue.keep_for_world(e);
    if (c.let_go_in_its_frame) {
      f.queue.push(key(kSpace, true, 10.2));
      f.queue.push(text(" ", 10.201));
    } else {
      f.queue.push(text(" ", 10.011));
      f.queue.push(text(" ", 10.6));  // a repeat
    }
    if (c.other_key_after) {
      f.queue.push(key(kB, true, 10.7));
      f.queue.push(text("b", 10.701));
    }
    std::u32string typed;
    bool seen_down = false;
    for (int i = 0; i < 4; ++i)
      f.frame(0.25, [&] {
        typed += typed_characters();
        seen_down = seen_down || ImGui::GetIO().KeysDown[kSpace];
      });
    EXPECT_EQ(typed, c.typed);
    EXPECT_EQ(seen_down, c.seen_down);
    // The release reaches the window's own handling, for the world.
    f.queue.push(key(kSpace, false, 11.5));
    bool released = false;
    for (const InputEvent& e : f.frame()) released = released || (e.kind == InputKind::Key && !e.down && e.key == kSpace);
    EXPECT_TRUE(released);
    f.frame();
    EXPECT_FALSE(ImGui::GetIO().KeysDown[kSpace]);
  }
}

}  // namespace
}  // namespace hv::ui
