#pragma once
// The window's input as the UI toolkit takes it, one frame's share at a time.
// The toolkit reads state (is a key down, where is the pointer) once a frame,
// so a key pressed and released between two frames would never reach it and
// a click would land where the pointer went afterwards. The queue keeps the
// events in order and hands each frame what it can apply without losing a
// change: a key or button that already changed this frame waits for the next
// one (but a key's press after its release goes with it, the toolkit seeing
// it pressed anew), a press carries its own position, a release waits for
// the frame after the pointer's last move, and a shortcut (but one the game
// takes) ends its frame so that what follows sees its effect. While a text field has the keyboard,
// typing keys need no frame of their own: their text says what they did,
// and the Return that ends a number field's typing goes with its text, as
// does a key a taker counts after the text it types first; where the taker
// (the code editor) reads the typing and the keys it counts as one list in
// their order, a whole run of both goes in one frame. A
// key's release (but a modifier's) holds no pointer move back. While the
// keyboard moves to a field, typing and presses of keys and buttons wait
// for it, and while a popup or menu appears, what a click did is yet to
// show, or a panel or dialog is about to show what the press is meant
// for, a press waits for it to show.
// Double clicks are timed by the events' own times, not by frames.

#include <bitset>
#include <cstdint>
#include <deque>
#include <initializer_list>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace hv::ui {

enum class InputKind : uint8_t { PointerMoved, PointerGone, Button, Wheel, Key, Text, Focus };

// Modifier bits of an event.
inline constexpr uint8_t kModCtrl = 1, kModShift = 2, kModAlt = 4, kModSuper = 8;

// The toolkit's five pointer buttons: left, right, middle, back, forward.
inline constexpr int kPointerButtons = 5;

// The toolkit's key indices, 0 to 511.
inline constexpr int kKeyCount = 512;

// The keys whose presses the one who has the keyboard counts itself, through
// `key_presses`, rather than by the toolkit's test of a press (once a frame
// at most): by the modifiers held with them. Shift may go with any of them.
struct CountedKeys {
  std::bitset<kKeyCount> plain, with_ctrl, with_alt;
  bool counts(int key, uint8_t mods) const;
  static CountedKeys plain_keys(std::initializer_list<int> keys) {
    CountedKeys counted;
    for (int key : keys) counted.plain.set(size_t(key));
    return counted;
  }
  CountedKeys& operator|=(const CountedKeys& other) {
    plain |= other.plain;
    with_ctrl |= other.with_ctrl;
    with_alt |= other.with_alt;
    return *this;
  }
};

// An area of the window, in points, whose widget counts quick clicks.
struct ClickArea {
  float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  bool holds(float x, float y) const { return x >= x0 && x < x1 && y >= y0 && y < y1; }
};

// One step of a frame's typing, in the order it was made, for a taker that
// reads it so (`InputQueue::set_typing_in_order`): text typed, or a press of
// a key it counts.
struct TypedStep {
  std::string text;  // typed, as the Text events gave it; empty for a press
  int key = -1;      // the toolkit's key index of a press; -1 for text
  uint8_t mods = 0;  // kMod* held with the press
  bool operator==(const TypedStep&) const = default;
};

struct InputEvent {
  InputKind kind = InputKind::PointerMoved;
  double time = 0;     // seconds, on the window layer's clock
  // Key: when the window system made it, on the same clock (`time` is when
  // the window layer read it, once a frame); 0 when not known. Button,
  // PointerMoved, Wheel: its `time` when that is when it was made, else 0.
  double made = 0;
  float x = 0, y = 0;  // the pointer, in points (PointerMoved, Button)
  // The device's own motion, in its counts, whether or not the pointer could
  // move (PointerMoved): what turns a camera while the mouse is captured.
  float dx = 0, dy = 0;
  int button = 0;      // 0 to 4 (Button); the window layer's own number in `raw_button`
  int raw_button = 0;
  bool down = false;   // Button and Key: pressed; Focus: gained
  int key = 0;         // the window layer's physical key (Key), the toolkit's key index
  // A key press that is a command rather than typing (a named key such as
  // Enter or Delete, or any key with Ctrl, Alt or Super): it ends its frame,
  // unless the game takes it (InputQueue::set_keys_to_world).
  bool command = false;
  // A key that types rather than commands (a letter, digit, mark, space or
  // Shift): while a text field has the keyboard, it acts only through the
  // text it makes.
  bool types = false;
  uint8_t mods = 0;               // kMod* held (Key, Button, Wheel)
  float wheel_x = 0, wheel_y = 0;  // lines, up and right positive (Wheel)
  std::string text;               // typed text, already filtered (Text)
};

// The device's own motion of one event (InputEvent::dx, dy, made).
struct DeviceMotion {
  float dx = 0, dy = 0;
  double made = 0;
  bool operator==(const DeviceMotion&) const = default;
};

// A pointer event's motion, with where it left the pointer, in points
// (none: it left the window).
struct PointerStep {
  DeviceMotion motion;
  std::optional<std::pair<float, float>> at;
  bool operator==(const PointerStep&) const = default;
};

class InputQueue {
 public:
  void push(InputEvent event);
  bool empty() const { return pending_.empty(); }
  size_t size() const { return pending_.size(); }
  void clear() { pending_.clear(); }

  // Whether typed text has a taker (a text field has the keyboard): then a
  // run of typing goes to the toolkit in one frame, however many keys it
  // pressed and let go, so that at a few frames a second the text keeps up
  // with the typist.
  void set_typing(bool typing) { typing_ = typing; }
  // Whether a field is about to be given the keyboard: typing, and the
  // presses after it, wait for it as they do while the toolkit moves the
  // keyboard.
  void set_typing_held(bool held) { typing_held_ = held; }
  // Whether that taker (a widget of our own, the code editor) applies a
  // frame's typed text before the frame's keys: then the press of a key it
  // counts (`set_counted_keys`), with no Ctrl, Alt or Super, goes in the
  // frame of the typing before it, after that text. At a few frames a
  // second a letter and an arrow typed by turns land a pair a frame rather
  // than one event a frame. The text after the press still waits for the
  // next frame: the toolkit reads a frame's keys as held or not, and could
  // not tell it from text before the press. A field of the toolkit, and
  // what reads the keys around it, may read a key before the text.
  void set_typing_read_first(bool first) { typing_read_first_ = first; }
  // Whether that taker reads the frame's typing and the presses of the keys
  // it counts as one list in the order they came (`typed_steps`): then a
  // counted key with no Ctrl, Alt or Super ends no frame and waits for no
  // text, and its release, its presses again and the text around it go in
  // the same frame. At a few frames a second a whole run of typing mixed
  // with arrows, End and Backspace lands in one frame, in its order. A key
  // it does not count, or one held with Ctrl, Alt or Super (a shortcut,
  // which acts on the text typed before it), still waits for a frame of its
  // own after such a run. Not while a dialog is about to show
  // (`set_presses_held_for_panels` everywhere): the keys after the shortcut
  // that asked for it are the dialog's, and a Return there is a press of
  // its own, in a frame that sees it down.
  void set_typing_in_order(bool in_order) { typing_in_order_ = in_order; }
  // Whether the keys are the world's (a game runs with no editor shown):
  // then, while no widget of the toolkit has the keyboard, a key tapped
  // again needs no frame of its own. The world keeps every press and
  // release it is given, and the toolkit has no use for them, so at a few
  // frames a second taps faster than the frames land with the frame they
  // came by rather than two frames each, ever later. So do named keys
  // (Enter, Escape, an arrow, a function key) and keys held with Ctrl, Alt
  // or Super, which end no frame there: the toolkit sees such a key pressed
  // in the frame that took its tap and let go in the next.
  // With `until_right_release` (the keys fly a camera the held right button
  // turns) they are the world's only up to that button's release: the keys
  // after it are the toolkit's again, in the same frame. Meanwhile the
  // editor reads its shortcuts: keys held with Ctrl, Alt or Super go a
  // change a frame, and a named key's press ends its frame.
  void set_keys_to_world(bool world, bool until_right_release = false) {
    keys_to_world_ = world;
    world_until_right_release_ = world && until_right_release;
  }
  // The key whose press hands the keys over (the editor's play key, which
  // shows or hides the editor); -1 for none. Its press ends its frame even
  // where the keys are the world's: what comes after it is taken by the
  // rules of whoever holds the keys once it has acted, so that a Ctrl+S
  // right after the key that brings the editor back is the editor's
  // shortcut, not a chord of a game that no longer plays.
  void set_handover_key(int key) { handover_key_ = key; }
  // The keys the keyboard's taker counts (after the last frame: the code
  // editor's, or a text field's). Quick taps of one of them, with nothing
  // between, go to the toolkit in one frame: the key is seen pressed once
  // and `key_presses` counts every tap. At a few frames a second eight taps
  // of Down move the caret eight lines in one frame rather than in eight.
  void set_counted_keys(const CountedKeys& keys) { counted_ = keys; }
  // The areas whose widgets count quick clicks (after the last frame: the
  // game's screen buttons). Quick left clicks there, at one place with nothing
  // between, share a frame: the toolkit sees one press, let go in the
  // next frame, and `clicks_again` counts the others in the frame of the
  // press, while what was clicked is still there. At a few frames a
  // second ten clicks on a game's button land in two frames, not twenty,
  // and what comes after them is not held back ever later.
  void set_counted_click_areas(std::vector<ClickArea> areas) { click_areas_ = std::move(areas); }
  // Whether what the last clicks did is yet to be drawn: the game answers
  // the clicks on its screens in a tick of its own, and the toolkit points
  // at what the last frame drew. A press then waits for the frame that
  // shows it, for no longer than the game takes at its slowest, so that at
  // a few frames a second the click after one that opened a screen lands
  // on that screen, and the one after a click that closed it on the world,
  // rather than on a screen that is gone.
  // With `on_windows`, the same for the presses on the toolkit's windows
  // alone (a key the game heard may open a screen; the world's clicks need
  // not wait for that).
  void set_presses_held(bool held, bool on_windows = false) {
    presses_held_ = held;
    window_presses_held_ = on_windows;
    if (!held && !on_windows) press_wait_.waited = 0;
  }
  // Whether the window's own panels are about to show what a press is
  // meant for: a dialog the person asked for, yet to be drawn (then every
  // press waits, `everywhere`), or a panel whose content is on its way from
  // the game (a press over one of `over` waits; one elsewhere goes). Such a
  // press waits for the frame that shows it, for no longer than the game
  // takes at its slowest and a dialog to show, and what follows it waits
  // behind it: at a few frames a second a click on a field of an inspector
  // still loading lands on that field once it is drawn, and the letters
  // typed after it go into the field rather than to the view's shortcuts.
  void set_presses_held_for_panels(bool everywhere, std::vector<ClickArea> over) {
    panel_presses_held_ = everywhere;
    held_panels_ = std::move(over);
    if (!everywhere && held_panels_.empty()) panel_wait_.waited = 0;
  }

  // The world took this key press (a game heard it): while the key stays
  // down from it, the key and the text it types are the world's alone. From
  // the next frame on the toolkit sees the key let go (its release still
  // comes through, for the world), and the press's text, its repeats' text
  // among it, is not typed, whatever takes the keyboard meanwhile: a script
  // stopped at a breakpoint by that press brings the code editor up under
  // the key. A modifier stays the toolkit's too: it only qualifies what
  // comes next. Called with an event of the frame last taken.
  void keep_for_world(const InputEvent& press);

  // Hands this frame's share to the current toolkit context, before its new
  // frame begins, and gives those events in order for the window's own
  // handling.
  std::vector<InputEvent> take_frame();

  // When the person made the input of the frame last taken, on the events'
  // clock: its last event's time; with none taken, the first waiting one's;
  // `now` when nothing waits. At a few frames a second a burst lands over
  // several frames, and what is timed by the person's pace (the steps of
  // undo) goes by this rather than by the frames'.
  double made_at(double now) const;
  // When the last press of `button` taken was made, on the events' clock;
  // none before any.
  std::optional<double> last_press_time(int button) const {
    if (button < 0 || button >= kPointerButtons || press_time_[button] < -1e8) return std::nullopt;
    return press_time_[button];
  }

  // The device motion of the waiting events before the first waiting button
  // change, taken out of them, each event's with when it was made: it was
  // made before that press or release and may go on at once, ahead of the
  // frame that takes the button. Not past a key or a wheel's step, which
  // the game hears too: what it hears keeps the order it was made in.
  std::vector<DeviceMotion> take_motion_before_button();
  // The same, each pointer event's with where it left the pointer, those
  // whose motion was taken before among them: what reads the pointer for
  // the game sees it where that motion took it, as the motion goes on.
  std::vector<PointerStep> take_pointer_steps_before_button();

  // Where the first release of `button` still waiting was made, in points;
  // none when none waits.
  std::optional<std::pair<float, float>> first_waiting_release(int button) const;

  // After the toolkit's new frame began: a held key's down time becomes the
  // real time since its press, so the toolkit's key repeat follows the clock
  // rather than the number of frames, and the steps of repeat since the
  // last frame are counted for `key_presses`. A hold is timed from when the
  // hand pressed the key to when it let go (the events' making times where
  // the window system gives them), whenever the frames read them.
  void after_new_frame(double now);

 private:
  std::vector<InputEvent> take_frame_share();
  // After a counted key's press: the taps of it that follow at once.
  void take_taps_again(int key, uint8_t mods, std::vector<InputEvent>& taken);
  // After a press in a counted area: the clicks at that place that follow at once.
  void take_clicks_again(InputEvent press, std::vector<InputEvent>& taken);

  std::deque<InputEvent> pending_;
  double taken_time_ = -1;  // the last taken event's time; -1: none taken
  bool typing_ = false, typing_held_ = false, typing_read_first_ = false, typing_in_order_ = false;
  bool keys_to_world_ = false, world_until_right_release_ = false;
  int handover_key_ = -1;
  bool presses_held_ = false, window_presses_held_ = false, panel_presses_held_ = false;
  std::vector<ClickArea> held_panels_;
  CountedKeys counted_;
  std::vector<ClickArea> click_areas_;
  // Waiting a few frames at most while something holds (and, with
  // `seconds`, as long as that on the toolkit's clock, however quick the
  // frames): whether to wait this frame, counting the frames waited.
  struct FrameWait {
    int limit = 0;
    double seconds = 0;
    int waited = 0;
    double since = 0;
    bool wait(bool held);
  };
  // Typing and key presses wait while the toolkit moves the keyboard to a
  // field, for no longer than a move takes; a press of a pointer button
  // waits while a window appears, for the frame that shows it, while what
  // a click did is yet to show, for as long as a busy game takes to
  // answer, and while a panel's content or a dialog is on its way, as long
  // as that and a frame more (a dialog's first frame is hidden while the
  // toolkit measures it).
  FrameWait keyboard_wait_{4}, window_wait_{2}, press_wait_{2, 0.3}, panel_wait_{3, 0.3};
  // Whether a press at `pos` waits for a panel or dialog of the window.
  bool held_for_panels(float x, float y) const;
  bool wait_for_keyboard();
  // The last press of each button, for timed double clicks.
  double press_time_[kPointerButtons] = {-1e9, -1e9, -1e9, -1e9, -1e9};
  // When each held key went down (index: the toolkit's key index), and how
  // long into its hold its repeats are counted.
  std::vector<double> key_down_time_ = std::vector<double>(kKeyCount, -1.0);
  std::vector<double> repeats_counted_ = std::vector<double>(kKeyCount, 0.0);
  // A key's press or release taken: its hold begins, or ends with the
  // repeats it made since the last frame.
  void note_hold(const InputEvent& e);
  // The keys held down from a press the world took (keep_for_world).
  std::bitset<kKeyCount> world_keys_;
  // The game's named keys and chords whose tap the last frame took whole:
  // the toolkit saw them pressed there and lets go of them in the next.
  std::bitset<kKeyCount> let_go_next_frame_;
  // The key pressed last while it stays down: the text that comes is its
  // own, as is that of its repeats. -1: none.
  int text_key_ = -1;
};

// After the frame's widgets, before it ends: a text field that let go of
// the keyboard in this frame (Return, Escape, a click elsewhere), with no
// other about to take it, wants no typing in the next. The toolkit would
// report typing wanted for one more frame, which at a few frames a second
// holds a shortcut pressed right after the Return from its key.
void forget_typing_of_fields_let_go();

// How many times a key acts in this frame of the current toolkit context: in
// the frame of its press, once for each of its taps the frame took (one,
// unless the key is counted), then, with `repeat`, once for each step of the
// key repeat that the clock passed since the last frame while the key was
// held, up to its release where this frame took that (the toolkit sees the
// key up already). At a few frames a second a held key then acts as often as
// at sixty, for as long as it was held, where the toolkit's own test of a
// press counts one a frame at most.
int key_presses(int key, bool repeat = true);
// Of those, the steps of the key repeat alone, not yet read by a reader
// (`key_presses` with a reader marking them read).
int key_repeats(int key);

// Whether this frame of the current toolkit context was taken for a taker
// that reads its typing in order, and that typing: the text and the presses
// of the counted keys, each press once for every tap, in the order they
// were made. Its text is in the toolkit's queue of typed characters too,
// and its presses in the keys' state as the toolkit reads them.
bool typed_in_order();
const std::vector<TypedStep>& typed_steps();

// The clicks of pointer button `button` that this frame of the current
// toolkit context took after the press it sees, whose own click comes
// with its release: quick clicks in a counted area
// (`InputQueue::set_counted_click_areas`).
int clicks_again(int button);

// The characters typed in this frame of the current toolkit context, as
// typed: the toolkit's queue of them holds 16 bits a character, and U+FFFD
// for one beyond (an emoji), which this gives back whole.
std::u32string typed_characters();

// The keys the toolkit's text field that has the keyboard counts (those of
// `repeat_keys_in_text_edit`); none while no field has it.
CountedKeys text_edit_counted_keys();

// After the toolkit's new frame began, before the widgets: the toolkit's
// text field that has the keyboard takes one press of an editing key a
// frame, so the repeats of a held Backspace, Delete or arrow beyond that
// one (`key_presses`) go to its edit state here, as the field would make
// them, and so do those of a key let go in this frame, which the field no
// longer sees. At a few frames a second a held key then keeps the desktop's
// pace in every field.
void repeat_keys_in_text_edit();

}  // namespace hv::ui
