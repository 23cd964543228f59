#pragma once
// What the window's input turns into: the rules for keys (repeats dropped,
// releases sent but those of the window's own F2, Escape, F1, F2, F11, keys
// a UI widget takes), the
// wheel, mouse buttons over the UI and pasted text. Pure
// decisions over plain values, so that the event loop only carries them out.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/input_names/input_names.h"

namespace hv::shell {

// The key that plays and pauses the game in the editor.
inline constexpr int kPlayKey = int(engine::keys::kF1) + 1;

// What the application is doing when a key arrives.
struct KeyContext {
  bool ui_wants_keyboard = false;  // a UI widget has the keyboard focus
  bool ui_text_focus = false;      // a text field takes typing (it takes Escape too)
  bool mouse_in_game = false;      // the editor's game view holds the mouse
  bool chat_open = false;          // the in-game chat prompt is open
  // The running game hears Escape and its input map reads it (under the shown
  // editor: the game plays there and nothing of the editor takes the key).
  bool game_takes_escape = false;
  bool player_mode = false;
  bool editor_session = false;     // the editor was shown in this run (--edit, --code, F2)
  bool editing = false;            // the editor is shown
  bool editor_scene_view = true;   // ... with its Scene view
  bool editor_holds_escape = false;  // a gizmo drag runs
  bool game_live = false;          // the game runs on under the shown editor
  bool look_held = false;          // the right button turns the view
  // The key's press was the window's own (KeyOutcome::own_key): so is its
  // release, which the game is not sent either.
  bool own_key_held = false;
};

struct KeyEvent {
  int scancode = 0;  // the window layer's physical key; codes above 255 are unknown keys
  bool pressed = false;
  bool repeat = false;
  bool chord = false;  // Ctrl, Alt or Super held: part of a shortcut, never a tool key
};

// What one key event does.
struct KeyOutcome {
  std::optional<engine::KeyCode> send;  // a Key message with this code (pressed as the event)
  bool quit = false;                    // end the event loop, after the GPU is idle
  bool cycle_overlay = false;           // F1
  bool toggle_fullscreen = false;       // F11
  bool release_game_mouse = false;      // Escape gave the editor's game view's mouse back
  bool toggle_play = false;             // F2: the editor shown or hidden
  std::optional<uint8_t> gizmo_mode;    // W, E, R alone in the editor's Scene view
  // The press is the window's own, never the game's (F2 toggling play: the
  // game that plays after it would see it pressed), nor is its release.
  bool own_key = false;
  bool operator==(const KeyOutcome&) const = default;
};

KeyOutcome key_outcome(const KeyEvent& event, const KeyContext& context);

// The F1 overlay after 0, 1, 2, 0 ...
uint8_t next_overlay_mode(uint8_t mode);

// The wheel's vertical amount in lines; nothing over a UI area.
std::optional<float> wheel_lines(float lines, bool over_ui);

// A mouse button press over a UI area goes to the UI only; a release is
// always sent.
bool send_mouse_button(bool pressed, bool over_ui);

// Clipboard text as pasted: every CR LF made LF; nothing when that leaves
// it empty.
std::optional<std::string> pasted_text(std::string_view clipboard);

}  // namespace hv::shell
